#include "runtime/win32/win32_window.h"

#include "runtime/geometry.h"
#include "runtime/win32/win32_failure.h"

namespace orvanel::runtime::win32 {

unique_hfont MakeFont(const std::wstring& family, float points, bool bold, UINT dpi) {
    return unique_hfont(CreateFontW(-PointsToPixels(points, dpi), 0, 0, 0,
                                    bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, family.c_str()));
}

Win32Window::~Win32Window() {
    // The object is going: what its window hears as it goes is the system's alone.
    if (hwnd_ != nullptr) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    }
}

LRESULT CALLBACK Win32Window::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Window* window = nullptr;
    if (message == WM_NCCREATE) {
        window =
            static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        window->window_.reset(hwnd);
        window->hwnd_ = hwnd;
    } else {
        window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (window == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    const LRESULT result = window->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Its last message: the window is gone, and the object may outlive it.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        static_cast<void>(window->window_.release());
        window->hwnd_ = nullptr;
    }
    return result;
}

void Win32Window::RegisterWindowClass(const wchar_t* name, unique_hicon icon,
                                      unique_hicon smallIcon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32Window::WindowProc;
    windowClass.hInstance = Instance();
    windowClass.hIcon = icon.get();
    windowClass.hIconSm = smallIcon.get();
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = name;
    ThrowLastErrorIfNull(RegisterClassExW(&windowClass), "RegisterClassExW");
    // The class shows them until the program ends.
    static_cast<void>(icon.release());
    static_cast<void>(smallIcon.release());
}

void Win32Window::Create(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu) {
    // The base's own pointer: the procedure reads it back as one, whatever derives from it.
    ThrowLastErrorIfNull(CreateWindowExW(0, className, title, style, x, y, width, height, parent,
                                         menu, Instance(), static_cast<Win32Window*>(this)),
                         "CreateWindowExW");
}

}  // namespace orvanel::runtime::win32
