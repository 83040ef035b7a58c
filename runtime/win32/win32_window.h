#pragma once

// What the form and the label share as Win32 windows: the one window procedure, which finds
// the object behind a handle and hands it the message, and the colours and fonts they are
// drawn in.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "runtime/palette.h"
#include "runtime/win32/win32_handles.h"

namespace orvanel::runtime::win32 {

inline COLORREF ToColorRef(Rgb color) {
    return RGB(color.red, color.green, color.blue);
}

inline HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

// A font of so many points at the DPI, its height rounded to the nearest pixel; empty where the
// system makes none.
unique_hfont MakeFont(const std::wstring& family, float points, bool bold, UINT dpi);

// A window of a class whose window procedure is WindowProc, owned by the object. The object is
// handed to CreateWindowExW and stored at WM_NCCREATE; from then on each message comes to
// HandleMessage, and after WM_NCDESTROY the object has no window. When the object goes first,
// its window goes with it, hearing nothing more of the object.
class Win32Window {
public:
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // The window, as its messages know it until the last: null before it is made and after it
    // has gone.
    HWND Handle() const { return hwnd_; }

protected:
    Win32Window() = default;
    ~Win32Window();

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // A class of windows whose procedure is WindowProc, with the arrow cursor and the icons,
    // which the class keeps for as long as the program runs. Throws Win32Failure.
    static void RegisterWindowClass(const wchar_t* name, unique_hicon icon, unique_hicon smallIcon);
    // CreateWindowExW for this object; the handle is set before the first message is handled.
    // The menu is the window's once this returns. Throws Win32Failure.
    void Create(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                int width, int height, HWND parent, HMENU menu);
    // The window goes now, with its children, while the object still hears their messages: a
    // part that lets go of something as the window goes (WM_DESTROY) does so with the window
    // still there.
    void DestroyNow() { window_.reset(); }
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

private:
    unique_hwnd window_;   // the owner
    HWND hwnd_ = nullptr;  // the same window, still known while the owner destroys it
};

}  // namespace orvanel::runtime::win32
