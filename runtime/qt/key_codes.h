#pragma once

#include <cstdint>

#include <QtCore/qnamespace.h>

namespace orvanel::runtime::qt {

// The Windows virtual-key code of a Qt key, or 0 for a key that has none. Letters give their
// upper-case code whatever the modifiers; keypad keys give the keypad's own codes.
int16_t VirtualKeyCode(int key, Qt::KeyboardModifiers modifiers);

// 1 for Shift, 2 for Ctrl, 4 for Alt, added together.
int16_t ShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace orvanel::runtime::qt
