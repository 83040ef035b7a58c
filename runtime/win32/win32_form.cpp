#include "runtime/win32/win32_form.h"

#include <algorithm>
#include <utility>

#include <imm.h>

#include "runtime/geometry.h"
#include "runtime/text.h"
#include "runtime/win32/resources/resource.h"
#include "runtime/win32/win32_failure.h"

namespace orvanel::runtime::win32 {

namespace {

constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Posted once the window is shown, where the passage has no focus to be read by: the window's
// own activation, which a screen reader reads first, comes before it.
constexpr UINT kHeldNewsMessage = WM_APP + 1;

// The program's icon at the size the system asks for at this DPI; empty where it cannot be had.
unique_hicon ProgramIcon(int widthMetric, int heightMetric, UINT dpi) {
    return unique_hicon(
        static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDI_ORVANEL), IMAGE_ICON,
                                      GetSystemMetricsForDpi(widthMetric, dpi),
                                      GetSystemMetricsForDpi(heightMetric, dpi), LR_DEFAULTCOLOR)));
}

unique_hicon CheckedProgramIcon(int widthMetric, int heightMetric, UINT dpi) {
    return ThrowLastErrorIfNull(ProgramIcon(widthMetric, heightMetric, dpi), "LoadImageW");
}

}  // namespace

Win32Form::Win32Form(const FormDesign& design)
    : fontFamily_(ToWide(design.font.family)),
      fontPoints_(design.font.points),
      fontBold_(design.font.bold),
      menus_(design),
      keys_(*this, menus_),
      size_(*this),
      background_(ThrowLastErrorIfNull(
          unique_hbrush(CreateSolidBrush(ToColorRef(design.backColor))), "CreateSolidBrush")),
      label_(*this, design) {
    [[maybe_unused]] static const bool registered =
        (RegisterWindowClass(kFormClass,
                             CheckedProgramIcon(SM_CXICON, SM_CYICON, GetDpiForSystem()),
                             CheckedProgramIcon(SM_CXSMICON, SM_CYSMICON, GetDpiForSystem())),
         true);
    const std::wstring caption = ToWide(design.caption);
    Create(kFormClass, caption.c_str(), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
           CW_USEDEFAULT, nullptr, menus_.Bar());
    menus_.GivenToWindow();
    try {
        MakeParts(design);
    } catch (...) {
        // The window goes at once, while every part it may still tell of its going is here.
        DestroyNow();
        throw;
    }
}

// The window goes first, the label and the menu with it; what it uses goes after it.
Win32Form::~Win32Form() {
    DestroyNow();
}

void Win32Form::MakeParts(const FormDesign& design) {
    dpi_ = std::max(1u, GetDpiForWindow(Handle()));
    font_ =
        ThrowLastErrorIfNull(MakeFont(fontFamily_, fontPoints_, fontBold_, dpi_), "CreateFontW");
    SetIcons(CheckedProgramIcon(SM_CXICON, SM_CYICON, dpi_),
             CheckedProgramIcon(SM_CXSMICON, SM_CYSMICON, dpi_));

    // The inner area as designed, until Load sets the outer size.
    RECT outer{0, 0, ToPixels(design.innerWidth), ToPixels(design.innerHeight)};
    ThrowLastErrorIfNull(AdjustWindowRectExForDpi(&outer, kFormStyle, TRUE, 0, dpi_),
                         "AdjustWindowRectExForDpi");
    size_.Set(ToTwips(outer.right - outer.left), ToTwips(outer.bottom - outer.top));

    label_.Create(Handle());
    // The window takes no text, only keys: with a Chinese, Japanese or Korean input method on,
    // every key would come as VK_PROCESSKEY and none of the commands would work. Without an
    // input context the input method stays out of all its windows (ImmAssociateContextEx).
    // Where the system has no input methods this does nothing, and the window works as well.
    ImmAssociateContextEx(Handle(), nullptr, 0);
    ImmAssociateContextEx(Handle(), nullptr, IACE_CHILDREN);
}

int Win32Form::ToPixels(double twips) const {
    return TwipsToPixels(twips, dpi_);
}

float Win32Form::ToTwips(int pixels) const {
    return PixelsToTwips(pixels, dpi_);
}

// The class's icons are for the system's DPI; the title bar and Alt+Tab of a window on a screen
// of another DPI want them at that screen's size. The ones before go once the window has these.
void Win32Form::SetIcons(unique_hicon big, unique_hicon little) {
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little.get()));
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(little);
}

// Centred on the work area of the screen the window opens on; a window larger than that starts
// at its top left corner, so that the title bar stays on the screen. The visible frame is what
// is centred, the invisible borders around it left out.
void Win32Form::Centre() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        return;
    }
    const RECT& work = monitor.rcWork;
    RECT outer{};
    GetWindowRect(Handle(), &outer);
    const RECT visible = size_.VisibleFrame();
    const int x = CentredStart(visible.right - visible.left, work.left, work.right - work.left);
    const int y = CentredStart(visible.bottom - visible.top, work.top, work.bottom - work.top);
    SetWindowPos(Handle(), nullptr, x - (visible.left - outer.left), y - (visible.top - outer.top),
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::Show() {
    // Windows may take the first show from the start-up information whatever is passed here
    // (ShowWindow's documentation); a maximise it asks for is undone in WM_SIZE.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    const SIZE hidden = size_.InvisibleBorders();
    ShowWindow(Handle(), StartupShow(startup));
    // DWM may know the invisible borders only once the frame is on the screen.
    if (const SIZE shown = size_.InvisibleBorders();
        shown.cx != hidden.cx || shown.cy != hidden.cy) {
        size_.Apply();
        Centre();
    }
    UpdateWindow(Handle());
    SetFocus(label_.Handle());
    // In the foreground, the label's focus has a screen reader read the passage after the
    // window's name; the same passage as news would be read twice. A window kept behind
    // another has no focus a reader follows, and tells it.
    if (GetForegroundWindow() != Handle() || GetFocus() != label_.Handle()) {
        PostMessageW(Handle(), kHeldNewsMessage, 0, 0);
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

void Win32Form::SetCaption(std::u16string_view title) {
    SetWindowTextW(Handle(), ToWide(title).c_str());
    NoteTitle(title);
}

void Win32Form::SetWidth(float twips) {
    size_.SetWidth(twips);
}

void Win32Form::SetHeight(float twips) {
    size_.SetHeight(twips);
}

float Win32Form::Width() const {
    const RECT visible = size_.VisibleFrame();
    return ToTwips(visible.right - visible.left);
}

float Win32Form::ScaleWidth() const {
    RECT client{};
    GetClientRect(Handle(), &client);
    return ToTwips(client.right);
}

float Win32Form::ScaleHeight() const {
    RECT client{};
    GetClientRect(Handle(), &client);
    return ToTwips(client.bottom);
}

// The window goes at once; the message loop ends when the handler that called this returns.
void Win32Form::LeaveEventLoop() {
    ShowWindow(Handle(), SW_HIDE);
    PostQuitMessage(0);
}

void Win32Form::Tell(std::u16string_view news) {
    label_.Accessibility().Tell(ToWide(news));
}

void Win32Form::Beep() {
    MessageBeep(MB_OK);
}

void Win32Form::ShowError(std::u16string_view title, std::u16string_view message) {
    MessageBoxW(Handle(), ToWide(message).c_str(), ToWide(title).c_str(), MB_OK | MB_ICONERROR);
}

LRESULT Win32Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kHeldNewsMessage:
            TellHeldNews();
            return 0;
        case WM_COMMAND:
            if (const auto command = Win32Menus::CommandOf(wParam, lParam)) {
                Raise([id = *command](FormEvents& events) { events.Menu_Click(id); });
                return 0;
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_SYSCHAR:
            if (const auto handled = keys_.Message(message, wParam)) {
                return *handled;
            }
            break;
        case WM_SYSCOMMAND:
        case WM_GETMINMAXINFO:
        case WM_SIZE:
            if (const auto handled = size_.Message(message, wParam, lParam)) {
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
            GetClientRect(Handle(), &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, background_.get());
            return 1;
        }
        // The label is the window's one control: an activation hands it the focus at once, as
        // a dialog box does, rather than through the window, whose own focus a screen reader
        // would read first.
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) {  // not minimised
                SetFocus(label_.Handle());
                return 0;
            }
            break;
        case WM_SETFOCUS:
            SetFocus(label_.Handle());
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Handle(), message, wParam, lParam);
}

// On a screen of another DPI the window keeps its size in twips and the fonts their size in
// points. The label keeps covering the client area, whose size in twips may differ by a pixel's
// rounding. A font or an icon the system will not make at the new DPI stays as it was.
void Win32Form::DpiChanged(UINT dpi, const RECT& suggested) {
    RECT client{};
    GetClientRect(Handle(), &client);
    RECT labelRect;
    GetWindowRect(label_.Handle(), &labelRect);
    const bool covered = labelRect.right - labelRect.left == client.right &&
                         labelRect.bottom - labelRect.top == client.bottom;

    dpi_ = std::max(1u, dpi);
    if (unique_hfont font = MakeFont(fontFamily_, fontPoints_, fontBold_, dpi_)) {
        font_ = std::move(font);
    }
    unique_hicon big = ProgramIcon(SM_CXICON, SM_CYICON, dpi_);
    unique_hicon little = ProgramIcon(SM_CXSMICON, SM_CYSMICON, dpi_);
    if (big && little) {
        SetIcons(std::move(big), std::move(little));
    }
    const SIZE size = size_.WindowSize();
    SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    label_.DpiChanged(covered);
}

}  // namespace orvanel::runtime::win32
