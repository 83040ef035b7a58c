#include "runtime/win32/win32_keys.h"

#include <cstdint>

#include "runtime/form_base.h"
#include "runtime/win32/win32_menus.h"

namespace orvanel::runtime::win32 {

namespace {

bool Held(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

}  // namespace

void Win32Keys::KeyDown(WPARAM virtualKey) {
    auto keyCode = static_cast<int16_t>(virtualKey);
    const int16_t shift = ShiftState(Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU));
    form_.Raise([&](FormEvents& events) { events.Form_KeyDown(keyCode, shift); });
}

std::optional<LRESULT> Win32Keys::Message(UINT message, WPARAM wParam) {
    switch (message) {
        // No dialog manager: Tab, Enter and Esc come here like every other key.
        case WM_KEYDOWN:
            KeyDown(wParam);
            return 0;
        // Alt with a key. A menu bar access letter, and Space for the system menu, belong to
        // the menu alone; every other key reaches the handler too. The system's own handling
        // still sees every key, so Alt+F4 closes and a tap of Alt alone opens the menu bar.
        case WM_SYSKEYDOWN:
            if (!menus_.IsAccessKey(wParam) && wParam != VK_SPACE) {
                KeyDown(wParam);
                if (form_.HasEnded()) {
                    return 0;
                }
            }
            return std::nullopt;
        // The character of an Alt key: the menu takes its own letters; any other would only
        // beep there, since the handler has had the key already.
        case WM_SYSCHAR:
            if (menus_.IsAccessChar(wParam) || wParam == L' ') {
                return std::nullopt;
            }
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace orvanel::runtime::win32
