#pragma once

// The form and its label as Qt widgets.
//
// Twips map to logical pixels at 15 to one (96 dpi), so the window keeps its physical size on
// high-dpi screens, where Qt scales logical pixels. The form's outer size is the window the
// program itself owns: the menu bar and the label below it. The title bar and the border are
// the window manager's and lie outside it, so the outer rectangle, not the decorated one, has
// the golden ratio. The inner area is everything below the menu bar.
//
// The window keeps that size whatever the window manager offers (qt_window_size.cpp). The
// label is in qt_label.cpp, the menu bar in qt_menus.cpp, the keys in qt_keys.cpp.
//
// Deactivate belongs to a program with several windows of its own: this one has one, and a
// message box is not one of them, so it is never raised; losing the focus to another
// application is not it either. Terminate would come when the form is destroyed, which only
// happens after End, so it is never raised.

#include <QWidget>

#include <optional>

#include "runtime/form_base.h"
#include "runtime/qt/qt_label.h"
#include "runtime/qt/qt_menus.h"

class QMenuBar;

namespace orvanel::runtime::qt {

class NewsBar;

// Qt's own Wayland client, as against the xcb one that also serves Xwayland.
bool NativeWayland();

// Where the window's frame goes on the screen's available area: centred on each axis where it
// fits, and otherwise at the area's start, so that the title bar's left end and the first menu
// item stay in sight on a small screen.
QPoint FramePosition(QSize frame, const QRect& available);

class QtForm final : public QWidget, public FormBase {
public:
    explicit QtForm(const FormDesign& design);

    // Load, then the window centred on its screen.
    void LoadAndShow();
    QMenuBar* MenuBar() const { return menuBar_; }

    void SetCaption(std::u16string_view title) override;
    void SetWidth(float twips) override;
    void SetHeight(float twips) override;
    float Width() const override;
    float ScaleWidth() const override;
    float ScaleHeight() const override;
    QtLabel& Label1() override { return *label_; }
    void Beep() override;
    void ShowError(std::u16string_view title, std::u16string_view message) override;
    void Announce(std::u16string_view news) override;

protected:
    void LeaveEventLoop() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Tab and Shift+Tab are commands here, not moves of the focus.
    bool focusNextPrevChild(bool next) override;

private:
    void BuildMenu(const FormDesign& design);
    bool MenuKey(const QKeyEvent& event);
    bool HeldAltCopy(const QEvent& event) const;
    void ApplySize();
    Qt::WindowStates PlatformStates() const;
    void RefuseLargerStates();
    void RefuseLargerStatesOnWayland();
    void KeepFixedSize();
    void RememberNormalPlace();
    QRect ScreenArea() const;

    QMenuBar* menuBar_ = nullptr;
    QtLabel* label_ = nullptr;
    NewsBar* news_ = nullptr;
    bool forwardingToMenu_ = false;
    bool sendingAlt_ = false;  // F10's Alt, on its way to the menu bar
    bool shown_ = false;
    std::optional<QString> openingNews_;  // held until the window first comes to the front
    int menuHeight_ = 0;
    int widthPx_ = 0;
    int heightPx_ = 0;
    // The platform numbers physical keys as xkb does, the kernel's code plus 8.
    bool xkbKeycodes_ = false;
    bool placed_ = false;                // the frame centred, on the first exposure
    std::optional<QPoint> normalPlace_;  // of the inside, at the window's own size
};

}  // namespace orvanel::runtime::qt
