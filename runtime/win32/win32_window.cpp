/*
 * Ties a Win32 window to the C++ object that handles its messages. Create passes the object as the
 * creation parameter; WindowProc stores it in the window's user data and reads it back for later
 * messages. A class must go through RegisterWindowClass before Create names it, for that is what
 * makes WindowProc its procedure.
 */
#include "runtime/win32/win32_window.h"

#include <algorithm>
#include <cmath>

namespace orvanel::runtime::win32 {

namespace {

constexpr double kPointsPerInch = 72.0;

}  // namespace

HFONT MakeFont(const std::wstring& family, float points, bool bold, UINT dpi) {
    // A point is 1/72 inch: 26 points at 96 DPI are 26 * 96 / 72 = 34.67, so 35 pixels.
    const int height = static_cast<int>(std::lround(points * dpi / kPointsPerInch));
    // A negative height asks for the height of the characters rather than of the cell. A height of
    // 0 would let GDI choose a default size, so a tiny font still asks for one pixel.
    return CreateFontW(-std::max(1, height), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, family.c_str());
}

LRESULT CALLBACK Win32Window::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Window* window = nullptr;
    if (message == WM_NCCREATE) {
        window =
            static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    } else {
        window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // A top-level window gets WM_GETMINMAXINFO before WM_NCCREATE, when no object is stored yet.
    if (window == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCCREATE) {
        window->hwnd_ = hwnd;
    }
    const LRESULT result = window->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        window->hwnd_ = nullptr;  // its last message: the object may outlive its window
    }
    return result;
}

void Win32Window::RegisterWindowClass(const wchar_t* name, HICON icon, HICON smallIcon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32Window::WindowProc;
    windowClass.hInstance = Instance();
    windowClass.hIcon = icon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

void Win32Window::Create(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu) {
    // The base's own pointer: the procedure reads it back as one, whatever derives from it.
    CreateWindowExW(0, className, title, style, x, y, width, height, parent, menu, Instance(),
                    static_cast<Win32Window*>(this));
}

}  // namespace orvanel::runtime::win32
