#pragma once

// What the form and the label share as Win32 windows: the one window procedure, which finds
// the object behind a handle and hands it the message, and the conversions to the W functions'
// text, colours and fonts.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "runtime/palette.h"

namespace orvanel::runtime::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 crosses to the W functions as it is");

inline std::wstring ToWide(std::u16string_view text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

inline COLORREF ToColorRef(Rgb color) {
    return RGB(color.red, color.green, color.blue);
}

inline HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

// A font of so many points at the DPI, its height rounded to the nearest pixel.
HFONT MakeFont(const std::wstring& family, float points, bool bold, UINT dpi);

// A window of a class whose window procedure is WindowProc. The object is handed to
// CreateWindowExW and stored at WM_NCCREATE; from then on each message comes to HandleMessage,
// and after WM_NCDESTROY the object has no window.
class Win32Window {
public:
    HWND Handle() const { return hwnd_; }

protected:
    Win32Window() = default;
    ~Win32Window() = default;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // A class of windows whose procedure is WindowProc, with the arrow cursor and the icons.
    static void RegisterWindowClass(const wchar_t* name, HICON icon, HICON smallIcon);
    // CreateWindowExW for this object; `hwnd_` is set before the first message is handled.
    void Create(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                int width, int height, HWND parent, HMENU menu);
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    HWND hwnd_ = nullptr;
};

}  // namespace orvanel::runtime::win32
