#include "bench/win32/bare_window.h"

#include <cmath>
#include <string>

#include "passages/passage_table.h"
#include "runtime/text.h"

namespace orvanel::bench {

namespace {

// The program's outer size: 10000 twips wide with the golden ratio, at the window's DPI.
constexpr double kWidthTwips = 10000.0;
constexpr double kGoldenRatio = 1.6180339887498949;
constexpr wchar_t kClass[] = L"OrvanelBareWindow";

// A stock brush belongs to the system, so nobody has to delete it.
HBRUSH Black() {
    return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORSTATIC: {
            auto* const dc = reinterpret_cast<HDC>(wParam);
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(Black());
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The program's menu bar: five items, one with a drop-down of three.
HMENU MenuBar() {
    // The drop-down belongs to the bar once appended, and the bar to the window it is given to, so
    // destroying the window frees both.
    HMENU bar = CreateMenu();
    HMENU display = CreatePopupMenu();
    AppendMenuW(display, MF_STRING, 5, L"Color");
    AppendMenuW(display, MF_STRING, 6, L"BlackWhite");
    AppendMenuW(display, MF_STRING, 7, L"WhiteBlack");
    AppendMenuW(bar, MF_STRING, 1, L"E&xit");
    AppendMenuW(bar, MF_STRING, 2, L"Pre&vious");
    AppendMenuW(bar, MF_STRING, 3, L"&Save");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(display), L"Display");
    AppendMenuW(bar, MF_STRING, 8, L"SPIN");
    return bar;
}

}  // namespace

BareWindow ShowBareWindow(float fontPoints) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    static const ATOM registered = [instance] {
        WNDCLASSEXW form{};
        form.cbSize = sizeof(form);
        form.lpfnWndProc = WindowProc;
        form.hInstance = instance;
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        form.hbrBackground = Black();
        form.lpszClassName = kClass;
        return RegisterClassExW(&form);
    }();
    (void)registered;

    BareWindow window;
    window.frame = CreateWindowExW(0, kClass, L"                             Orvanel",
                                   WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, 100, 100, nullptr, MenuBar(), instance, nullptr);
    const UINT dpi = GetDpiForWindow(window.frame);
    const int width = static_cast<int>(std::lround(kWidthTwips * dpi / 1440.0));
    const int height = static_cast<int>(std::lround(kWidthTwips / kGoldenRatio * dpi / 1440.0));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window.frame, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    SetWindowPos(window.frame, nullptr, (work.left + work.right - width) / 2,
                 (work.top + work.bottom - height) / 2, width, height, SWP_NOZORDER);

    RECT client;
    GetClientRect(window.frame, &client);
    const std::wstring caption = runtime::ToWide(OpeningCaption);
    window.label =
        CreateWindowExW(0, L"STATIC", caption.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 0,
                        client.right, client.bottom, window.frame, nullptr, instance, nullptr);
    const int fontHeight =
        static_cast<int>(std::lround(fontPoints * static_cast<double>(dpi) / 72.0));
    const HFONT font = CreateFontW(
        -fontHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Microsoft Sans Serif");
    SendMessageW(window.label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    ShowWindow(window.frame, SW_SHOWNORMAL);
    UpdateWindow(window.frame);
    return window;
}

}  // namespace orvanel::bench
