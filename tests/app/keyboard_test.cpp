#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "tests/fakes/rig.h"

namespace orvanel {
namespace {

using fakes::Rig;

// What one key press did, told from its traces on the fake runtime.
std::string CommandRun(const Rig& rig) {
    const auto& calls = rig.form.calls;
    const auto count = [&](auto predicate) {
        return std::count_if(calls.begin(), calls.end(), predicate);
    };
    // Each passage drawn sets the form's own caption once, so these calls count the draws. The
    // label's calls begin with "Label1." and do not match.
    const auto draws = count([](const std::string& c) { return c.starts_with("Caption="); });
    if (calls.empty() && rig.files.names.empty()) {
        return "nothing";
    }
    // Once a file was named, the press is a save or a mistake: one file, the beep and the
    // announcement, and no other form call. The "?" equals no entry of the table, so an unexpected
    // mix fails the test.
    if (!rig.files.names.empty()) {
        return calls == std::vector<std::string>{"Beep", "Announce=Saved."} &&
                       rig.files.names.size() == 1
                   ? "save"
                   : "?";
    }
    if (draws == 1000 && calls.back() == "Beep") {
        return "spin";
    }
    if (draws == 1) {
        return "draw";
    }
    if (calls == std::vector<std::string>{"Label1.Caption="}) {
        return "previous";
    }
    if (calls == std::vector<std::string>{"Unload", "Unload", "End", "End"}) {
        return "exit";
    }
    if (calls.size() == 2 && calls[0].starts_with("Label1.ForeColor=") &&
        calls[1].starts_with("Label1.BackColor=")) {
        return "shuffle";
    }
    return "?";
}

// Letters go by the code of their capital: 67 is C.
const std::map<int, std::string> kCommands = {
    {8, "previous"}, {9, "draw"},  {13, "draw"}, {27, "exit"}, {32, "draw"}, {66, "draw"},
    {67, "shuffle"}, {78, "draw"}, {83, "save"}, {86, "draw"}, {90, "spin"},
};

// Every key code from 0 to 255, under each combination of Shift, Ctrl and Alt.
class KeyDownTest : public testing::TestWithParam<int16_t> {};

TEST_P(KeyDownTest, OnlyTheElevenKeysActEachRunningItsOneCommand) {
    const int16_t shift = GetParam();
    for (int code = 0; code <= 255; ++code) {
        Rig rig;
        rig.Loaded().form1.mnuColor_Click();  // so that C has something to shuffle
        rig.form.calls.clear();
        auto keyCode = static_cast<int16_t>(code);
        rig.form1.Form_KeyDown(keyCode, shift);

        const auto known = kCommands.find(code);
        EXPECT_EQ(CommandRun(rig), known == kCommands.end() ? "nothing" : known->second)
            << "key code " << code << ", shift " << shift;
        EXPECT_EQ(keyCode, code) << "the key code is left as it was";
    }
}

// The end of the range is left out: 0 to 7, the sums of Shift 1, Ctrl 2 and Alt 4.
INSTANTIATE_TEST_SUITE_P(Modifiers, KeyDownTest, testing::Range<int16_t>(0, 8));

TEST(KeyDownTest, CShufflesOnlyInTheColourScheme) {
    for (void (Form1::*scheme)() : {&Form1::mnuBW_Click, &Form1::mnuWB_Click}) {
        Rig rig;
        (rig.Loaded().form1.*scheme)();
        rig.form.calls.clear();
        int16_t c = 67;
        rig.form1.Form_KeyDown(c, 0);
        EXPECT_TRUE(rig.form.calls.empty());
        // No number is drawn either, so an ignored C does not move the random sequence on.
        EXPECT_TRUE(rig.random.arguments.empty());
    }
}

}  // namespace
}  // namespace orvanel
