// Every way out unloads the window once and ends the loop with status 0; nothing runs after.
// Losing the activation to another window is not a way out.

#include <functional>
#include <memory>

#include "tests/runtime/win32/program.h"

namespace orvanel::win32_tests {
namespace {

// Pairs a label for failure traces with one action that should close the form. The table below
// feeds a single loop, where each action runs against its own Program and is judged by the event
// counters, the window's state and the quit messages collected.
struct WayOut {
    const char* name;
    std::function<void(Program&)> take;
};

const WayOut kWaysOut[] = {
    {"Esc", [](Program& program) { program.Key(VK_ESCAPE); }},
    {"Shift+Esc", [](Program& program) { program.Key(VK_ESCAPE, {VK_SHIFT}); }},
    {"Exit", [](Program& program) { program.Command(Form1::mnuExit); }},
    {"Alt+X", [](Program& program) { program.AltKey('X'); }},
    {"close box", [](Program& program) { SendMessageW(program.hwnd(), WM_CLOSE, 0, 0); }},
    {"system menu Close",
     [](Program& program) { SendMessageW(program.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Alt+F4", [](Program& program) { program.AltKey(VK_F4); }},
};

TEST(EndingTest, EveryWayOutUnloadsOnceAndEnds) {
    for (const WayOut& way : kWaysOut) {
        SCOPED_TRACE(way.name);
        // A new Program for each row starts the counters at zero, so the final count of one click
        // can only be the click made before leaving.
        Program program;
        program.Click();
        const std::u16string title = program.title();
        way.take(program);

        EXPECT_TRUE(program.window().HasEnded());
        EXPECT_FALSE(IsWindowVisible(program.hwnd()));
        EXPECT_EQ(program.events.unloads, 1);
        Pump();
        // Pumping first lets a posted quit arrive. The size check is an ASSERT because the next
        // line indexes the first element, and a second quit would fail it too.
        ASSERT_EQ(Quits().size(), 1u);
        EXPECT_EQ(Quits()[0].wParam, 0u);  // the exit status

        // Nothing that still reaches the window runs a handler.
        const std::size_t keys = program.events.keys.size();
        program.Click();
        SendMessageW(program.hwnd(), WM_KEYDOWN, VK_SPACE, 0);
        program.Command(Form1::mnuSpin);
        SendMessageW(program.hwnd(), WM_CLOSE, 0, 0);
        EXPECT_EQ(program.title(), title);
        // A completed SPIN leaves this count at 1001, so 0 shows that the command never started
        // its loop.
        EXPECT_EQ(program.state().SpinCount, 0);
        EXPECT_EQ(program.events.keys.size(), keys);
        EXPECT_EQ(program.events.clicks, 1);
        EXPECT_EQ(program.events.unloads, 1);
    }
}

TEST(EndingTest, ACancelledUnloadKeepsTheWindow) {
    Program program(/*cancelUnload=*/true);
    SendMessageW(program.hwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(program.events.unloads, 1);
    EXPECT_FALSE(program.window().HasEnded());
    EXPECT_TRUE(IsWindowVisible(program.hwnd()));
    Pump();
    EXPECT_TRUE(Quits().empty());

    // It can be unloaded again.
    SendMessageW(program.hwnd(), WM_CLOSE, 0, 0);
    // The count goes from 1 to 2: a refused unload must not block the next request from reaching
    // the handler.
    EXPECT_EQ(program.events.unloads, 2);
}

TEST(EndingTest, AnotherWindowTakingTheActivationEndsNothing) {
    Program program;
    const runtime::win32::unique_hwnd another(CreateWindowExW(0, L"STATIC", L"Another program",
                                                              WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                                              nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(another);
    const HWND other = another.get();
    ShowWindow(other, SW_SHOW);
    SetActiveWindow(other);
    SendMessageW(program.hwnd(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(other));
    SendMessageW(program.hwnd(), WM_ACTIVATEAPP, FALSE, 0);
    SendMessageW(program.hwnd(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(other), 0);
    Pump();

    EXPECT_FALSE(program.window().HasEnded());
    EXPECT_TRUE(IsWindowVisible(program.hwnd()));
    EXPECT_EQ(program.events.deactivates, 0);
    program.Click();
    EXPECT_NE(DrawnNumber(program.title()), 0);
}

}  // namespace
}  // namespace orvanel::win32_tests
