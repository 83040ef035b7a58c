#pragma once

// The window keeps its size whatever the window manager offers: some offer full screen, or
// maximise, to a window of fixed size (IceWM's Alt+F11, Weston's Super+Shift+M, mutter's
// maximise button on Qt's own Wayland title bar). Those states are put back to the normal one,
// and a size the manager forces on the window is put back to the fixed one. Minimised stays
// allowed: minimising and restoring change nothing. The window is also placed here, centred,
// once its frame is known.
//
// The size the handlers give is the outer one: the window manager's frame, as the manager
// reports it (_NET_FRAME_EXTENTS), is part of it, and the window itself is what the frame
// leaves. The frame is asked for before the window is shown, so that it opens at its size where
// the manager answers; one that comes only later, or changes (another theme, another manager),
// changes the window's own size and leaves the outer one. Where no manager reports a frame (none
// runs, or Weston's, or one that keeps the window in no frame window of its own), and where Qt
// draws the title bar itself on Wayland, the window itself is the outer size.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace orvanel::runtime::qt {

// Qt's own Wayland client, as against the xcb one that also serves Xwayland.
bool NativeWayland();

// Where the window's frame goes on the screen's available area: centred on each axis where it
// fits, and otherwise at the area's start, so that the title bar's left end and the first menu
// item stay in sight on a small screen.
QPoint FramePosition(QSize frame, const QRect& available);

class X11Frame;

class QtWindowSize final : public QObject {
public:
    // Called once a change of the frame has changed the window's own size, with the size
    // before.
    using InsideChanged = std::function<void(QSize before)>;

    // Watches the window's moves, sizes and states from now on. The window's own size never
    // goes below smallest.
    QtWindowSize(QWidget& window, QSize smallest, InsideChanged insideChanged);
    ~QtWindowSize() override;

    // The size the window itself keeps, the menu bar included; the outer size follows it.
    QSize Fixed() const { return fixed_; }
    void SetFixed(QSize size);
    // The window and its frame; the window's own size follows it.
    QSize Outer() const { return outer_; }
    void SetOuter(QSize size);
    // The frame as the window manager reports it, in the window's pixels: a new one keeps the
    // outer size.
    void SetFrame(QMargins frame);

    // Before the window is shown: the frame its manager will put around it, where the manager
    // says. The window's own size stays, and the outer one takes the frame.
    void AskFrame();
    // Places the window's frame. One that no manager reports is known only once the manager
    // has taken the window, so the window's first exposure places that again.
    void Centre();
    // Once the window is shown: its exposures, on the window the platform made.
    void WatchExposures();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize Inside(QSize outer) const;
    void ApplyFixed(QSize size);
    void FollowFrame();
    bool InLargerState() const;
    void Exposed();
    void PlaceReportedFrame();
    void StateChanged();
    Qt::WindowStates PlatformStates() const;
    void RefuseLargerStates();
    void RefuseLargerStatesOnWayland();
    void KeepFixedSize();
    void RememberNormalPlace();

    QWidget& window_;
    QSize smallest_;
    InsideChanged insideChanged_;
    QSize fixed_;
    QSize outer_;
    QMargins frame_;
    std::unique_ptr<X11Frame> x11_;      // where the window is an X11 one
    bool followPending_ = false;         // a change of the frame to look at
    std::optional<QPoint> framePlace_;   // for the manager to put the frame, as it shows
    bool placed_ = false;                // the frame centred, on the first exposure
    std::optional<QPoint> normalPlace_;  // of the inside, at the window's own size
};

}  // namespace orvanel::runtime::qt
