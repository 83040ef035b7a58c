#include "runtime/qt/qt_window_size.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/geometry.h"

namespace orvanel::runtime::qt {

// The window manager's frame around an X11 window, as the manager reports it on the window
// (_NET_FRAME_EXTENTS), and a watch on what changes it. Qt gives a window's frame too, but
// where the manager reports none it measures the manager's own window, shadows and all, and it
// tells of no change. Requests go over Qt's own connection, from the thread that runs the window.
class X11Frame final : public QAbstractNativeEventFilter {
public:
    // Nothing unless the application runs on X11. changed is called, as the events come in,
    // whenever the frame may have changed.
    static std::unique_ptr<X11Frame> For(QWidget& window, std::function<void()> changed);

    X11Frame(xcb_connection_t& connection, QWidget& window, std::function<void()> changed);
    ~X11Frame() override;
    X11Frame(const X11Frame&) = delete;
    X11Frame& operator=(const X11Frame&) = delete;

    // The frame the manager reports, in the window's own pixels; none where it reports none or
    // the window is in no frame (as when its manager has gone). A frame window that framed the
    // window and is reported as no frame now is the manager taking the window into full screen,
    // as openbox, xfwm4 and IceWM report the frame of that state before the state itself: the
    // frame stays the one before.
    QMargins Reported();
    // Where the manager answers the request: the frame it will put around the window, not yet
    // shown, once it has answered. Waits a moment at most.
    std::optional<QMargins> Ask();
    // Whether the manager has the window in full screen or maximised, where its frame is
    // another one.
    bool InLargerState();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    enum Atom : std::size_t {
        kFrameExtents,
        kRequestFrameExtents,
        kSupported,
        kSupportingWmCheck,
        kWmState,
        kFullScreen,
        kMaximisedVertically,
        kMaximisedHorizontally,
        kAtomCount,
    };
    static constexpr std::array<const char*, kAtomCount> kAtomNames = {
        "_NET_FRAME_EXTENTS",
        "_NET_REQUEST_FRAME_EXTENTS",
        "_NET_SUPPORTED",
        "_NET_SUPPORTING_WM_CHECK",
        "_NET_WM_STATE",
        "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_STATE_MAXIMIZED_VERT",
        "_NET_WM_STATE_MAXIMIZED_HORZ",
    };

    struct Free {
        void operator()(void* reply) const { std::free(reply); }
    };
    using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, Free>;

    xcb_window_t Window() const;
    xcb_window_t Root();
    // A property of 32-bit values, empty where the window has none. A window that may be gone
    // is read without a word on its failure.
    std::vector<std::uint32_t> Values(xcb_window_t window, Atom name, xcb_atom_t type,
                                      bool mayBeGone = false);
    // The window the running manager checks itself by, or none where no manager runs.
    xcb_window_t Manager();
    std::optional<QMargins> Extents();
    // The window the manager has put the window in, or none where it is in none.
    xcb_window_t FrameWindow();
    // Notes a frame the manager gave, and the window it gave it in, for Reported.
    QMargins Framed(xcb_window_t in, QMargins frame);

    xcb_connection_t& connection_;
    QWidget& window_;
    std::function<void()> changed_;
    std::array<xcb_atom_t, kAtomCount> atoms_{};
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t framedIn_ = XCB_WINDOW_NONE;  // the frame window of the last frame given
    QMargins frame_;                           // that frame
};

namespace {

// How long the program waits, before its window shows, for the manager to tell the frame it
// will give the window. The answer comes within a few milliseconds; a manager that is slower
// still gets the window at once, and the window follows the frame when it comes.
constexpr std::chrono::milliseconds kFramePatience{500};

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

std::unique_ptr<X11Frame> X11Frame::For(QWidget& window, std::function<void()> changed) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    return std::make_unique<X11Frame>(*x11->connection(), window, std::move(changed));
}

X11Frame::X11Frame(xcb_connection_t& connection, QWidget& window, std::function<void()> changed)
    : connection_(connection), window_(window), changed_(std::move(changed)) {
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
    for (std::size_t atom = 0; atom < kAtomCount; ++atom) {
        const char* name = kAtomNames.at(atom);
        cookies.at(atom) =
            xcb_intern_atom(&connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    }
    for (std::size_t atom = 0; atom < kAtomCount; ++atom) {
        xcb_generic_error_t* error = nullptr;
        const std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(
            xcb_intern_atom_reply(&connection_, cookies.at(atom), &error));
        if (reply != nullptr) {
            atoms_.at(atom) = reply->atom;
        } else {
            // The frame is then not known, and the window is the outer size itself.
            qWarning("orvanel: cannot look up the X atom %s: X error %d", kAtomNames.at(atom),
                     error != nullptr ? error->error_code : 0);
        }
        std::free(error);
    }
    Root();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Frame::~X11Frame() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

xcb_window_t X11Frame::Window() const {
    return static_cast<xcb_window_t>(window_.internalWinId());
}

// The root of the screen Qt took from the display's name, as it connected.
xcb_window_t X11Frame::Root() {
    if (root_ == XCB_WINDOW_NONE) {
        char* host = nullptr;
        int display = 0;
        int screen = 0;
        if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
            screen = 0;
        }
        std::free(host);
        for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(&connection_)); roots.rem > 0;
             --screen, xcb_screen_next(&roots)) {
            if (screen == 0) {
                root_ = roots.data->root;
                break;
            }
        }
    }
    return root_;
}

std::vector<std::uint32_t> X11Frame::Values(xcb_window_t window, Atom name, xcb_atom_t type,
                                            bool mayBeGone) {
    if (window == XCB_WINDOW_NONE || atoms_.at(name) == XCB_ATOM_NONE) {
        return {};
    }
    constexpr std::uint32_t kMostValues = 1024;
    xcb_generic_error_t* error = nullptr;
    const PropertyReply reply(xcb_get_property_reply(
        &connection_,
        xcb_get_property(&connection_, 0, window, atoms_.at(name), type, 0, kMostValues), &error));
    if (error != nullptr && !mayBeGone) {
        qWarning("orvanel: cannot read the X property %s: X error %d", kAtomNames.at(name),
                 error->error_code);
    }
    std::free(error);
    if (reply == nullptr || reply->type != type || reply->format != 32) {
        return {};
    }
    const std::span values(static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())),
                           reply->value_len);
    return {values.begin(), values.end()};
}

// A manager that has gone may leave its properties behind: the window it checks itself by
// goes with it.
xcb_window_t X11Frame::Manager() {
    const auto check = Values(Root(), kSupportingWmCheck, XCB_ATOM_WINDOW);
    if (check.empty()) {
        return XCB_WINDOW_NONE;
    }
    const auto own = Values(check.front(), kSupportingWmCheck, XCB_ATOM_WINDOW, true);
    if (own.empty() || own.front() != check.front()) {
        return XCB_WINDOW_NONE;
    }
    return check.front();
}

// Left, right, top and bottom in the screen's pixels, as a sum on each axis in the window's:
// on a scaled screen a frame side may be less than one of them.
std::optional<QMargins> X11Frame::Extents() {
    const auto extents = Values(Window(), kFrameExtents, XCB_ATOM_CARDINAL);
    if (extents.size() < 4) {
        return std::nullopt;
    }
    const double scale = window_.devicePixelRatioF();
    const auto pixels = [scale](std::uint32_t native) {
        return static_cast<int>(std::lround(static_cast<double>(native) / scale));
    };
    const int left = pixels(extents[0]);
    const int top = pixels(extents[2]);
    return QMargins(left, top, pixels(extents[0] + extents[1]) - left,
                    pixels(extents[2] + extents[3]) - top);
}

xcb_window_t X11Frame::FrameWindow() {
    if (Window() == XCB_WINDOW_NONE) {
        return XCB_WINDOW_NONE;
    }
    xcb_generic_error_t* error = nullptr;
    const std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
        xcb_query_tree_reply(&connection_, xcb_query_tree(&connection_, Window()), &error));
    if (tree == nullptr) {
        qWarning("orvanel: cannot find the window's frame: X error %d",
                 error != nullptr ? error->error_code : 0);
    }
    std::free(error);
    return tree != nullptr && tree->parent != tree->root ? tree->parent
                                                         : xcb_window_t{XCB_WINDOW_NONE};
}

QMargins X11Frame::Framed(xcb_window_t in, QMargins frame) {
    framedIn_ = frame.isNull() ? xcb_window_t{XCB_WINDOW_NONE} : in;
    frame_ = frame;
    return frame;
}

QMargins X11Frame::Reported() {
    const xcb_window_t in = FrameWindow();
    if (in == XCB_WINDOW_NONE) {
        return Framed(in, QMargins());
    }
    const QMargins frame = Extents().value_or(QMargins());
    if (frame.isNull() && in == framedIn_) {
        return frame_;
    }
    return Framed(in, frame);
}

std::optional<QMargins> X11Frame::Ask() {
    const auto supported = Values(Root(), kSupported, XCB_ATOM_ATOM);
    const xcb_window_t manager = Manager();
    if (manager == XCB_WINDOW_NONE || std::find(supported.begin(), supported.end(),
                                                atoms_[kRequestFrameExtents]) == supported.end()) {
        return std::nullopt;
    }
    window_.winId();  // the window the manager looks at, with its hints
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = Window();
    request.type = atoms_[kRequestFrameExtents];
    xcb_send_event(&connection_, 0, Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(&connection_);
    // The answer is a property on the window. Its event goes to Qt's own reader of the
    // connection, so the property is read until it is there: soon after the request at first,
    // as a manager answers within a millisecond or two, then less and less often.
    const auto deadline = std::chrono::steady_clock::now() + kFramePatience;
    std::chrono::microseconds pause{100};
    do {
        if (const auto extents = Extents()) {
            return *extents;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(2 * pause, std::chrono::microseconds{5000});
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

bool X11Frame::InLargerState() {
    const auto states = Values(Window(), kWmState, XCB_ATOM_ATOM);
    return std::any_of(states.begin(), states.end(), [this](std::uint32_t state) {
        return state == atoms_[kFullScreen] || state == atoms_[kMaximisedVertically] ||
               state == atoms_[kMaximisedHorizontally];
    });
}

// The frame changes with its property, and with the manager: one taking the window into its
// frame, or giving it back to the screen as it goes, and another taking over the screen.
bool X11Frame::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    constexpr std::uint8_t kSentBit = 0x80;  // set on an event another client sent
    const xcb_window_t window = Window();
    switch (event->response_type & ~kSentBit) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if ((property->window == window && property->atom == atoms_[kFrameExtents]) ||
                (property->window == root_ && property->atom == atoms_[kSupportingWmCheck])) {
                changed_();
            }
            break;
        }
        case XCB_REPARENT_NOTIFY:
            if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == window) {
                changed_();
            }
            break;
        default:
            break;
    }
    return false;
}

bool NativeWayland() {
    return QGuiApplication::platformName().startsWith("wayland");
}

QPoint FramePosition(QSize frame, const QRect& available) {
    return {CentredStart(frame.width(), available.x(), available.width()),
            CentredStart(frame.height(), available.y(), available.height())};
}

QtWindowSize::QtWindowSize(QWidget& window, QSize smallest, InsideChanged insideChanged)
    : window_(window), smallest_(smallest), insideChanged_(std::move(insideChanged)) {
    window_.installEventFilter(this);
    // Events come in bursts (a new manager reparents, then reports), and each is followed
    // once, when the burst is in.
    x11_ = X11Frame::For(window_, [this] {
        if (!followPending_) {
            followPending_ = true;
            QTimer::singleShot(0, this, [this] {
                followPending_ = false;
                FollowFrame();
            });
        }
    });
}

// The watch on the frame goes before the window does.
QtWindowSize::~QtWindowSize() = default;

QSize QtWindowSize::Inside(QSize outer) const {
    return QSize(outer.width() - frame_.left() - frame_.right(),
                 outer.height() - frame_.top() - frame_.bottom())
        .expandedTo(smallest_);
}

void QtWindowSize::ApplyFixed(QSize size) {
    fixed_ = size;
    window_.setFixedSize(size);
}

void QtWindowSize::SetFixed(QSize size) {
    ApplyFixed(size.expandedTo(smallest_));
    outer_ = fixed_.grownBy(frame_);
}

void QtWindowSize::SetOuter(QSize size) {
    outer_ = size;
    ApplyFixed(Inside(outer_));
}

void QtWindowSize::SetFrame(QMargins frame) {
    if (frame == frame_) {
        return;
    }
    frame_ = frame;
    const QSize before = fixed_;
    ApplyFixed(Inside(outer_));
    if (fixed_ != before && insideChanged_) {
        insideChanged_(before);
    }
}

void QtWindowSize::AskFrame() {
    if (x11_ != nullptr) {
        if (const auto frame = x11_->Ask()) {
            frame_ = *frame;
            outer_ = fixed_.grownBy(frame_);
        }
    }
}

// Until the window is on the screen, the frame asked for stands: the window is in no frame
// yet. The frame of a larger state is not the window's own: openbox drops it in full screen.
// The window's own comes back with the normal state.
void QtWindowSize::FollowFrame() {
    if (x11_ != nullptr && placed_ && !InLargerState()) {
        SetFrame(x11_->Reported());
    }
}

bool QtWindowSize::InLargerState() const {
    return ((window_.windowState() | PlatformStates()) & kLargerStates) ||
           (x11_ != nullptr && x11_->InLargerState());
}

void QtWindowSize::Centre() {
    const QPoint place = FramePosition(outer_, ScreenArea());
    window_.move(place);
    if (x11_ != nullptr && window_.windowHandle() != nullptr) {
        // The window exists already, for its frame to be asked, and Qt would place its inside
        // by the frame Qt knows of, in its own pixels: a pixel off on a scaled screen, and far
        // off before Qt has read the frame. The manager is given the frame's place instead as
        // the window shows, once Qt has done with its own.
        framePlace_ = place;
        window_.windowHandle()->installEventFilter(this);
    }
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
    } else if (watched == window_.windowHandle() && event->type() == QEvent::Show && framePlace_) {
        window_.windowHandle()->setFramePosition(*std::exchange(framePlace_, std::nullopt));
    } else if (watched == window_.windowHandle() && event->type() == QEvent::Expose &&
               window_.windowHandle()->isExposed()) {
        Exposed();
    }
    return QObject::eventFilter(watched, event);
}

void QtWindowSize::Exposed() {
    if (!placed_) {
        placed_ = true;
        // The frame the manager gave the window may not be the one it said it would give. A
        // frame it reports is where the window was placed, and its corner stays as the window
        // takes the size the frame leaves it.
        FollowFrame();
        if (!frame_.isNull()) {
            QTimer::singleShot(0, this, &QtWindowSize::PlaceReportedFrame);
        } else {
            // A frame no manager reports is known once the window is on the screen, as Qt
            // measures it: place that.
            QTimer::singleShot(0, this, [this] {
                const QRect frame = window_.frameGeometry();
                window_.move(window_.pos() + FramePosition(frame.size(), ScreenArea()) -
                             frame.topLeft());
            });
        }
    }
    if (NativeWayland() && (window_.windowState() & Qt::WindowFullScreen)) {
        // Exposed again after the compositor was late with a frame: the way back goes on.
        QTimer::singleShot(0, this, &QtWindowSize::RefuseLargerStates);
    }
}

// Now and then, on a loaded machine, openbox takes the frame's place asked for as the inside's,
// and the window opens a frame's width and title bar's height off centre: the inside then goes
// where the frame reported leaves it. A pixel of difference is a scaled screen's rounding.
void QtWindowSize::PlaceReportedFrame() {
    if (InLargerState()) {
        return;
    }
    const QPoint inside = FramePosition(outer_, ScreenArea()) + QPoint(frame_.left(), frame_.top());
    const QPoint off = window_.geometry().topLeft() - inside;
    if (std::max(std::abs(off.x()), std::abs(off.y())) > 1) {
        window_.windowHandle()->setPosition(inside);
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
    } else {
        // Back in the normal state, with the frame of that state.
        QTimer::singleShot(0, this, &QtWindowSize::FollowFrame);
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
