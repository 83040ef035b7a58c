#include "runtime/win32/win32_form.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <dwmapi.h>
#include <imm.h>

#include "runtime/win32/resources/resource.h"

namespace orvanel::runtime::win32 {

namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr wchar_t kFormClass[] = L"OrvanelForm";
constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The program's icon at the size the system asks for at this DPI.
HICON ProgramIcon(int widthMetric, int heightMetric, UINT dpi) {
    return static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDI_ORVANEL), IMAGE_ICON,
                                         GetSystemMetricsForDpi(widthMetric, dpi),
                                         GetSystemMetricsForDpi(heightMetric, dpi),
                                         LR_DEFAULTCOLOR));
}

}  // namespace

Win32Form::Win32Form(const FormDesign& design)
    : fontFamily_(ToWide(design.font.family)),
      fontPoints_(design.font.points),
      fontBold_(design.font.bold),
      label_(*this, design) {
    [[maybe_unused]] static const bool registered =
        (RegisterWindowClass(kFormClass, ProgramIcon(SM_CXICON, SM_CYICON, GetDpiForSystem()),
                             ProgramIcon(SM_CXSMICON, SM_CYSMICON, GetDpiForSystem())),
         true);
    background_ = CreateSolidBrush(ToColorRef(design.backColor));
    BuildMenu(design);
    const std::wstring caption = ToWide(design.caption);
    Create(kFormClass, caption.c_str(), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
           CW_USEDEFAULT, nullptr, menu_);
    if (hwnd_ == nullptr) {
        return;
    }
    dpi_ = std::max(1u, GetDpiForWindow(hwnd_));
    ApplyFont();
    ApplyIcons();

    // The inner area as designed, until Load sets the outer size.
    RECT outer{0, 0, ToPixels(design.innerWidth), ToPixels(design.innerHeight)};
    AdjustWindowRectExForDpi(&outer, kFormStyle, TRUE, 0, dpi_);
    widthTwips_ = ToTwips(outer.right - outer.left);
    heightTwips_ = ToTwips(outer.bottom - outer.top);
    ApplySize();

    label_.Create(hwnd_);
    news_.Create(hwnd_);
    // The window takes no text, only keys: with a Chinese, Japanese or Korean input method on,
    // every key would come as VK_PROCESSKEY and none of the commands would work. Without an
    // input context the input method stays out of all its windows (ImmAssociateContextEx).
    ImmAssociateContextEx(hwnd_, nullptr, 0);
    ImmAssociateContextEx(hwnd_, nullptr, IACE_CHILDREN);
}

Win32Form::~Win32Form() {
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);  // the label and the menu with it
    } else if (menu_ != nullptr) {
        DestroyMenu(menu_);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    if (background_ != nullptr) {
        DeleteObject(background_);
    }
    for (HICON icon : {bigIcon_, smallIcon_}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
}

int Win32Form::ToPixels(double twips) const {
    return std::max(0, static_cast<int>(std::lround(twips * dpi_ / kTwipsPerInch)));
}

float Win32Form::ToTwips(int pixels) const {
    return static_cast<float>(pixels * kTwipsPerInch / dpi_);
}

// The frame as the user sees it. On Windows 10 and 11 a frame has invisible borders around it,
// which GetWindowRect includes; DWM's extended frame bounds leave them out, in physical pixels
// like the window's own as the process is per-monitor aware (GetWindowRect,
// DWMWA_EXTENDED_FRAME_BOUNDS). Where DWM gives none, as under Wine, the two are the same.
RECT Win32Form::VisibleFrame() const {
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    RECT visible{};
    if (SUCCEEDED(
            DwmGetWindowAttribute(hwnd_, DWMWA_EXTENDED_FRAME_BOUNDS, &visible, sizeof visible)) &&
        visible.right > visible.left && visible.bottom > visible.top) {
        return visible;
    }
    return outer;
}

// What the invisible borders add to the visible frame.
SIZE Win32Form::InvisibleBorders() const {
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    const RECT visible = VisibleFrame();
    return {std::max<LONG>(0, (outer.right - outer.left) - (visible.right - visible.left)),
            std::max<LONG>(0, (outer.bottom - outer.top) - (visible.bottom - visible.top))};
}

// The outer size in twips is the visible frame's.
SIZE Win32Form::WindowSize() const {
    const SIZE borders = InvisibleBorders();
    return {std::max(1, ToPixels(widthTwips_)) + borders.cx,
            std::max(1, ToPixels(heightTwips_)) + borders.cy};
}

void Win32Form::ApplySize() {
    const SIZE size = WindowSize();
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::ApplyFont() {
    HFONT old = font_;
    font_ = MakeFont(fontFamily_, fontPoints_, fontBold_, dpi_);
    if (old != nullptr) {
        DeleteObject(old);
    }
}

// The class's icons are for the system's DPI; the title bar and Alt+Tab of a window on a screen
// of another DPI want them at that screen's size.
void Win32Form::ApplyIcons() {
    HICON big = ProgramIcon(SM_CXICON, SM_CYICON, dpi_);
    HICON small = ProgramIcon(SM_CXSMICON, SM_CYSMICON, dpi_);
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    for (HICON old : {bigIcon_, smallIcon_}) {
        if (old != nullptr) {
            DestroyIcon(old);
        }
    }
    bigIcon_ = big;
    smallIcon_ = small;
}

void Win32Form::LoadAndShow() {
    Raise([](FormEvents& events) { events.Form_Load(); });
    if (HasEnded() || hwnd_ == nullptr) {
        return;
    }
    Centre();
    // Windows may take the first show from the start-up information whatever is passed here
    // (ShowWindow's documentation); a maximise it asks for is undone in WM_SIZE.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const SIZE hidden = InvisibleBorders();
    shown_ = true;
    ShowWindow(hwnd_, StartupShow(startup));
    // DWM may know the invisible borders only once the frame is on the screen.
    if (const SIZE shown = InvisibleBorders(); shown.cx != hidden.cx || shown.cy != hidden.cy) {
        ApplySize();
        Centre();
    }
    UpdateWindow(hwnd_);
    SetFocus(hwnd_);
    if (openingNews_) {
        // After the window's own activation, which a screen reader reads first.
        PostMessageW(hwnd_, kOpeningNewsMessage, 0, 0);
    }
}

// The start-up show state: "start /max" and a shortcut set to run maximised show the window at
// its one size; minimised stays minimised.
int Win32Form::StartupShow(const STARTUPINFOW& startup) {
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_SHOWMAXIMIZED) {
        return SW_SHOWNORMAL;
    }
    return SW_SHOWDEFAULT;
}

// Centred on the work area of the screen the window opens on; a window larger than that starts
// at its top left corner, so that the title bar stays on the screen.
void Win32Form::Centre() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        return;
    }
    const RECT& work = monitor.rcWork;
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    const RECT visible = VisibleFrame();
    const auto start = [](LONG low, LONG high, LONG size) {
        return low + std::max<LONG>(0, (high - low - size) / 2);
    };
    SetWindowPos(
        hwnd_, nullptr,
        start(work.left, work.right, visible.right - visible.left) - (visible.left - outer.left),
        start(work.top, work.bottom, visible.bottom - visible.top) - (visible.top - outer.top), 0,
        0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::SetCaption(std::u16string_view title) {
    SetWindowTextW(hwnd_, ToWide(title).c_str());
    NoteTitle(title);
}

void Win32Form::SetWidth(float twips) {
    widthTwips_ = twips;
    ApplySize();
}

void Win32Form::SetHeight(float twips) {
    heightTwips_ = twips;
    ApplySize();
}

float Win32Form::Width() const {
    const RECT visible = VisibleFrame();
    return ToTwips(visible.right - visible.left);
}

float Win32Form::ScaleWidth() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    return ToTwips(client.right);
}

float Win32Form::ScaleHeight() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    return ToTwips(client.bottom);
}

// The window goes at once; the message loop ends when the handler that called this returns.
void Win32Form::LeaveEventLoop() {
    if (hwnd_ != nullptr) {
        ShowWindow(hwnd_, SW_HIDE);
    }
    PostQuitMessage(0);
}

void Win32Form::Announce(std::u16string_view news) {
    if (!shown_) {
        openingNews_ = std::u16string(news);  // the opening passage, read as the window shows
        return;
    }
    news_.Tell(ToWide(news));
}

void Win32Form::Beep() {
    MessageBeep(MB_OK);
}

void Win32Form::ShowError(std::u16string_view title, std::u16string_view message) {
    MessageBoxW(hwnd_, ToWide(message).c_str(), ToWide(title).c_str(), MB_OK | MB_ICONERROR);
}

LRESULT Win32Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kOpeningNewsMessage:
            if (openingNews_) {
                Announce(*std::exchange(openingNews_, std::nullopt));
            }
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == 0 && lParam == 0 && LOWORD(wParam) >= kFirstCommand) {
                const int id = LOWORD(wParam) - kFirstCommand;
                Raise([id](FormEvents& events) { events.Menu_Click(id); });
                return 0;
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            if (const auto handled = KeyMessage(message, wParam)) {
                return *handled;
            }
            break;
        case WM_SYSCOMMAND:
        case WM_GETMINMAXINFO:
        case WM_SIZE:
            if (const auto handled = SizeMessage(message, wParam, lParam)) {
                return *handled;
            }
            break;
        case WM_CLOSE:
            Unload();  // the close box, the system menu and Alt+F4 all come here
            return 0;
        case WM_DPICHANGED:
            DpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(hwnd_, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, background_);
            return 1;
        }
        case WM_DESTROY:
            news_.Release();  // while the news window is still there
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// The window has one size. Leaving out the maximise box only greys it: another program's
// SC_MAXIMIZE or ShowWindow(SW_SHOWMAXIMIZED), and the start-up show state, would still zoom the
// window. The command is refused, a zoom that comes anyway keeps the size and place and is
// turned back into the normal state.
std::optional<LRESULT> Win32Form::SizeMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MAXIMIZE) {
                return 0;
            }
            break;
        case WM_GETMINMAXINFO:
            if (widthTwips_ > 0 && heightTwips_ > 0) {
                HoldSize(*reinterpret_cast<MINMAXINFO*>(lParam));
                return 0;
            }
            break;
        case WM_SIZE:
            if (wParam == SIZE_MAXIMIZED) {
                ShowWindow(hwnd_, SW_RESTORE);
                return 0;
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Within the system's own largest size, which it fills in before asking: a window wider than
// the screen is held at the screen's width, as Windows caps it.
void Win32Form::HoldSize(MINMAXINFO& limits) const {
    const SIZE wanted = WindowSize();
    const POINT size{std::min(wanted.cx, limits.ptMaxTrackSize.x),
                     std::min(wanted.cy, limits.ptMaxTrackSize.y)};
    limits.ptMaxSize = size;
    limits.ptMinTrackSize = size;
    limits.ptMaxTrackSize = size;
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    limits.ptMaxPosition = {outer.left, outer.top};
}

// On a screen of another DPI the window keeps its size in twips and the fonts their size in
// points. The label keeps covering the client area, whose size in twips may differ by a pixel's
// rounding.
void Win32Form::DpiChanged(UINT dpi, const RECT& suggested) {
    RECT client{};
    GetClientRect(hwnd_, &client);
    RECT labelRect;
    GetWindowRect(label_.Handle(), &labelRect);
    const bool covered = labelRect.right - labelRect.left == client.right &&
                         labelRect.bottom - labelRect.top == client.bottom;

    dpi_ = std::max(1u, dpi);
    ApplyFont();
    ApplyIcons();
    const SIZE size = WindowSize();
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    label_.DpiChanged(covered);
}

}  // namespace orvanel::runtime::win32
