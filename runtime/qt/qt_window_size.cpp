// The window keeps its size whatever the window manager offers: some offer full screen, or
// maximise, to a window of fixed size (IceWM's Alt+F11, Weston's Super+Shift+M, mutter's
// maximise button on Qt's own Wayland title bar). Those states are put back to the normal one,
// and a size the manager forces on the window is put back to the fixed one. Minimised stays
// allowed: minimising and restoring change nothing. The window is also placed here, centred,
// once its frame is known.

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "runtime/qt/qt_form.h"

namespace orvanel::runtime::qt {

namespace {

// Start of a frame of this length on an axis of the available area.
int FrameStart(int length, int areaStart, int areaLength) {
    return length <= areaLength ? areaStart + (areaLength - length) / 2 : areaStart;
}

// States in which the window would take a size other than its own.
constexpr Qt::WindowStates kLargerStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// Paints the window's contents at once, so that a frame reaches the compositor now rather than
// at the next change of the text. The window itself is hidden behind them.
void DrawNow(QWidget& window) {
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->repaint();
    }
}

}  // namespace

QPoint FramePosition(QSize frame, const QRect& available) {
    return {FrameStart(frame.width(), available.x(), available.width()),
            FrameStart(frame.height(), available.y(), available.height())};
}

QRect QtForm::ScreenArea() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

bool QtForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && HeldAltCopy(*event)) {
        event->accept();  // not a shortcut: the key itself still comes
        return true;
    }
    if (watched != windowHandle() || event->type() != QEvent::Expose ||
        !windowHandle()->isExposed()) {
        return QWidget::eventFilter(watched, event);
    }
    if (!placed_) {
        placed_ = true;
        // Once the window is on the screen its frame is known: place that.
        QTimer::singleShot(0, this, [this] {
            const QRect frame = frameGeometry();
            move(pos() + FramePosition(frame.size(), ScreenArea()) - frame.topLeft());
        });
    }
    if (NativeWayland() && (windowState() & Qt::WindowFullScreen)) {
        // Exposed again after the compositor was late with a frame: the way back goes on.
        QTimer::singleShot(0, this, &QtForm::RefuseLargerStates);
    }
    return QWidget::eventFilter(watched, event);
}

void QtForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && NativeWayland() &&
        !(windowState() & Qt::WindowMaximized)) {
        // A Wayland compositor shows a state from the first frame drawn in it, and Qt draws
        // none when the size stays the same. Never a maximised frame: it would not have the
        // maximised size.
        DrawNow(*this);
    }
    if (event->type() == QEvent::WindowStateChange &&
        ((windowState() | PlatformStates()) & kLargerStates)) {
        // Once the state change is through, so that the platform sees the state it has just
        // reported go away again.
        QTimer::singleShot(0, this, &QtForm::RefuseLargerStates);
    }
}

Qt::WindowStates QtForm::PlatformStates() const {
    const QWindow* window = windowHandle();
    return window != nullptr ? window->windowStates() : Qt::WindowStates();
}

// The manager then gives back the window's place and size.
void QtForm::RefuseLargerStates() {
    if (NativeWayland()) {
        RefuseLargerStatesOnWayland();
        return;
    }
    if (windowState() & kLargerStates) {
        setWindowState(windowState() & ~kLargerStates);
    } else if (PlatformStates() & kLargerStates) {
        // Minimised from a larger state: the widget is told of the minimising alone.
        windowHandle()->setWindowStates(PlatformStates() & ~kLargerStates);
    }
}

// Weston, and the compositors built on its desktop library, take the first frame after they
// configure a state as one in that state, and leave a request to go back unanswered until that
// frame has come. A maximised frame must have the maximised size, or Weston ends the program;
// a full-screen frame may be smaller than the screen. So a maximised window passes through full
// screen on its way back, and leaves a full screen only once it has drawn a frame there. The
// requests go to the window alone, so that the widget learns of each state from the compositor
// and draws its frames in states the compositor has configured.
void QtForm::RefuseLargerStatesOnWayland() {
    if (windowState() & Qt::WindowMaximized) {
        windowHandle()->setWindowStates(Qt::WindowFullScreen);
    } else if ((windowState() & Qt::WindowFullScreen) && windowHandle()->isExposed()) {
        // While the window is not exposed, Qt holds its frames back; its next exposure brings
        // the program back here.
        DrawNow(*this);
        windowHandle()->setWindowStates(windowState() & ~kLargerStates);
    }
}

void QtForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    RememberNormalPlace();
}

void QtForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size() != QSize(widthPx_, heightPx_)) {
        QTimer::singleShot(0, this, &QtForm::KeepFixedSize);
    }
    RememberNormalPlace();
}

// Where the window goes back to. A manager that makes a window larger moves it too, to the
// screen's corner, and the move comes with the larger size: so neither is remembered.
void QtForm::RememberNormalPlace() {
    if (size() == QSize(widthPx_, heightPx_) &&
        !((windowState() | PlatformStates()) & kLargerStates)) {
        normalPlace_ = geometry().topLeft();
    }
}

// A size forced on the window without a state (Weston's X11 window manager maximises that
// way) is put back, and the place with it. In a larger state the size waits for the state to
// go. The manager may report the larger size before the state (IceWM's full screen does, on a
// busy machine): the request names the place as well, or the corner the manager moved the
// window to would become its place from then on.
void QtForm::KeepFixedSize() {
    const QSize fixed(widthPx_, heightPx_);
    if (size() == fixed || (windowState() & kLargerStates)) {
        return;
    }
    if (normalPlace_) {
        // The inside's place: the frame's size is not known while the manager changes it.
        setGeometry(QRect(*normalPlace_, fixed));
    } else {
        resize(fixed);
    }
}

}  // namespace orvanel::runtime::qt
