#include "runtime/win32/win32_form.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <map>

#include "runtime/win32/resources/resource.h"

namespace orvanel::runtime::win32 {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 crosses to the W functions as it is");

constexpr double kTwipsPerInch = 1440.0;
constexpr double kPointsPerInch = 72.0;
constexpr wchar_t kFormClass[] = L"OrvanelForm";
constexpr wchar_t kLabelClass[] = L"OrvanelLabel";
constexpr DWORD kFormStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

std::wstring ToWide(std::u16string_view text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

COLORREF ToColorRef(Rgb color) {
    return RGB(color.red, color.green, color.blue);
}

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

// A font of so many points at the DPI, its height rounded to the nearest pixel.
HFONT MakeFont(const std::wstring& family, float points, bool bold, UINT dpi) {
    const int height = static_cast<int>(std::lround(points * dpi / kPointsPerInch));
    return CreateFontW(-std::max(1, height), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, VARIABLE_PITCH | FF_SWISS, family.c_str());
}

// The label class has no CS_DBLCLKS: the second press of a double click is a press like the
// first, so a double click is two clicks and draws twice, as on Linux.
void RegisterClasses(WNDPROC formProc, WNDPROC labelProc) {
    static const bool registered = [&] {
        WNDCLASSEXW form{};
        form.cbSize = sizeof(form);
        form.lpfnWndProc = formProc;
        form.hInstance = Instance();
        form.hIcon = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(IDI_ORVANEL),
                                                   IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                   GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
        form.hIconSm = static_cast<HICON>(LoadImageW(
            Instance(), MAKEINTRESOURCEW(IDI_ORVANEL), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
            GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        form.lpszClassName = kFormClass;
        RegisterClassExW(&form);

        WNDCLASSEXW label{};
        label.cbSize = sizeof(label);
        label.lpfnWndProc = labelProc;
        label.hInstance = Instance();
        label.hCursor = form.hCursor;
        label.lpszClassName = kLabelClass;
        RegisterClassExW(&label);
        return true;
    }();
    (void)registered;
}

template <typename Window>
Window* FromHandle(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window =
            static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        return window;
    }
    return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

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

// --- Win32Label ------------------------------------------------------------------------------

Win32Label::Win32Label(Win32Form& form, const FormDesign& design)
    : form_(form),
      family_(ToWide(design.labelFont.family)),
      bold_(design.labelFont.bold),
      points_(design.labelFont.points),
      widthTwips_(design.labelWidth),
      heightTwips_(design.labelHeight),
      fore_(ToColorRef(design.labelForeColor)),
      back_(ToColorRef(design.labelBackColor)) {}

Win32Label::~Win32Label() {
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    if (buffer_ != nullptr) {
        SelectObject(buffer_, bufferFirstBitmap_);
        DeleteObject(bufferBitmap_);
        DeleteDC(buffer_);
    }
}

void Win32Label::Create(HWND parent) {
    CreateWindowExW(0, kLabelClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, form_.ToPixels(widthTwips_),
                    form_.ToPixels(heightTwips_), parent, nullptr, Instance(), this);
    ApplyFont();
}

void Win32Label::DpiChanged(bool coverClientArea) {
    ApplyFont();
    if (coverClientArea) {
        RECT client;
        GetClientRect(GetParent(hwnd_), &client);
        widthTwips_ = form_.ToTwips(client.right);
        heightTwips_ = form_.ToTwips(client.bottom);
    }
    ApplySize();
}

void Win32Label::SetWidth(int16_t twips) {
    widthTwips_ = twips;
    ApplySize();
}

void Win32Label::SetHeight(int16_t twips) {
    heightTwips_ = twips;
    ApplySize();
}

void Win32Label::ApplySize() {
    SetWindowPos(hwnd_, nullptr, 0, 0, form_.ToPixels(widthTwips_), form_.ToPixels(heightTwips_),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Label::SetFontSize(float points) {
    points_ = points;
    ApplyFont();
}

void Win32Label::ApplyFont() {
    HFONT old = font_;
    font_ = MakeFont(family_, points_, bold_, form_.Dpi());
    InvalidateRect(hwnd_, nullptr, FALSE);
    if (old != nullptr) {
        DeleteObject(old);
    }
}

void Win32Label::SetCaption(std::u16string_view caption) {
    caption_ = caption;
    SetWindowTextW(hwnd_, reinterpret_cast<const wchar_t*>(caption_.c_str()));
    InvalidateRect(hwnd_, nullptr, FALSE);
}

std::u16string Win32Label::Caption() const {
    return caption_;
}

void Win32Label::SetForeColor(Rgb color) {
    fore_ = ToColorRef(color);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void Win32Label::SetBackColor(Rgb color) {
    back_ = ToColorRef(color);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void Win32Label::Refresh() {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

LRESULT CALLBACK Win32Label::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Label* label = FromHandle<Win32Label>(hwnd, message, lParam);
    if (label == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCCREATE) {
        label->hwnd_ = hwnd;
    }
    return label->HandleMessage(message, wParam, lParam);
}

LRESULT Win32Label::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint fills the background itself, with no flicker between
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_LBUTTONDOWN:
            pressed_ = true;
            SetCapture(hwnd_);  // the release comes here even off the label
            return 0;
        case WM_LBUTTONUP: {
            RECT client;
            GetClientRect(hwnd_, &client);
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const bool click = pressed_ && PtInRect(&client, at);
            pressed_ = false;
            if (GetCapture() == hwnd_) {
                ReleaseCapture();
            }
            if (click) {
                form_.Raise([](FormEvents& events) { events.Label1_Click(); });
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            pressed_ = false;
            return 0;
        case WM_NCDESTROY:
            hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// The caption centred line by line from the top, broken at word boundaries, cut off below.
// Drawn off the screen first, so SPIN's thousand repaints never show a half-drawn label.
void Win32Label::Paint() {
    PAINTSTRUCT paint;
    HDC screen = BeginPaint(hwnd_, &paint);
    RECT client{};
    GetClientRect(hwnd_, &client);
    HDC dc = Buffer(screen, {std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom)});

    SetDCBrushColor(dc, back_);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    HGDIOBJ oldFont = SelectObject(dc, font_);
    SetTextColor(dc, fore_);
    SetBkMode(dc, TRANSPARENT);
    RECT text = client;
    DrawTextW(dc, reinterpret_cast<const wchar_t*>(caption_.data()),
              static_cast<int>(caption_.size()), &text,
              DT_CENTER | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);

    SelectObject(dc, oldFont);
    EndPaint(hwnd_, &paint);
}

HDC Win32Label::Buffer(HDC screen, SIZE size) {
    if (buffer_ == nullptr) {
        buffer_ = CreateCompatibleDC(screen);
    }
    if (bufferBitmap_ == nullptr || size.cx != bufferSize_.cx || size.cy != bufferSize_.cy) {
        HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
        HGDIOBJ previous = SelectObject(buffer_, bitmap);
        if (bufferBitmap_ == nullptr) {
            bufferFirstBitmap_ = previous;
        } else {
            DeleteObject(bufferBitmap_);
        }
        bufferBitmap_ = bitmap;
        bufferSize_ = size;
    }
    return buffer_;
}

// --- Win32Form -------------------------------------------------------------------------------

Win32Form::Win32Form(const FormDesign& design)
    : fontFamily_(ToWide(design.font.family)),
      fontPoints_(design.font.points),
      fontBold_(design.font.bold),
      label_(*this, design) {
    RegisterClasses(&Win32Form::WindowProc, &Win32Label::WindowProc);
    background_ = CreateSolidBrush(ToColorRef(design.backColor));
    BuildMenu(design);
    const std::wstring caption = ToWide(design.caption);
    CreateWindowExW(0, kFormClass, caption.c_str(), kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, menu_, Instance(), this);
    if (hwnd_ == nullptr) {
        return;
    }
    dpi_ = std::max(1u, GetDpiForWindow(hwnd_));
    ApplyFont();

    // The inner area as designed, until Load sets the outer size.
    RECT outer{0, 0, ToPixels(design.innerWidth), ToPixels(design.innerHeight)};
    AdjustWindowRectExForDpi(&outer, kFormStyle, TRUE, 0, dpi_);
    widthTwips_ = ToTwips(outer.right - outer.left);
    heightTwips_ = ToTwips(outer.bottom - outer.top);
    ApplySize();

    label_.Create(hwnd_);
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
}

void Win32Form::BuildMenu(const FormDesign& design) {
    menu_ = CreateMenu();
    std::map<int, HMENU> dropDowns;
    for (const MenuItemDesign& item : design.menu) {
        const std::wstring caption = ToWide(item.caption);
        HMENU parent = item.parent == MenuItemDesign::kNoParent ? menu_ : dropDowns.at(item.parent);
        const bool hasChildren =
            std::any_of(design.menu.begin(), design.menu.end(),
                        [&](const auto& other) { return other.parent == item.id; });
        if (hasChildren) {
            HMENU dropDown = CreatePopupMenu();
            dropDowns[item.id] = dropDown;
            AppendMenuW(parent, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(dropDown),
                        caption.c_str());
        } else {
            AppendMenuW(parent, MF_STRING, CommandId(item.id), caption.c_str());
        }
        if (parent != menu_) {
            continue;
        }
        // "&&" is a plain ampersand; "&x" marks x.
        for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] == L'&' && caption[i + 1] != L'&') {
                accessKeys_ += static_cast<wchar_t>(std::towupper(caption[i + 1]));
                break;
            }
            if (caption[i] == L'&') {
                ++i;
            }
        }
    }
}

int Win32Form::ToPixels(double twips) const {
    return std::max(0, static_cast<int>(std::lround(twips * dpi_ / kTwipsPerInch)));
}

float Win32Form::ToTwips(int pixels) const {
    return static_cast<float>(pixels * kTwipsPerInch / dpi_);
}

void Win32Form::ApplySize() {
    SetWindowPos(hwnd_, nullptr, 0, 0, std::max(1, ToPixels(widthTwips_)),
                 std::max(1, ToPixels(heightTwips_)), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::ApplyFont() {
    HFONT old = font_;
    font_ = MakeFont(fontFamily_, fontPoints_, fontBold_, dpi_);
    if (old != nullptr) {
        DeleteObject(old);
    }
}

void Win32Form::LoadAndShow() {
    Raise([](FormEvents& events) { events.Form_Load(); });
    if (HasEnded() || hwnd_ == nullptr) {
        return;
    }
    Centre();
    ShowWindow(hwnd_, SW_SHOWDEFAULT);
    UpdateWindow(hwnd_);
    SetFocus(hwnd_);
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
    const auto start = [](LONG low, LONG high, LONG size) {
        return low + std::max<LONG>(0, (high - low - size) / 2);
    };
    SetWindowPos(hwnd_, nullptr, start(work.left, work.right, outer.right - outer.left),
                 start(work.top, work.bottom, outer.bottom - outer.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Form::SetCaption(std::u16string_view title) {
    SetWindowTextW(hwnd_, ToWide(title).c_str());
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
    RECT outer{};
    GetWindowRect(hwnd_, &outer);
    return ToTwips(outer.right - outer.left);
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

void Win32Form::Beep() {
    MessageBeep(MB_OK);
}

void Win32Form::ShowError(std::u16string_view title, std::u16string_view message) {
    MessageBoxW(hwnd_, ToWide(message).c_str(), ToWide(title).c_str(), MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK Win32Form::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Form* form = FromHandle<Win32Form>(hwnd, message, lParam);
    if (form == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCCREATE) {
        form->hwnd_ = hwnd;
    }
    return form->HandleMessage(message, wParam, lParam);
}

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

LRESULT Win32Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == 0 && lParam == 0 && LOWORD(wParam) >= kFirstCommand) {
                const int id = LOWORD(wParam) - kFirstCommand;
                Raise([id](FormEvents& events) { events.Menu_Click(id); });
                return 0;
            }
            break;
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
            break;
        // The character of an Alt key: the menu takes its own letters; any other would only
        // beep there, since the handler has had the key already.
        case WM_SYSCHAR:
            if (IsMenuAccessChar(wParam) || wParam == L' ') {
                break;
            }
            return 0;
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
        case WM_NCDESTROY:
            hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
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
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, std::max(1, ToPixels(widthTwips_)),
                 std::max(1, ToPixels(heightTwips_)), SWP_NOZORDER | SWP_NOACTIVATE);
    label_.DpiChanged(covered);
}

}  // namespace orvanel::runtime::win32
