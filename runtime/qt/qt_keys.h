#pragma once

// The form's keys: each press translated into a Windows key code for Form_KeyDown, and the
// keys the menus take first, as Windows' menus do.

#include <QtCore/qnamespace.h>
#include <QObject>

#include <cstdint>

class QKeyEvent;

namespace orvanel::runtime::qt {

class QtForm;
class QtMenus;

class QtKeys final : public QObject {
public:
    // Watches the form for the screen reader's held Alt, and the menu bar for the Alt that
    // leaves it. Made after the menu bar, so that its filter runs ahead of the one the menu bar
    // puts on the window.
    QtKeys(QtForm& form, QtMenus& menus);

    // Watches a widget of the form that takes the keyboard, which a key reaches first.
    void Watch(QWidget& focus);

    // A key pressed in the form: the menus' key, or Form_KeyDown. False for a key that is
    // neither, which the form passes on as Qt does.
    bool Press(QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool MenuKey(const QKeyEvent& event);
    void OpenMenuBar();
    void LeaveMenuBar();
    bool HeldAltCopy(const QEvent& event) const;
    bool AltLeavingMenuBar(const QObject& watched, const QEvent& event) const;

    QtForm& form_;
    QtMenus& menus_;
    bool forwardingToMenu_ = false;
    bool sendingAlt_ = false;     // F10's Alt, on its way to the menu bar
    bool sendingEscape_ = false;  // the Esc that leaves the menu bar, on its way to it
    // The platform numbers physical keys as xkb does, the kernel's code plus 8.
    bool xkbKeycodes_ = false;
};

// The Windows virtual-key code of a Qt key, or 0 for a key that has none. Letters give their
// upper-case code whatever the modifiers; keypad keys give the keypad's own codes.
int16_t VirtualKeyCode(int key, Qt::KeyboardModifiers modifiers);

// The key code of a key press: VirtualKeyCode, except that a letter of another script than the
// Latin one (a Russian or Greek layout, say) takes the letter a US layout has at the same physical
// key, as it does on Windows. xkbKeycode is the key's number as X11 and Wayland give it, the
// kernel's code plus 8, or 0 where the platform gives none. Layouts with Latin letters keep
// following the key caps, so the German Z stays where its cap is.
int16_t KeyCode(int key, Qt::KeyboardModifiers modifiers, uint32_t xkbKeycode);

// The upper-case letter at a physical key on a US layout, or 0 for a key that has none there.
int16_t UsLetterAt(uint32_t xkbKeycode);

}  // namespace orvanel::runtime::qt
