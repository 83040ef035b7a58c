#include "runtime/qt/qt_keys.h"

#include <QAction>
#include <QApplication>
#include <QChar>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include <array>
#include <string_view>
#include <utility>

#include "runtime/qt/qt_form.h"
#include "runtime/qt/qt_menus.h"

namespace orvanel::runtime::qt {

namespace {

// Keys whose code does not follow from a range below. Punctuation follows the US layout.
constexpr std::array<std::pair<int, int16_t>, 40> kNamedKeys = {{
    {Qt::Key_Backspace, 8},     {Qt::Key_Tab, 9},          {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},        {Qt::Key_Return, 13},      {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},        {Qt::Key_Control, 17},     {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},        {Qt::Key_CapsLock, 20},    {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},        {Qt::Key_PageUp, 33},      {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},          {Qt::Key_Home, 36},        {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},           {Qt::Key_Right, 39},       {Qt::Key_Down, 40},
    {Qt::Key_Print, 44},        {Qt::Key_Insert, 45},      {Qt::Key_Delete, 46},
    {Qt::Key_Help, 47},         {Qt::Key_Meta, 91},        {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},     {Qt::Key_ScrollLock, 145}, {Qt::Key_Semicolon, 186},
    {Qt::Key_Equal, 187},       {Qt::Key_Comma, 188},      {Qt::Key_Minus, 189},
    {Qt::Key_Period, 190},      {Qt::Key_Slash, 191},      {Qt::Key_QuoteLeft, 192},
    {Qt::Key_BracketLeft, 219}, {Qt::Key_Backslash, 220},  {Qt::Key_BracketRight, 221},
    {Qt::Key_Apostrophe, 222},
}};

// The keypad's digits and operators have codes of their own.
constexpr std::array<std::pair<int, int16_t>, 5> kKeypadOperators = {{
    {Qt::Key_Asterisk, 106},
    {Qt::Key_Plus, 107},
    {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},
    {Qt::Key_Slash, 111},
}};

// The US letters along the three rows of letter keys, and the xkb keycode of each row's first key
// (Q, A and Z: the kernel's KEY_Q, KEY_A and KEY_Z plus 8).
constexpr std::array<std::pair<uint32_t, std::string_view>, 3> kUsLetterRows = {{
    {24, "QWERTYUIOP"},
    {38, "ASDFGHJKL"},
    {52, "ZXCVBNM"},
}};

// A Qt key that stands for a letter of a script other than Latin. Qt gives such keys the code of
// their upper-case character; keys without a character have codes from 0x01000000 up.
bool IsNonLatinLetter(int key) {
    if (key <= 0 || key >= 0x01000000) {
        return false;
    }
    const auto character = static_cast<char32_t>(key);
    return QChar::isLetter(character) && QChar::script(character) != QChar::Script_Latin;
}

int16_t Lookup(const auto& table, int key) {
    for (const auto& [qtKey, code] : table) {
        if (qtKey == key) {
            return code;
        }
    }
    return 0;
}

}  // namespace

int16_t VirtualKeyCode(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            return static_cast<int16_t>(96 + (key - Qt::Key_0));
        }
        if (const int16_t code = Lookup(kKeypadOperators, key); code != 0) {
            return code;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<int16_t>('A' + (key - Qt::Key_A));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<int16_t>('0' + (key - Qt::Key_0));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return static_cast<int16_t>(112 + (key - Qt::Key_F1));
    }
    return Lookup(kNamedKeys, key);
}

int16_t UsLetterAt(uint32_t xkbKeycode) {
    for (const auto& [first, letters] : kUsLetterRows) {
        if (xkbKeycode >= first && xkbKeycode - first < letters.size()) {
            return static_cast<int16_t>(letters[xkbKeycode - first]);
        }
    }
    return 0;
}

int16_t KeyCode(int key, Qt::KeyboardModifiers modifiers, uint32_t xkbKeycode) {
    const int16_t code = VirtualKeyCode(key, modifiers);
    if (code == 0 && IsNonLatinLetter(key)) {
        return UsLetterAt(xkbKeycode);
    }
    return code;
}

// --- The form's keys ------------------------------------------------------------------------

QtKeys::QtKeys(QtForm& form, QtMenus& menus)
    : form_(form),
      menus_(menus),
      xkbKeycodes_(QGuiApplication::platformName() == "xcb" || NativeWayland()) {
    form_.installEventFilter(this);
    menus_.Bar().installEventFilter(this);
}

void QtKeys::Watch(QWidget& focus) {
    focus.installEventFilter(this);
}

bool QtKeys::Press(QKeyEvent& event) {
    if (MenuKey(event)) {
        event.accept();
        return true;
    }
    const uint32_t xkbKeycode = xkbKeycodes_ ? event.nativeScanCode() : 0;
    int16_t keyCode = KeyCode(event.key(), event.modifiers(), xkbKeycode);
    if (keyCode == 0) {
        return false;
    }
    const Qt::KeyboardModifiers held = event.modifiers();
    const int16_t shift =
        ShiftState(held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier),
                   held.testFlag(Qt::AltModifier));
    form_.Raise([&](FormEvents& events) { events.Form_KeyDown(keyCode, shift); });
    return true;
}

// Keys the menus take as Windows' menus do: while a drop-down is open or the menu bar is
// active, every key is theirs, even one they do not use; F10 makes the menu bar active, and a
// second F10 leaves it; an access key acts with Shift held as it does without it. None of these
// reaches the handlers.
bool QtKeys::MenuKey(const QKeyEvent& event) {
    QMenuBar& bar = menus_.Bar();
    if (QApplication::activePopupWidget() != nullptr || sendingEscape_) {
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool f10 =
        event.key() == Qt::Key_F10 && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    if (bar.activeAction() != nullptr) {
        if (f10) {
            LeaveMenuBar();
            return true;
        }
        // Highlighted without the focus, as after a drop-down is closed: its keys, the access
        // letters among them. A key it had already, or leaves, comes back here and stays.
        if (!bar.hasFocus() && !forwardingToMenu_) {
            forwardingToMenu_ = true;
            QKeyEvent forwarded(event.type(), event.key(), event.modifiers(), event.text());
            QCoreApplication::sendEvent(&bar, &forwarded);
            forwardingToMenu_ = false;
        }
        return true;
    }
    if (f10) {
        OpenMenuBar();
        return true;
    }
    if (modifiers == (Qt::AltModifier | Qt::ShiftModifier)) {
        if (QAction* item = menus_.ItemWithAccessLetter(event.key())) {
            if (item->menu() != nullptr) {
                bar.setActiveAction(item);
            } else {
                item->trigger();
            }
            return true;
        }
    }
    return false;
}

// The menu bar's own way in: Alt pressed and let go alone, which Qt takes as a shortcut first,
// as it does a key the user typed.
void QtKeys::OpenMenuBar() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    sendingAlt_ = true;
    QCoreApplication::sendEvent(&form_, &press);
    QCoreApplication::sendEvent(&form_, &release);
    sendingAlt_ = false;
}

// The menu bar's own way out, Esc: it lets go of the item and gives the keyboard back to
// whatever had it before. Qt leaves the bar active at a second Alt or F10; Windows leaves it, and
// the key after that is the window's again.
void QtKeys::LeaveMenuBar() {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    sendingEscape_ = true;  // should the bar pass it on, it must not reach the form as its Esc
    QCoreApplication::sendEvent(&menus_.Bar(), &escape);
    sendingEscape_ = false;
}

// While a screen reader listens to keys, Qt's accessibility bridge holds each one until the
// reader has seen it, then delivers a copy, which Qt checks for shortcuts again. The menu bar
// took the real Alt on the way in, and its release made the bar active; the copy would count as
// a second Alt and, at its release, make the bar inactive again. So the copy's check never
// reaches the menu bar: an Alt the window system delivers does, and F10's own. The check is
// told apart where it comes first, at the widget with the keyboard: passed on to the form, the
// window system's is no longer marked as its own.
bool QtKeys::HeldAltCopy(const QEvent& event) const {
    if (event.type() != QEvent::ShortcutOverride || event.spontaneous() || sendingAlt_) {
        return false;
    }
    const int key = static_cast<const QKeyEvent&>(event).key();
    return key == Qt::Key_Alt || key == Qt::Key_Meta;
}

// An Alt pressed alone while the menu bar has the keyboard: the window system's check for
// shortcuts goes to the bar, which Qt's own Alt handling, watching the window, never sees. Only
// the window system's: a screen reader's copy comes after the real one, which has left already.
bool QtKeys::AltLeavingMenuBar(const QObject& watched, const QEvent& event) const {
    if (&watched != &menus_.Bar() || event.type() != QEvent::ShortcutOverride ||
        !event.spontaneous() || menus_.Bar().activeAction() == nullptr ||
        QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(event);
    return key.key() == Qt::Key_Alt && (key.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

bool QtKeys::eventFilter(QObject* watched, QEvent* event) {
    const QWidget* focus = form_.focusWidget();
    if (watched == (focus != nullptr ? focus : &form_) && HeldAltCopy(*event)) {
        event->accept();  // not a shortcut: the key itself still comes
        return true;
    }
    if (AltLeavingMenuBar(*watched, *event)) {
        LeaveMenuBar();
        event->accept();  // the key itself comes to the form, whose key it is again
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace orvanel::runtime::qt
