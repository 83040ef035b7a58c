#pragma once

#include <cstdint>

#include <QtCore/qnamespace.h>

namespace orvanel::runtime::qt {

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

// 1 for Shift, 2 for Ctrl, 4 for Alt, added together.
int16_t ShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace orvanel::runtime::qt
