// The window as it opens: its frame, sizes in twips, label, fonts and menus; a click drawing;
// a move to a screen of another DPI.

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/runtime/win32/program.h"

// After windows.h, which program.h brings.
#include <imm.h>

namespace orvanel::win32_tests {
namespace {

constexpr double kGoldenRatio = 1.6180339887498949;

class WindowTest : public testing::Test {
protected:
    std::unique_ptr<Program> program_ = std::make_unique<Program>();
    Win32Form& window() { return program_->window(); }
    // Twips of one pixel at the window's DPI: the rounding every size may carry.
    double pixel() { return 1440.0 / window().Dpi(); }
};

RECT WindowRect(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return rect;
}

TEST_F(WindowTest, IsAFixedGoldenRectangleInItsOuterSize) {
    const HWND hwnd = program_->hwnd();
    ASSERT_TRUE(IsWindowVisible(hwnd));
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);

    // The outer size is the whole window rectangle: 10000 twips wide, and high by the golden
    // ratio of the width as applied.
    const RECT outer = WindowRect(hwnd);
    const double width = window().Width();
    EXPECT_EQ(outer.right - outer.left, window().ToPixels(10000));
    EXPECT_NEAR(width, 10000, pixel() / 2);
    EXPECT_EQ(outer.bottom - outer.top, window().ToPixels(width / kGoldenRatio));

    // The inner size is the client rectangle, below the title bar and the menu bar.
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_FLOAT_EQ(window().ScaleWidth(),
                    static_cast<float>(client.right * 1440.0 / window().Dpi()));
    EXPECT_FLOAT_EQ(window().ScaleHeight(),
                    static_cast<float>(client.bottom * 1440.0 / window().Dpi()));
    POINT clientOrigin{0, 0};
    ClientToScreen(hwnd, &clientOrigin);
    const LONG menuBar = GetSystemMetricsForDpi(SM_CYMENU, window().Dpi());
    EXPECT_GE(clientOrigin.y - outer.top,
              GetSystemMetricsForDpi(SM_CYCAPTION, window().Dpi()) + menuBar);
    EXPECT_LT(client.right, outer.right - outer.left);
}

TEST_F(WindowTest, IsCentredOnTheWorkArea) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(
        GetMonitorInfoW(MonitorFromWindow(program_->hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT outer = WindowRect(program_->hwnd());
    const RECT& work = monitor.rcWork;
    EXPECT_LE(std::abs((outer.left - work.left) - (work.right - outer.right)), 1);
    EXPECT_LE(std::abs((outer.top - work.top) - (work.bottom - outer.bottom)), 1);
}

TEST_F(WindowTest, LabelCoversTheClientAreaAndShowsTheOpeningCaption) {
    const HWND label = program_->label();
    EXPECT_EQ(GetParent(label), program_->hwnd());
    RECT client;
    GetClientRect(program_->hwnd(), &client);
    RECT rect = WindowRect(label);
    MapWindowPoints(HWND_DESKTOP, program_->hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, client.right);
    EXPECT_EQ(rect.bottom, client.bottom);

    // What a screen reader reads is the caption itself.
    EXPECT_EQ(program_->caption(),
              u"Psalms 119:162 ->  I rejoice at thy word, as one that findeth great spoil.");
    EXPECT_EQ(window().Label1().Caption(), program_->caption());
    EXPECT_EQ(program_->title(), kOpeningTitle);
    EXPECT_TRUE(program_->state().CurrentCaption.empty());
    EXPECT_TRUE(program_->state().PreviousCaption.empty());
    EXPECT_EQ(window().Label1().ForeColor(), RGB(255, 255, 255));
    EXPECT_EQ(window().Label1().BackColor(), RGB(0, 0, 0));
    // The label has the focus, where a screen reader finds the passage; keys reach the window
    // through it (keyboard_test.cpp).
    EXPECT_EQ(GetFocus(), label);
}

TEST_F(WindowTest, FontsHaveTheirSizeInPointsAtTheWindowsDpi) {
    const LOGFONTW label = FontOf(window().Label1().Font());
    EXPECT_EQ(std::wstring(label.lfFaceName), L"Microsoft Sans Serif");
    EXPECT_EQ(label.lfWeight, FW_BOLD);
    EXPECT_EQ(label.lfHeight, -FontPixels(26, window().Dpi()));  // 35 pixels at 96 dpi

    const LOGFONTW form = FontOf(window().Font());
    EXPECT_EQ(std::wstring(form.lfFaceName), L"Arial");
    EXPECT_EQ(form.lfWeight, FW_BOLD);
    EXPECT_EQ(form.lfHeight, -FontPixels(12, window().Dpi()));
}

TEST_F(WindowTest, LabelIsPaintedInItsColours) {
    program_->Command(Form1::mnuBW);
    UpdateWindow(program_->label());
    const RECT client = program_->labelClient();
    const runtime::win32::unique_hdc_window dc(program_->label());
    // The bottom corner lies below the caption's two lines: background only.
    EXPECT_EQ(GetPixel(dc.get(), 1, client.bottom - 2), RGB(255, 255, 255));
}

// Each change after a paint is painted again, whether the paint before came through WM_PAINT
// or at once from SPIN; and after SPIN the last draw waits for its paint.
TEST_F(WindowTest, EveryChangeAfterAPaintIsPaintedAgain) {
    const RECT client = program_->labelClient();
    const auto corner = [&] {
        const runtime::win32::unique_hdc_window dc(program_->label());
        return GetPixel(dc.get(), 0, client.bottom - 1);
    };
    const auto waits = [&] { return GetUpdateRect(program_->label(), nullptr, FALSE) != FALSE; };
    struct Step {
        int command;
        COLORREF back;
    };
    for (const Step step :
         {Step{Form1::mnuBW, RGB(255, 255, 255)}, Step{Form1::mnuWB, RGB(0, 0, 0)},
          Step{Form1::mnuBW, RGB(255, 255, 255)}, Step{Form1::mnuSpin, RGB(255, 255, 255)},
          Step{Form1::mnuWB, RGB(0, 0, 0)}, Step{Form1::mnuSpin, RGB(0, 0, 0)},
          Step{Form1::mnuBW, RGB(255, 255, 255)}}) {
        SCOPED_TRACE(step.command);
        program_->Command(step.command);
        EXPECT_TRUE(waits());
        Pump();
        EXPECT_FALSE(waits());
        EXPECT_EQ(corner(), step.back);
    }
}

TEST_F(WindowTest, MenuBarHoldsTheCommandsWithTheirAccessKeys) {
    const HMENU bar = GetMenu(program_->hwnd());
    ASSERT_EQ(bar, window().Menu());
    const auto captions = [](HMENU menu) {
        std::vector<std::wstring> found;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
            found.emplace_back(text);
        }
        return found;
    };
    EXPECT_EQ(captions(bar),
              (std::vector<std::wstring>{L"E&xit", L"Pre&vious", L"&Save", L"Display", L"SPIN"}));
    const HMENU display = GetSubMenu(bar, 3);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(captions(display),
              (std::vector<std::wstring>{L"Color", L"BlackWhite", L"WhiteBlack"}));

    const std::vector<std::pair<HMENU, std::vector<int>>> commands = {
        {bar, {Form1::mnuExit, Form1::mnuPrev, Form1::mnuPrint, -1, Form1::mnuSpin}},
        {display, {Form1::mnuColor, Form1::mnuBW, Form1::mnuWB}},
    };
    for (const auto& [menu, ids] : commands) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            EXPECT_FALSE(state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) << i;
            if (ids[i] >= 0) {
                EXPECT_EQ(GetSubMenu(menu, static_cast<int>(i)), nullptr) << i;
                EXPECT_EQ(GetMenuItemID(menu, static_cast<int>(i)), Win32Menus::CommandId(ids[i]));
            }
        }
    }
}

TEST_F(WindowTest, ClickDrawsANumberedPassage) {
    std::u16string before;
    for (int click = 0; click < 20; ++click) {
        program_->Click();
        const int number = DrawnNumber(program_->title());
        ASSERT_TRUE(number >= 1 && number <= 322) << click;
        EXPECT_EQ(program_->caption(), CaptionOf(number));
        EXPECT_EQ(program_->state().CurrentCaption, program_->caption());
        EXPECT_EQ(program_->state().PreviousCaption, before);
        // 20 points; the fallback keeps the 26 of the opening.
        EXPECT_EQ(FontOf(window().Label1().Font()).lfHeight,
                  -FontPixels(number > PassageCount ? 26 : 20, window().Dpi()));
        before = program_->caption();
    }
    EXPECT_EQ(program_->events.clicks, 20);
}

TEST_F(WindowTest, OnlyALeftPressAndReleaseOnTheLabelIsAClick) {
    const RECT client = program_->labelClient();
    const POINT centre{client.right / 2, client.bottom / 2};
    const LPARAM at = MAKELPARAM(centre.x, centre.y);
    SendMessageW(program_->label(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessageW(program_->label(), WM_RBUTTONUP, 0, at);
    SendMessageW(program_->label(), WM_MBUTTONDOWN, MK_MBUTTON, at);
    SendMessageW(program_->label(), WM_MBUTTONUP, 0, at);
    program_->Click(centre, {client.right + 10, centre.y});  // dragged off before the release
    SendMessageW(program_->label(), WM_LBUTTONUP, 0, at);    // a release with no press
    EXPECT_EQ(program_->title(), kOpeningTitle);
    EXPECT_EQ(program_->events.clicks, 0);

    // The label keeps the release of its own press, wherever the pointer has gone.
    SendMessageW(program_->label(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_EQ(GetCapture(), program_->label());
    SendMessageW(program_->label(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(program_->events.clicks, 1);
}

// The second press of a double click arrives as a press, not as WM_LBUTTONDBLCLK: a double
// click is two clicks and draws twice.
TEST_F(WindowTest, DoubleClickIsTwoClicks) {
    EXPECT_FALSE(GetClassLongPtrW(program_->label(), GCL_STYLE) & CS_DBLCLKS);
    program_->Click();
    program_->Click();
    EXPECT_EQ(program_->events.clicks, 2);
    EXPECT_FALSE(program_->state().PreviousCaption.empty());
}

// Whatever asks the window to grow, by message or by show state, it keeps its size, place and
// normal state, and the label still covers the client area.
TEST_F(WindowTest, StaysItsSizeWhateverAsksItToMaximise) {
    const HWND hwnd = program_->hwnd();
    const std::vector<std::pair<const char*, std::function<void()>>> asks = {
        {"SC_MAXIMIZE", [hwnd] { SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0); }},
        {"SC_MAXIMIZE posted, as another program would",
         [hwnd] { PostMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0); }},
        {"SW_SHOWMAXIMIZED", [hwnd] { ShowWindow(hwnd, SW_SHOWMAXIMIZED); }},
        {"a size past the screen",
         [hwnd] { SetWindowPos(hwnd, nullptr, 0, 0, 4000, 3000, SWP_NOMOVE | SWP_NOZORDER); }}};
    const RECT before = WindowRect(hwnd);
    for (const auto& [what, ask] : asks) {
        SCOPED_TRACE(what);
        ask();
        Pump();

        EXPECT_FALSE(IsZoomed(hwnd));
        const RECT after = WindowRect(hwnd);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
        EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
        if (std::string_view(what) != "a size past the screen") {
            EXPECT_EQ(after.left, before.left);
            EXPECT_EQ(after.top, before.top);
        }
        RECT client;
        GetClientRect(hwnd, &client);
        const RECT label = program_->labelClient();
        EXPECT_EQ(label.right, client.right);
        EXPECT_EQ(label.bottom, client.bottom);
        SetWindowPos(hwnd, nullptr, before.left, before.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
}

// With an input method on, its keys would all come as VK_PROCESSKEY: the window takes no text,
// and has no input context for one to work in.
TEST_F(WindowTest, HasNoInputContextForAnInputMethod) {
    for (const HWND hwnd : {program_->hwnd(), program_->label()}) {
        const HIMC context = ImmGetContext(hwnd);
        EXPECT_EQ(context, nullptr);
        if (context != nullptr) {
            ImmReleaseContext(hwnd, context);
        }
    }
}

TEST(StartupShowTest, AMaximisedStartBecomesANormalShowAndOthersStayAsAsked) {
    const auto show = [](DWORD flags, WORD state) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = flags;
        startup.wShowWindow = state;
        return Win32Form::StartupShow(startup);
    };
    EXPECT_EQ(show(STARTF_USESHOWWINDOW, SW_SHOWMAXIMIZED), SW_SHOWNORMAL);
    EXPECT_EQ(show(STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE), SW_SHOWDEFAULT);
    EXPECT_EQ(show(0, SW_SHOWMAXIMIZED), SW_SHOWDEFAULT);
}

TEST_F(WindowTest, KeepsItsSizeInTwipsOnAScreenOfAnotherDpi) {
    const auto outerHeight = [&] {
        const RECT outer = WindowRect(program_->hwnd());
        return window().ToTwips(outer.bottom - outer.top);
    };
    const float width = window().Width();
    const float height = outerHeight();
    const UINT before = window().Dpi();
    const UINT after = before * 3 / 2;
    const RECT outer = WindowRect(program_->hwnd());
    RECT suggested{outer.left, outer.top, outer.left + (outer.right - outer.left) * 3 / 2,
                   outer.top + (outer.bottom - outer.top) * 3 / 2};
    SendMessageW(program_->hwnd(), WM_DPICHANGED, MAKEWPARAM(after, after),
                 reinterpret_cast<LPARAM>(&suggested));

    EXPECT_EQ(window().Dpi(), after);
    const RECT moved = WindowRect(program_->hwnd());
    EXPECT_EQ(moved.left, suggested.left);
    EXPECT_EQ(moved.top, suggested.top);
    EXPECT_NEAR(window().Width(), width, pixel());
    EXPECT_NEAR(outerHeight(), height, pixel());
    EXPECT_EQ(FontOf(window().Label1().Font()).lfHeight, -FontPixels(26, after));
    EXPECT_EQ(FontOf(window().Font()).lfHeight, -FontPixels(12, after));
    // The title bar's and Alt+Tab's icons at the new DPI's sizes.
    for (const auto& [which, metric] :
         {std::pair{ICON_SMALL, SM_CXSMICON}, {ICON_BIG, SM_CXICON}}) {
        auto* const icon = reinterpret_cast<HICON>(
            SendMessageW(program_->hwnd(), WM_GETICON, static_cast<WPARAM>(which), 0));
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        // The icon's bitmaps are copies, the caller's to delete.
        const runtime::win32::unique_hbitmap color(info.hbmColor);
        const runtime::win32::unique_hbitmap mask(info.hbmMask);
        BITMAP bitmap{};
        GetObjectW(color ? color.get() : mask.get(), sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, GetSystemMetricsForDpi(metric, after)) << which;
    }

    RECT client;
    GetClientRect(program_->hwnd(), &client);
    const RECT label = program_->labelClient();
    EXPECT_EQ(label.right, client.right);
    EXPECT_EQ(label.bottom, client.bottom);
}

}  // namespace
}  // namespace orvanel::win32_tests
