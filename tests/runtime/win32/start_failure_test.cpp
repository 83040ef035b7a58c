// A window the system will not make: the start stops, naming the call that failed and the
// system's reason in the words the user reads, and nothing made by then stays.

#include <string>
#include <vector>

#include "runtime/win32/win32_failure.h"
#include "tests/runtime/win32/program.h"

namespace orvanel::win32_tests {
namespace {

using runtime::win32::Win32Failure;
using runtime::win32::Win32Host;

bool IsProgramsOwn(HWND hwnd) {
    wchar_t name[32] = {};
    GetClassNameW(hwnd, name, 32);
    return std::wstring(name) == runtime::win32::kFormClass ||
           std::wstring(name) == L"OrvanelLabel";
}

// Refuses the program's window of that number (1 the form, 2 the label) as this thread makes
// it, with the error given: a WH_CBT hook that answers HCBT_CREATEWND with 1 makes
// CreateWindowExW fail. Every other window is made as ever. It keeps the menu each window was
// to get.
class RefusedWindow {
public:
    RefusedWindow(int which, DWORD error) {
        which_ = which;
        error_ = error;
        made_ = 0;
        menus_.clear();
        hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
        EXPECT_NE(hook_, nullptr);
    }
    ~RefusedWindow() { UnhookWindowsHookEx(hook_); }
    RefusedWindow(const RefusedWindow&) = delete;
    RefusedWindow& operator=(const RefusedWindow&) = delete;

    static const std::vector<HMENU>& Menus() { return menus_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND && IsProgramsOwn(reinterpret_cast<HWND>(wParam))) {
            const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
            if (create->lpcs->hMenu != nullptr && (create->lpcs->style & WS_CHILD) == 0) {
                menus_.push_back(create->lpcs->hMenu);
            }
            if (++made_ == which_) {
                SetLastError(error_);
                return 1;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline int which_ = 0;
    static inline DWORD error_ = 0;
    static inline int made_ = 0;
    static inline std::vector<HMENU> menus_;
    HHOOK hook_ = nullptr;
};

// The program's windows this thread still has.
int ProgramsWindows() {
    int found = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM count) {
            if (IsProgramsOwn(hwnd)) {
                ++*reinterpret_cast<int*>(count);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

bool Mentions(const std::u16string& text, std::u16string_view phrase) {
    return text.find(phrase) != std::u16string::npos;
}

constexpr std::u16string_view kRefused = u"orvanel: cannot make the window (CreateWindowExW): ";

TEST(StartFailureTest, AWindowTheSystemWillNotMakeFailsTheStartAndLeavesNothing) {
    struct Case {
        const char* which;
        int number;
    };
    for (const Case refusal : {Case{"the form", 1}, Case{"the label", 2}}) {
        SCOPED_TRACE(refusal.which);
        std::u16string text;
        {
            const RefusedWindow refused(refusal.number, ERROR_NOT_ENOUGH_MEMORY);
            try {
                Win32Host host(Form1::Design());
                ADD_FAILURE() << "the window was made";
            } catch (const Win32Failure& failure) {
                EXPECT_STREQ(failure.Call(), "CreateWindowExW");
                EXPECT_EQ(failure.Error(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
                text = runtime::win32::StartFailureText(failure);
            }
            ASSERT_FALSE(RefusedWindow::Menus().empty());
            for (const HMENU menu : RefusedWindow::Menus()) {
                EXPECT_FALSE(IsMenu(menu)) << "the menu bar stayed";
            }
        }
        EXPECT_EQ(std::u16string_view(text).substr(0, kRefused.size()), kRefused)
            << runtime::ToUtf8(text);
        EXPECT_TRUE(Mentions(text, u"ot enough memory")) << runtime::ToUtf8(text);
        EXPECT_NE(text.back(), u'.');
        EXPECT_EQ(ProgramsWindows(), 0);
    }

    // Nothing is left that keeps the next start from making its window.
    Program program;
    EXPECT_TRUE(IsWindowVisible(program.hwnd()));
    EXPECT_EQ(program.caption(), OpeningCaption);
}

TEST(StartFailureTest, TheHostIsNullWithStatusOneAndTheFailureSaidOnce) {
    const RefusedWindow refused(1, ERROR_NOT_ENOUGH_MEMORY);
    int status = 0;
    std::vector<std::u16string> said;
    const auto host = runtime::win32::MakeHost(
        Form1::Design(), status, [&said](std::u16string_view text) { said.emplace_back(text); });

    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(std::u16string_view(said[0]).substr(0, kRefused.size()), kRefused);
}

// A call that fails without setting an error has no reason to give, rather than "The
// operation completed successfully".
TEST(StartFailureTest, ACallWithoutAnErrorIsNamedAlone) {
    EXPECT_EQ(runtime::win32::StartFailureText(Win32Failure("CreateSolidBrush", ERROR_SUCCESS)),
              u"orvanel: cannot make the window (CreateSolidBrush)");
}

}  // namespace
}  // namespace orvanel::win32_tests
