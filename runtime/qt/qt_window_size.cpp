#include "runtime/qt/qt_window_size.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "runtime/geometry.h"

namespace orvanel::runtime::qt {

namespace {

// States in which the window would take a size other than its own.
constexpr Qt::WindowStates kLargerStates = Qt::WindowMaximized | Qt::WindowFullScreen;

// Paints the window's contents at once, so that a frame reaches the compositor now rather than
// at the next change of the text. The window itself is hidden behind them.
void DrawNow(QWidget& window) {
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->repaint();
    }
}

QRect ScreenArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

bool NativeWayland() {
    return QGuiApplication::platformName().startsWith("wayland");
}

QPoint FramePosition(QSize frame, const QRect& available) {
    return {CentredStart(frame.width(), available.x(), available.width()),
            CentredStart(frame.height(), available.y(), available.height())};
}

QtWindowSize::QtWindowSize(QWidget& window) : window_(window) {
    window_.installEventFilter(this);
}

void QtWindowSize::SetFixed(QSize size) {
    fixed_ = size;
    window_.setFixedSize(size);
}

void QtWindowSize::Centre() {
    window_.move(FramePosition(window_.size(), ScreenArea()));
}

void QtWindowSize::WatchExposures() {
    window_.windowHandle()->installEventFilter(this);
}

// Moves, sizes and states are watched, never taken: the window handles each as ever.
bool QtWindowSize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
            case QEvent::Move:
                RememberNormalPlace();
                break;
            case QEvent::Resize:
                if (static_cast<const QResizeEvent*>(event)->size() != fixed_) {
                    QTimer::singleShot(0, this, &QtWindowSize::KeepFixedSize);
                }
                RememberNormalPlace();
                break;
            case QEvent::WindowStateChange:
                StateChanged();
                break;
            default:
                break;
        }
    } else if (watched == window_.windowHandle() && event->type() == QEvent::Expose &&
               window_.windowHandle()->isExposed()) {
        Exposed();
    }
    return QObject::eventFilter(watched, event);
}

void QtWindowSize::Exposed() {
    if (!placed_) {
        placed_ = true;
        // Once the window is on the screen its frame is known: place that.
        QTimer::singleShot(0, this, [this] {
            const QRect frame = window_.frameGeometry();
            window_.move(window_.pos() + FramePosition(frame.size(), ScreenArea()) -
                         frame.topLeft());
        });
    }
    if (NativeWayland() && (window_.windowState() & Qt::WindowFullScreen)) {
        // Exposed again after the compositor was late with a frame: the way back goes on.
        QTimer::singleShot(0, this, &QtWindowSize::RefuseLargerStates);
    }
}

void QtWindowSize::StateChanged() {
    if (NativeWayland() && !(window_.windowState() & Qt::WindowMaximized)) {
        // A Wayland compositor shows a state from the first frame drawn in it, and Qt draws
        // none when the size stays the same. Never a maximised frame: it would not have the
        // maximised size.
        DrawNow(window_);
    }
    if ((window_.windowState() | PlatformStates()) & kLargerStates) {
        // Once the state change is through, so that the platform sees the state it has just
        // reported go away again.
        QTimer::singleShot(0, this, &QtWindowSize::RefuseLargerStates);
    }
}

Qt::WindowStates QtWindowSize::PlatformStates() const {
    const QWindow* window = window_.windowHandle();
    return window != nullptr ? window->windowStates() : Qt::WindowStates();
}

// The manager then gives back the window's place and size.
void QtWindowSize::RefuseLargerStates() {
    if (NativeWayland()) {
        RefuseLargerStatesOnWayland();
        return;
    }
    if (window_.windowState() & kLargerStates) {
        window_.setWindowState(window_.windowState() & ~kLargerStates);
    } else if (PlatformStates() & kLargerStates) {
        // Minimised from a larger state: the widget is told of the minimising alone.
        window_.windowHandle()->setWindowStates(PlatformStates() & ~kLargerStates);
    }
}

// Weston, and the compositors built on its desktop library, take the first frame after they
// configure a state as one in that state, and leave a request to go back unanswered until that
// frame has come. A maximised frame must have the maximised size, or Weston ends the program;
// a full-screen frame may be smaller than the screen. So a maximised window passes through full
// screen on its way back, and leaves a full screen only once it has drawn a frame there. The
// requests go to the window alone, so that the widget learns of each state from the compositor
// and draws its frames in states the compositor has configured.
void QtWindowSize::RefuseLargerStatesOnWayland() {
    QWindow* window = window_.windowHandle();
    if (window_.windowState() & Qt::WindowMaximized) {
        window->setWindowStates(Qt::WindowFullScreen);
    } else if ((window_.windowState() & Qt::WindowFullScreen) && window->isExposed()) {
        // While the window is not exposed, Qt holds its frames back; its next exposure brings
        // the program back here.
        DrawNow(window_);
        window->setWindowStates(window_.windowState() & ~kLargerStates);
    }
}

// Where the window goes back to. A manager that makes a window larger moves it too, to the
// screen's corner, and the move comes with the larger size: so neither is remembered.
void QtWindowSize::RememberNormalPlace() {
    if (window_.size() == fixed_ && !((window_.windowState() | PlatformStates()) & kLargerStates)) {
        normalPlace_ = window_.geometry().topLeft();
    }
}

// A size forced on the window without a state (Weston's X11 window manager maximises that
// way) is put back, and the place with it. In a larger state the size waits for the state to
// go. The manager may report the larger size before the state (IceWM's full screen does, on a
// busy machine): the request names the place as well, or the corner the manager moved the
// window to would become its place from then on.
void QtWindowSize::KeepFixedSize() {
    if (window_.size() == fixed_ || (window_.windowState() & kLargerStates)) {
        return;
    }
    if (normalPlace_) {
        // The inside's place: the frame's size is not known while the manager changes it.
        window_.setGeometry(QRect(*normalPlace_, fixed_));
    } else {
        window_.resize(fixed_);
    }
}

}  // namespace orvanel::runtime::qt
