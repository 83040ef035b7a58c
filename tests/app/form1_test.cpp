/*
 * Checks how the form loads, how it ends and what its menu runs, on the fake runtime that Rig puts
 * together. The fake form records what the program does to it as strings in form.calls, in order,
 * so a test compares whole sequences. Loaded() gives a form past its start with that record empty,
 * so what follows belongs to the step under test.
 */
#include "app/form1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "passages/passage_table.h"
#include "runtime/text.h"
#include "tests/fakes/rig.h"

namespace orvanel {
namespace {

using fakes::Rig;
using runtime::ToUtf8;

TEST(Form1DesignTest, StartsWithTheTitleWordAfter29Spaces) {
    EXPECT_EQ(Form1::Design().caption, std::u16string(29, u' ') + u"Orvanel");
    EXPECT_EQ(Form1::Design().labelFont.family, u"Microsoft Sans Serif");
}

TEST(LoadTest, StartsInWhiteOnBlackWithTheOpeningCaption) {
    Rig rig;
    // With a step of 1 the width reads back as the 10000 that was set, so the sizes below carry no
    // rounding from the window system.
    rig.form.widthStep = 1;
    rig.form1.Form_Load();

    // 10000 / 1.6180339887 = 6180.34, less the fake's frame of 300.
    EXPECT_EQ(rig.form.calls, (std::vector<std::string>{
                                  "Width=10000",
                                  "Height=6180.34",
                                  "Label1.Width=10000",
                                  "Label1.Height=5880",
                                  "Label1.FontSize=26",
                                  "Label1.Caption=" + ToUtf8(OpeningCaption),
                              }));
    // Loading seeds the generator once and draws no number from it.
    EXPECT_EQ(rig.random.randomizeCalls, 1);
    EXPECT_TRUE(rig.random.arguments.empty());

    const WindowState& state = rig.state();
    EXPECT_FALSE(state.ColorOn);
    EXPECT_FALSE(state.BlackWhiteOn);
    // This flag is a number, not a bool: -1 stands for on and 0 for off.
    EXPECT_EQ(state.WhiteBlackOn, -1);
    EXPECT_EQ(state.QuoteNumber, 0);
    // The opening caption goes to the label alone. Both remembered captions stay empty, which fits
    // the empty caption that mnuPrev sets in MenuTest.
    EXPECT_EQ(state.CurrentCaption, u"");
    EXPECT_EQ(state.PreviousCaption, u"");
}

// The window system may round the width; the height follows the width it really applied.
TEST(LoadTest, TakesTheGoldenRatioOfTheWidthReadBack) {
    Rig rig;
    rig.form.widthStep = 15;  // 10000 twips become 667 pixels, 10005 twips
    rig.form.frameWidth = 120;
    rig.form.frameHeight = 705;
    rig.form1.Form_Load();
    EXPECT_EQ(rig.form.width, 10005.0f);
    // 10005 / 1.618034 = 6183.43. Taken from the 10000 asked for, it would be 6180.34 and the test
    // would fail.
    EXPECT_EQ(rig.form.height, static_cast<float>(10005.0 / ((std::sqrt(5.0) + 1) / 2)));
    EXPECT_EQ(rig.form.label.width, 10005 - 120);
    // The label gets what the frame leaves, in whole twips: 6183.43 - 705 = 5478.43, so 5478.
    EXPECT_EQ(rig.form.label.height, std::lround(rig.form.height - 705.0f));
}

// Every way out unloads the form, whose Unload handler ends the program inside that step.
class EndTest : public testing::TestWithParam<void (*)(Form1&)> {};

TEST_P(EndTest, UnloadsAndEndsTheProgram) {
    Rig rig;
    rig.Loaded();
    GetParam()(rig.form1);
    // The inner Unload and End are the pair that closing the window gives by itself; the outer two
    // belong to the way out around them. The fake's End returns, so the calls after it are
    // recorded too.
    EXPECT_EQ(rig.form.calls, (std::vector<std::string>{"Unload", "Unload", "End", "End"}));
    EXPECT_TRUE(rig.form.ended);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, EndTest,
                         testing::Values([](Form1& form) { form.mnuExit_Click(); },
                                         [](Form1& form) { form.Menu_Click(Form1::mnuExit); },
                                         [](Form1& form) { form.Form_Deactivate(); },
                                         [](Form1& form) { form.Form_Terminate(); }));

TEST(EndTest, ClosingTheWindowRaisesUnloadWhichEnds) {
    Rig rig;
    rig.Loaded();
    rig.form.CloseBox();
    EXPECT_EQ(rig.form.calls, (std::vector<std::string>{"Unload", "End"}));
    EXPECT_TRUE(rig.form.ended);
}

TEST(MenuTest, EachItemRunsItsHandlerAndDisplayNone) {
    const std::pair<int, std::string> items[] = {
        {Form1::mnuPrev, "Label1.Caption="},
        {Form1::mnuBW, "Label1.ForeColor=#000000"},
        {Form1::mnuWB, "Label1.ForeColor=#FFFFFF"},
        {Form1::mnuColor, "Label1.ForeColor=#808080"},  // 0.5 * 14 + 1 = 8
        {Form1::mnuPrint, "Beep"},
    };
    for (const auto& [id, firstCall] : items) {
        // A fresh rig for each item, so that the flags and calls one command leaves cannot pass
        // for the next one's.
        Rig rig;
        rig.Loaded().form1.Menu_Click(id);
        // An assertion that stops the test, because front() on an empty vector is undefined.
        ASSERT_FALSE(rig.form.calls.empty()) << id;
        EXPECT_EQ(rig.form.calls.front(), firstCall) << id;
    }
    Rig rig;
    rig.Loaded().form1.Menu_Click(Form1::mnuDisplay);
    EXPECT_TRUE(rig.form.calls.empty());
}

}  // namespace
}  // namespace orvanel
