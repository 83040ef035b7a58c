#pragma once

// The window keeps its size whatever the window manager offers: some offer full screen, or
// maximise, to a window of fixed size (IceWM's Alt+F11, Weston's Super+Shift+M, mutter's
// maximise button on Qt's own Wayland title bar). Those states are put back to the normal one,
// and a size the manager forces on the window is put back to the fixed one. Minimised stays
// allowed: minimising and restoring change nothing. The window is also placed here, centred,
// once its frame is known.

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace orvanel::runtime::qt {

// Qt's own Wayland client, as against the xcb one that also serves Xwayland.
bool NativeWayland();

// Where the window's frame goes on the screen's available area: centred on each axis where it
// fits, and otherwise at the area's start, so that the title bar's left end and the first menu
// item stay in sight on a small screen.
QPoint FramePosition(QSize frame, const QRect& available);

class QtWindowSize final : public QObject {
public:
    // Watches the window's moves, sizes and states from now on.
    explicit QtWindowSize(QWidget& window);

    // The size the window keeps, the menu bar included.
    QSize Fixed() const { return fixed_; }
    void SetFixed(QSize size);

    // Places the window's own rectangle: the frame is not known before the window manager has
    // taken the window, so its first exposure places that.
    void Centre();
    // Once the window is shown: its exposures, on the window the platform made.
    void WatchExposures();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Exposed();
    void StateChanged();
    Qt::WindowStates PlatformStates() const;
    void RefuseLargerStates();
    void RefuseLargerStatesOnWayland();
    void KeepFixedSize();
    void RememberNormalPlace();

    QWidget& window_;
    QSize fixed_;
    bool placed_ = false;                // the frame centred, on the first exposure
    std::optional<QPoint> normalPlace_;  // of the inside, at the window's own size
};

}  // namespace orvanel::runtime::qt
