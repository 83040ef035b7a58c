#include "runtime/qt/qt_form.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "runtime/qt/qt_accessibility.h"
#include "runtime/qt/qt_convert.h"
#include "runtime/qt/qt_label.h"
#include "runtime/qt/qt_menus.h"

namespace orvanel::runtime::qt {

namespace {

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

// A plain QWidget reads to a screen reader as a "filler"; this one is the program's window, and
// reads as one, so that its title is announced when it comes to the front.
QAccessibleInterface* FormAccessible(const QString& /*key*/, QObject* object) {
    if (auto* form = dynamic_cast<QtForm*>(object)) {
        return new QAccessibleWidget(form, QAccessible::Window);
    }
    for (auto* own : {NewsAccessible, LabelAccessible, MenuAccessible}) {
        if (QAccessibleInterface* accessible = own(object)) {
            return accessible;
        }
    }
    return nullptr;
}

}  // namespace

bool NativeWayland() {
    return QGuiApplication::platformName().startsWith("wayland");
}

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
    news_ = new NewsBar(*this);

    widthPx_ = ToPixels(design.innerWidth);
    heightPx_ = ToPixels(design.innerHeight) + menuHeight_;
    ApplySize();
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
    shown_ = true;
    show();
    windowHandle()->installEventFilter(this);
    activateWindow();
    setFocus();
}

void QtForm::SetCaption(std::u16string_view title) {
    setWindowTitle(ToQString(title));
    NoteTitle(title);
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

void QtForm::Announce(std::u16string_view news) {
    if (!shown_) {
        openingNews_ = ToQString(news);  // the opening passage, read as the window first shows
        return;
    }
    news_->Tell(ToQString(news));
}

bool QtForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && openingNews_) {
        // After the window's own activation, which a screen reader speaks first.
        QTimer::singleShot(0, this, [this] {
            if (openingNews_) {
                news_->Tell(*std::exchange(openingNews_, std::nullopt));
            }
        });
    }
    return QWidget::event(event);
}

void QtForm::closeEvent(QCloseEvent* event) {
    Unload();
    if (HasEnded()) {
        event->accept();
    } else {
        event->ignore();
    }
}

}  // namespace orvanel::runtime::qt
