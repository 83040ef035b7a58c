#include "runtime/qt/qt_form.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "runtime/qt/qt_accessibility.h"
#include "runtime/qt/qt_convert.h"

namespace orvanel::runtime::qt {

namespace {

// Every size a desktop asks for, from a menu's 16 pixels to a switcher's 256, each drawn for
// its size; Qt scales the nearest one for any other. The window's icon goes to the desktop as
// pixels (_NET_WM_ICON), so the scalable one comes from the icon theme, found through the
// desktop entry. The window first shows with the sizes its title bar and a task bar take: the
// switcher's 256 pixels are a quarter of a megabyte to decode and send, and follow the first
// paint.
constexpr std::array kFirstIconSizes = {16, 32, 48, 64, 128};
constexpr int kLargeIconSize = 256;

void AddIconSize(QIcon& icon, int size) {
    icon.addFile(QStringLiteral(":/orvanel/orvanel-%1.png").arg(size), QSize(size, size));
}

QIcon FirstIcon() {
    QIcon icon;
    for (const int size : kFirstIconSizes) {
        AddIconSize(icon, size);
    }
    return icon;
}

// A plain QWidget reads to a screen reader as a "filler"; this one is the program's window, and
// reads as one, so that its title is announced when it comes to the front.
QAccessibleInterface* FormAccessible(const QString& /*key*/, QObject* object) {
    if (auto* form = dynamic_cast<QtForm*>(object)) {
        return new QAccessibleWidget(form, QAccessible::Window);
    }
    for (auto* own : {LabelAccessible, MenuAccessible}) {
        if (QAccessibleInterface* accessible = own(object)) {
            return accessible;
        }
    }
    return nullptr;
}

}  // namespace

QtForm::QtForm(const FormDesign& design)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    [[maybe_unused]] static const bool accessibleAsWindow =
        (QAccessible::installFactory(FormAccessible), true);
    setWindowTitle(ToQString(design.caption));
    setWindowIcon(FirstIcon());
    setFont(ToQFont(design.font));
    QPalette colors = palette();
    colors.setColor(QPalette::Window, ToQColor(design.backColor));
    colors.setColor(QPalette::WindowText, ToQColor(design.foreColor));
    setPalette(colors);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    menus_ = std::make_unique<QtMenus>(*this, design);
    keys_ = std::make_unique<QtKeys>(*this, *menus_);  // after the menu bar's own filter
    size_ = std::make_unique<QtWindowSize>(*this, QSize(1, menus_->Height() + 1),
                                           [this](QSize before) { FollowInside(before); });
    label_ = new QtLabel(*this, design);
    label_->move(0, menus_->Height());
    keys_->Watch(*label_);
    // The inner area as designed, until Load sets the outer size; the frame, where the window
    // manager tells it now, goes around it.
    size_->SetFixed(
        QSize(ToPixels(design.innerWidth), ToPixels(design.innerHeight) + menus_->Height()));
    FitMenuBar();
    size_->AskFrame();
}

// The parts watching the window go before the window does.
QtForm::~QtForm() = default;

void QtForm::FitMenuBar() {
    menus_->Bar().setGeometry(0, 0, size_->Fixed().width(), menus_->Height());
}

// A frame that came or changed once the window was up leaves the window less or more room
// inside; the label keeps to the inner area as it did, and its caption wraps anew.
void QtForm::FollowInside(QSize before) {
    FitMenuBar();
    const QSize change = size_->Fixed() - before;
    label_->resize((label_->size() + change).expandedTo(QSize(0, 0)));
}

void QtForm::SetCaption(std::u16string_view title) {
    setWindowTitle(ToQString(title));
    NoteTitle(title);
}

void QtForm::SetWidth(float twips) {
    size_->SetOuter(QSize(std::max(1, ToPixels(twips)), size_->Outer().height()));
    FitMenuBar();
}

void QtForm::SetHeight(float twips) {
    size_->SetOuter(QSize(size_->Outer().width(), std::max(menus_->Height() + 1, ToPixels(twips))));
    FitMenuBar();
}

float QtForm::Width() const {
    return ToTwips(size_->Outer().width());
}

float QtForm::ScaleWidth() const {
    return ToTwips(size_->Fixed().width());
}

float QtForm::ScaleHeight() const {
    return ToTwips(size_->Fixed().height() - menus_->Height());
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

void QtForm::LeaveEventLoop() {
    hide();
    QCoreApplication::exit(0);
}

void QtForm::Centre() {
    size_->Centre();
}

void QtForm::Show() {
    show();
    size_->WatchExposures();
    windowHandle()->installEventFilter(this);  // for the large icon, after the first paint
    activateWindow();
    label_->setFocus();
}

// A screen reader follows the menus while one is open or the menu bar has the keyboard, and
// would not hear news of the passage then: the news waits until the passage has the keyboard.
void QtForm::Tell(std::u16string_view news) {
    if (label_->hasFocus() && passageRead_ && QApplication::activePopupWidget() == nullptr) {
        TellOf(*label_, ToQString(news));
    } else {
        untold_ = std::u16string(news);
    }
}

void QtForm::PassageHasKeyboard() {
    passageRead_ = false;
    // After Qt's own news of the focus, by which the screen reader reads this passage.
    QTimer::singleShot(0, this, [this, read = label_->Caption()] {
        if (!label_->hasFocus()) {
            return;  // gone again: the news waits for the next time
        }
        TellHeldNews();  // the opening's, the first time, which waits with the rest
        passageRead_ = true;
        if (const auto news = std::exchange(untold_, std::nullopt);
            news && !TellsOnly(*news, read)) {
            TellOf(*label_, ToQString(*news));
        }
    });
}

bool QtForm::TellsOnly(std::u16string_view news, const std::u16string& caption) const {
    return !caption.empty() &&
           (news == News(caption, {}) || news == News(caption, windowTitle().toStdU16String()));
}

void QtForm::keyPressEvent(QKeyEvent* event) {
    if (!keys_->Press(*event)) {
        QWidget::keyPressEvent(event);
    }
}

// An exposure paints the window before this returns; the large icon is added once that is done.
bool QtForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            QIcon icon = windowIcon();
            AddIconSize(icon, kLargeIconSize);
            setWindowIcon(icon);
        });
    }
    return QWidget::eventFilter(watched, event);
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
