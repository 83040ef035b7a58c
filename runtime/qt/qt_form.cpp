#include "runtime/qt/qt_form.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>

#include "runtime/qt/qt_keys.h"

namespace orvanel::runtime::qt {

namespace {

constexpr double kTwipsPerPixel = 15.0;

// Families metrically compatible with the Windows ones, for machines that lack them.
constexpr auto kFallbackFamily = "Liberation Sans";

// Proportional families for the menu bar when the desktop's font is monospace: the one build.sh
// installs, Debian's default, then whatever fontconfig calls sans-serif.
const QStringList kMenuFallbackFamilies = {"Liberation Sans", "DejaVu Sans", "sans-serif"};

int ToPixels(double twips) {
    return std::max(0, static_cast<int>(std::lround(twips / kTwipsPerPixel)));
}

float ToTwips(int pixels) {
    return static_cast<float>(pixels * kTwipsPerPixel);
}

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QColor ToQColor(Rgb color) {
    return {color.red, color.green, color.blue};
}

// Points to whole logical pixels at 96 dpi, as the window's twips are, rather than through the
// screen's own font dpi: the text then keeps its size against the window.
int PointsToPixels(float points) {
    return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

QFont ToQFont(const FontDesign& design) {
    QFont font;
    font.setFamilies({ToQString(design.family), kFallbackFamily});
    font.setPixelSize(PointsToPixels(design.points));
    font.setBold(design.bold);
    return font;
}

// Start of a frame of this length on an axis of the available area.
int FrameStart(int length, int areaStart, int areaLength) {
    return length <= areaLength ? areaStart + (areaLength - length) / 2 : areaStart;
}

// Every size a desktop asks for, from a menu's 16 pixels to a switcher's 256, each drawn for
// its size; Qt scales the nearest one for any other. The window's icon goes to the desktop as
// pixels (_NET_WM_ICON), so the scalable one comes from the icon theme, found through the
// desktop entry.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/orvanel/orvanel-%1.png").arg(size), QSize(size, size));
    }
    return icon;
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

// A plain QWidget reads to a screen reader as a "filler"; this one is the program's window, and
// reads as one, so that its title is announced when it comes to the front.
QAccessibleInterface* FormAccessible(const QString& /*key*/, QObject* object) {
    auto* form = dynamic_cast<QtForm*>(object);
    return form != nullptr ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

}  // namespace

QPoint FramePosition(QSize frame, const QRect& available) {
    return {FrameStart(frame.width(), available.x(), available.width()),
            FrameStart(frame.height(), available.y(), available.height())};
}

QFont MenuBarFont(const QFont& desktopFont) {
    if (!QFontInfo(desktopFont).fixedPitch()) {
        return desktopFont;
    }
    QFont font = desktopFont;
    font.setFamilies(kMenuFallbackFamilies);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool NativeWayland() {
    return QGuiApplication::platformName().startsWith("wayland");
}

// --- QtLabel ---------------------------------------------------------------------------------

QtLabel::QtLabel(QtForm& form, const FormDesign& design) : QLabel(&form), form_(form) {
    setTextFormat(Qt::PlainText);  // a caption is never markup
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setFont(ToQFont(design.labelFont));
    SetForeColor(design.labelForeColor);
    SetBackColor(design.labelBackColor);
    resize(ToPixels(design.labelWidth), ToPixels(design.labelHeight));
}

void QtLabel::SetWidth(int16_t twips) {
    resize(ToPixels(twips), height());
}

void QtLabel::SetHeight(int16_t twips) {
    resize(width(), ToPixels(twips));
}

void QtLabel::SetFontSize(float points) {
    QFont changed = font();
    changed.setPixelSize(PointsToPixels(points));
    setFont(changed);
}

void QtLabel::SetCaption(std::u16string_view caption) {
    setText(ToQString(caption));
}

std::u16string QtLabel::Caption() const {
    return text().toStdU16String();
}

void QtLabel::SetForeColor(Rgb color) {
    SetColor(QPalette::WindowText, color);
}

void QtLabel::SetBackColor(Rgb color) {
    SetColor(QPalette::Window, color);
}

void QtLabel::SetColor(QPalette::ColorRole role, Rgb color) {
    QPalette changed = palette();
    changed.setColor(role, ToQColor(color));
    setPalette(changed);
}

void QtLabel::Refresh() {
    repaint();
}

void QtLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void QtLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (click) {
        form_.Raise([](FormEvents& events) { events.Label1_Click(); });
    }
}

// --- QtForm ----------------------------------------------------------------------------------

QtForm::QtForm(const FormDesign& design)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    [[maybe_unused]] static const bool accessibleAsWindow =
        (QAccessible::installFactory(FormAccessible), true);
    setWindowTitle(ToQString(design.caption));
    setWindowIcon(ProgramIcon());
    setFont(ToQFont(design.font));
    QPalette colors = palette();
    colors.setColor(QPalette::Window, ToQColor(design.backColor));
    colors.setColor(QPalette::WindowText, ToQColor(design.foreColor));
    setPalette(colors);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    xkbKeycodes_ = QGuiApplication::platformName() == "xcb" || NativeWayland();

    BuildMenu(design);
    label_ = new QtLabel(*this, design);
    label_->move(0, menuHeight_);

    widthPx_ = ToPixels(design.innerWidth);
    heightPx_ = ToPixels(design.innerHeight) + menuHeight_;
    ApplySize();
}

void QtForm::BuildMenu(const FormDesign& design) {
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);  // a global menu would leave a gap above the label
    // The system's own menu font and colours, not the form's: marked as set in full, so that
    // nothing of the form's black and Arial reaches the menu bar.
    QFont menuFont = MenuBarFont(QApplication::font(menuBar_));
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    menuBar_->setFont(menuFont);
    QPalette menuColors = QApplication::palette(menuBar_);
    menuColors.setResolveMask(~QPalette::ResolveMask{0});
    menuBar_->setPalette(menuColors);
    menuBar_->setAutoFillBackground(true);

    std::map<int, QMenu*> dropDowns;
    for (const MenuItemDesign& item : design.menu) {
        const bool hasChildren =
            std::any_of(design.menu.begin(), design.menu.end(),
                        [&](const auto& other) { return other.parent == item.id; });
        if (hasChildren) {
            dropDowns[item.id] = menuBar_->addMenu(ToQString(item.caption));
            continue;
        }
        QAction* action = item.parent == MenuItemDesign::kNoParent
                              ? menuBar_->addAction(ToQString(item.caption))
                              : dropDowns.at(item.parent)->addAction(ToQString(item.caption));
        const int id = item.id;
        connect(action, &QAction::triggered, this,
                [this, id] { Raise([id](FormEvents& events) { events.Menu_Click(id); }); });
    }
    menuHeight_ = menuBar_->sizeHint().height();
}

void QtForm::ApplySize() {
    setFixedSize(widthPx_, heightPx_);
    menuBar_->setGeometry(0, 0, widthPx_, menuHeight_);
}

void QtForm::LoadAndShow() {
    Raise([](FormEvents& events) { events.Form_Load(); });
    if (HasEnded()) {
        return;
    }
    // The frame is not known before the window manager has taken the window, so this places
    // the window's own rectangle, and its first exposure the frame.
    move(FramePosition(size(), ScreenArea()));
    show();
    windowHandle()->installEventFilter(this);
    activateWindow();
    setFocus();
}

QRect QtForm::ScreenArea() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

bool QtForm::eventFilter(QObject* watched, QEvent* event) {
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

void QtForm::SetCaption(std::u16string_view title) {
    setWindowTitle(ToQString(title));
}

void QtForm::SetWidth(float twips) {
    widthPx_ = std::max(1, ToPixels(twips));
    ApplySize();
}

void QtForm::SetHeight(float twips) {
    heightPx_ = std::max(menuHeight_ + 1, ToPixels(twips));
    ApplySize();
}

float QtForm::Width() const {
    return ToTwips(widthPx_);
}

float QtForm::ScaleWidth() const {
    return ToTwips(widthPx_);
}

float QtForm::ScaleHeight() const {
    return ToTwips(heightPx_ - menuHeight_);
}

void QtForm::LeaveEventLoop() {
    hide();
    QCoreApplication::exit(0);
}

void QtForm::Beep() {
    QApplication::beep();
}

void QtForm::ShowError(std::u16string_view title, std::u16string_view message) {
    // The message names a path, which may hold anything: it is never read as markup.
    QMessageBox box(QMessageBox::Critical, ToQString(title), ToQString(message), QMessageBox::Ok,
                    this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtForm::keyPressEvent(QKeyEvent* event) {
    const uint32_t xkbKeycode = xkbKeycodes_ ? event->nativeScanCode() : 0;
    int16_t keyCode = KeyCode(event->key(), event->modifiers(), xkbKeycode);
    if (keyCode == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int16_t shift = ShiftState(event->modifiers());
    Raise([&](FormEvents& events) { events.Form_KeyDown(keyCode, shift); });
}

void QtForm::closeEvent(QCloseEvent* event) {
    Unload();
    if (HasEnded()) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool QtForm::focusNextPrevChild(bool /*next*/) {
    return false;
}

}  // namespace orvanel::runtime::qt
