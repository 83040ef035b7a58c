#pragma once

// The window's key messages: which reach Form_KeyDown, and which belong to the menu bar.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

namespace orvanel::runtime {
class FormBase;
}

namespace orvanel::runtime::win32 {

class Win32Menus;

class Win32Keys {
public:
    Win32Keys(FormBase& form, const Win32Menus& menus) : form_(form), menus_(menus) {}

    // The answer to a key message the form takes itself, or none where the system's own
    // handling goes on with it.
    std::optional<LRESULT> Message(UINT message, WPARAM wParam);

private:
    void KeyDown(WPARAM virtualKey);

    FormBase& form_;
    const Win32Menus& menus_;
};

}  // namespace orvanel::runtime::win32
