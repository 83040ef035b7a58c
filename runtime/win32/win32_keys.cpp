#include <cwctype>
#include <optional>

#include "runtime/win32/win32_form.h"

namespace orvanel::runtime::win32 {

namespace {

int16_t ShiftState() {
    int16_t shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) {
        shift |= 1;
    }
    if (GetKeyState(VK_CONTROL) < 0) {
        shift |= 2;
    }
    if (GetKeyState(VK_MENU) < 0) {
        shift |= 4;
    }
    return shift;
}

}  // namespace

// A letter key's virtual-key code is its capital; the codes above 'Z' are other keys (F4 is
// 's'), so only the letters' own range is looked up.
bool Win32Form::IsMenuAccessKey(WPARAM virtualKey) const {
    return virtualKey >= 'A' && virtualKey <= 'Z' &&
           accessKeys_.find(static_cast<wchar_t>(virtualKey)) != std::wstring::npos;
}

bool Win32Form::IsMenuAccessChar(WPARAM character) const {
    return character <= 0xFFFF &&
           accessKeys_.find(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(character)))) !=
               std::wstring::npos;
}

void Win32Form::KeyDown(WPARAM virtualKey) {
    int16_t keyCode = static_cast<int16_t>(virtualKey);
    const int16_t shift = ShiftState();
    Raise([&](FormEvents& events) { events.Form_KeyDown(keyCode, shift); });
}

std::optional<LRESULT> Win32Form::KeyMessage(UINT message, WPARAM wParam) {
    switch (message) {
        // No dialog manager: Tab, Enter and Esc come here like every other key.
        case WM_KEYDOWN:
            KeyDown(wParam);
            return 0;
        // Alt with a key. A menu bar access letter, and Space for the system menu, belong to
        // the menu alone; every other key reaches the handler too. The system's own handling
        // still sees every key, so Alt+F4 closes and a tap of Alt alone opens the menu bar.
        case WM_SYSKEYDOWN:
            if (!IsMenuAccessKey(wParam) && wParam != VK_SPACE) {
                KeyDown(wParam);
                if (HasEnded()) {
                    return 0;
                }
            }
            return std::nullopt;
        // The character of an Alt key: the menu takes its own letters; any other would only
        // beep there, since the handler has had the key already.
        case WM_SYSCHAR:
            if (IsMenuAccessChar(wParam) || wParam == L' ') {
                return std::nullopt;
            }
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace orvanel::runtime::win32
