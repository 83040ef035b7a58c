// SPIN painting before each pass and holding back the input that waits, and a failed save's
// error box, owned by the window.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/runtime/win32/program.h"

namespace orvanel::win32_tests {
namespace {

namespace fs = std::filesystem;

// Watches the label and the window while SPIN runs, through their window procedures: which
// pass each paint came in, what the label showed then, and in which pass a click or a key
// posted beforehand was finally handled.
class SpinWatch {
public:
    explicit SpinWatch(Program& program) : program_(program) {
        watch_ = this;
        label_ = SubClass(program.label(), &LabelProc);
        form_ = SubClass(program.hwnd(), &FormProc);
    }
    ~SpinWatch() {
        SetWindowLongPtrW(program_.label(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(label_));
        SetWindowLongPtrW(program_.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(form_));
        watch_ = nullptr;
    }
    SpinWatch(const SpinWatch&) = delete;
    SpinWatch& operator=(const SpinWatch&) = delete;

    std::vector<bool> paintedInPass = std::vector<bool>(1002, false);
    std::u16string shownAtFirstPaint;
    int clickHandledInPass = -1;
    int keyHandledInPass = -1;

private:
    static WNDPROC SubClass(HWND hwnd, WNDPROC proc) {
        return reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    }
    int pass() const { return program_.state().SpinCount; }

    static LRESULT CALLBACK LabelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        SpinWatch& watch = *watch_;
        const int pass = watch.pass();
        // Painted through WM_PAINT, or at once into the window's DC.
        if ((message == WM_PAINT || message == WM_PRINTCLIENT) && pass >= 1 && pass <= 1000) {
            if (pass == 1 && !watch.paintedInPass[1]) {
                watch.shownAtFirstPaint = TextOf(hwnd);
            }
            watch.paintedInPass[static_cast<std::size_t>(pass)] = true;
        }
        if (message == WM_LBUTTONUP) {
            watch.clickHandledInPass = pass;
        }
        return CallWindowProcW(watch.label_, hwnd, message, wParam, lParam);
    }
    static LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        SpinWatch& watch = *watch_;
        if (message == WM_KEYDOWN && wParam == VK_SPACE) {
            watch.keyHandledInPass = watch.pass();
        }
        return CallWindowProcW(watch.form_, hwnd, message, wParam, lParam);
    }

    static inline SpinWatch* watch_ = nullptr;
    Program& program_;
    WNDPROC label_;
    WNDPROC form_;
};

class CommandsTest : public testing::Test {
protected:
    std::unique_ptr<Program> program_ = std::make_unique<Program>();
};

TEST_F(CommandsTest, SpinPaintsEveryPassAndTakesNoOtherInput) {
    for (const bool fromKey : {false, true}) {
        SCOPED_TRACE(fromKey ? "Z key" : "menu");
        program_ = std::make_unique<Program>();
        SpinWatch watch(*program_);
        // Input that waits when SPIN starts; it must wait until SPIN is over.
        const RECT client = program_->labelClient();
        const LPARAM centre = MAKELPARAM(client.right / 2, client.bottom / 2);
        PostMessageW(program_->label(), WM_LBUTTONDOWN, MK_LBUTTON, centre);
        PostMessageW(program_->label(), WM_LBUTTONUP, 0, centre);
        PostMessageW(program_->hwnd(), WM_KEYDOWN, VK_SPACE, Program::KeyData(VK_SPACE, false));

        if (fromKey) {
            SendMessageW(program_->hwnd(), WM_KEYDOWN, 'Z', Program::KeyData('Z', false));
        } else {
            program_->Command(Form1::mnuSpin);
        }

        std::size_t unpainted = 1;
        while (unpainted <= 1000 && watch.paintedInPass[unpainted]) {
            ++unpainted;
        }
        EXPECT_EQ(unpainted, 1001u) << "no paint in pass " << unpainted;
        // The first pass paints what the label held before SPIN, ahead of its draw.
        EXPECT_EQ(watch.shownAtFirstPaint, OpeningCaption);
        EXPECT_EQ(program_->state().SpinCount, 1001);
        EXPECT_EQ(watch.clickHandledInPass, -1);
        EXPECT_EQ(watch.keyHandledInPass, -1);

        const int number = DrawnNumber(program_->title());
        EXPECT_TRUE(number >= 1 && number <= 322);
        EXPECT_EQ(program_->caption(), CaptionOf(number));

        Pump();
        EXPECT_EQ(watch.clickHandledInPass, 1001);
        EXPECT_EQ(watch.keyHandledInPass, 1001);
        EXPECT_EQ(program_->events.clicks, 1);
        EXPECT_FALSE(program_->window().HasEnded());
    }
}

// What the label shows on the screen against the label drawn whole afresh, in one go, from its
// lines, font and colours: after each of SPIN's paints, as the paint returns, and whenever
// asked.
class ScreenCheck {
public:
    explicit ScreenCheck(Program& program)
        : program_(program), size_(SizeOf(program.labelClient())) {
        check_ = this;
        for (Picture* picture : {&screen_, &whole_}) {
            picture->dc.reset(CreateCompatibleDC(nullptr));
            picture->bitmap = TopDownBitmap(picture->dc.get(), size_, picture->bits);
            picture->selected =
                runtime::win32::unique_select_object(picture->dc.get(), picture->bitmap.get());
        }
        label_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
            program.label(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LabelProc)));
    }
    ~ScreenCheck() {
        SetWindowLongPtrW(program_.label(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(label_));
        check_ = nullptr;
    }
    ScreenCheck(const ScreenCheck&) = delete;
    ScreenCheck& operator=(const ScreenCheck&) = delete;

    // Whether the screen shows the label as a whole paint draws it.
    bool ShowsWholeLabel() {
        auto& label = program_.window().Label1();
        const RECT all{0, 0, size_.cx, size_.cy};
        const HDC whole = whole_.dc.get();
        SetDCBrushColor(whole, label.BackColor());
        FillRect(whole, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        {
            // Out again before the label may let go of its font.
            const runtime::win32::unique_select_object font(whole, label.Font());
            SetTextColor(whole, label.ForeColor());
            SetBkMode(whole, TRANSPARENT);
            // The lines as the label lays them out (accessibility_test.cpp checks the layout).
            const std::wstring caption = runtime::ToWide(label.Caption());
            for (const runtime::win32::TextLine& line : label.Lines()) {
                ExtTextOutW(whole, line.box.left, line.box.top, 0, nullptr,
                            caption.c_str() + line.start, static_cast<UINT>(line.drawn), nullptr);
            }
        }
        {
            const runtime::win32::unique_hdc_window screen(program_.label());
            BitBlt(screen_.dc.get(), 0, 0, size_.cx, size_.cy, screen.get(), 0, 0, SRCCOPY);
        }
        GdiFlush();
        const std::size_t bytes =
            static_cast<std::size_t>(size_.cx) * static_cast<std::size_t>(size_.cy) * 4;
        return std::memcmp(screen_.bits, whole_.bits, bytes) == 0;
    }

    int paints = 0;
    int firstWrongPass = -1;

private:
    // In this order, so that the bitmap is selected out before it goes, and it before the DC.
    struct Picture {
        runtime::win32::unique_hdc dc;
        runtime::win32::unique_hbitmap bitmap;
        runtime::win32::unique_select_object selected;
        std::uint32_t* bits = nullptr;
    };
    static SIZE SizeOf(const RECT& rect) { return {rect.right, rect.bottom}; }

    static LRESULT CALLBACK LabelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        ScreenCheck& check = *check_;
        const LRESULT result = CallWindowProcW(check.label_, hwnd, message, wParam, lParam);
        // SPIN's paint, into the label's own DC.
        if (message == WM_PRINTCLIENT && WindowFromDC(reinterpret_cast<HDC>(wParam)) == hwnd) {
            ++check.paints;
            if (check.firstWrongPass < 0 && !check.ShowsWholeLabel()) {
                check.firstWrongPass = check.program_.state().SpinCount;
            }
        }
        return result;
    }

    static inline ScreenCheck* check_ = nullptr;
    Program& program_;
    SIZE size_;
    Picture screen_;
    Picture whole_;
    WNDPROC label_;
};

// Each of SPIN's paints leaves the whole label on the screen, whatever the caption before it
// covered, in each scheme; and the paint after SPIN shows its last draw.
TEST_F(CommandsTest, EachOfSpinsPaintsLeavesTheWholeLabelOnTheScreen) {
    for (const int scheme : {Form1::mnuColor, Form1::mnuBW, Form1::mnuWB}) {
        SCOPED_TRACE(scheme);
        program_->Command(scheme);
        Pump();
        ScreenCheck check(*program_);
        EXPECT_TRUE(check.ShowsWholeLabel());
        program_->Command(Form1::mnuSpin);
        EXPECT_EQ(check.paints, 1000);
        EXPECT_EQ(check.firstWrongPass, -1);
        Pump();
        EXPECT_TRUE(check.ShowsWholeLabel());
    }
}

TEST_F(CommandsTest, SchemesColourTheLabel) {
    struct Case {
        int command;
        COLORREF fore;
        COLORREF back;
    };
    for (const Case& scheme : {Case{Form1::mnuBW, RGB(0, 0, 0), RGB(255, 255, 255)},
                               Case{Form1::mnuWB, RGB(255, 255, 255), RGB(0, 0, 0)}}) {
        program_->Command(scheme.command);
        EXPECT_EQ(program_->window().Label1().ForeColor(), scheme.fore);
        EXPECT_EQ(program_->window().Label1().BackColor(), scheme.back);
    }
    program_->Command(Form1::mnuColor);
    program_->Key('C');
    const runtime::Rgb back = runtime::QBColor(program_->state().ColorIndex);
    EXPECT_EQ(program_->window().Label1().BackColor(), RGB(back.red, back.green, back.blue));
}

// Closes the message box a command opens, once its modal loop runs, and keeps what it showed.
class MessageBoxWatch {
public:
    explicit MessageBoxWatch(HWND owner) : owner_(owner) {
        watch_ = this;
        timer_ = SetTimer(nullptr, 0, 10, &Tick);
    }
    ~MessageBoxWatch() {
        KillTimer(nullptr, timer_);
        watch_ = nullptr;
    }
    MessageBoxWatch(const MessageBoxWatch&) = delete;
    MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;

    bool seen = false;
    std::u16string title;
    std::u16string text;
    bool errorIcon = false;  // MB_ICONERROR's
    bool ownerDisabled = false;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(GetCurrentThreadId(), &Found, 0);
    }
    static BOOL CALLBACK Found(HWND hwnd, LPARAM) {
        MessageBoxWatch& watch = *watch_;
        wchar_t className[16] = {};
        GetClassNameW(hwnd, className, 16);
        if (watch.seen || std::wstring(className) != L"#32770" ||
            GetWindow(hwnd, GW_OWNER) != watch.owner_ || !IsWindowVisible(hwnd)) {
            return TRUE;
        }
        watch.seen = true;
        watch.title = TextOf(hwnd);
        watch.text = TextOf(GetDlgItem(hwnd, 0xFFFF));  // the box's message
        // The icon's control has id 20 on Windows and 1088 under Wine; either way it shows the
        // system's shared error icon.
        HWND icon = GetDlgItem(hwnd, 20);
        icon = icon != nullptr ? icon : GetDlgItem(hwnd, 1088);
        watch.errorIcon =
            icon != nullptr && reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)) ==
                                   LoadIconW(nullptr, IDI_ERROR);
        watch.ownerDisabled = !IsWindowEnabled(watch.owner_);
        PostMessageW(hwnd, WM_COMMAND, IDOK, 0);
        return FALSE;
    }

    static inline MessageBoxWatch* watch_ = nullptr;
    HWND owner_;
    UINT_PTR timer_;
};

TEST_F(CommandsTest, AFailedSaveShowsTheErrorBoxOwnedByTheWindow) {
    const fs::path start = fs::current_path();
    const fs::path folder =
        fs::temp_directory_path() / ("orvanel-box-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Zaruvurid2.txt");  // a folder where the file goes
    fs::current_path(folder);
    {
        MessageBoxWatch watch(program_->hwnd());
        program_->Key('S');
        fs::current_path(start);
        fs::remove_all(folder);

        ASSERT_TRUE(watch.seen);
        EXPECT_EQ(watch.title, u"Orvanel");
        EXPECT_EQ(watch.text.rfind(u"Cannot write file ", 0), 0u) << runtime::ToUtf8(watch.text);
        EXPECT_NE(watch.text.find(u"Zaruvurid2.txt"), std::u16string::npos);
        EXPECT_TRUE(watch.errorIcon);
        EXPECT_TRUE(watch.ownerDisabled);
    }
    EXPECT_TRUE(IsWindowEnabled(program_->hwnd()));
    EXPECT_FALSE(program_->window().HasEnded());
    EXPECT_EQ(program_->title(), kOpeningTitle);
    program_->Click();
    EXPECT_NE(DrawnNumber(program_->title()), 0);
}

}  // namespace
}  // namespace orvanel::win32_tests
