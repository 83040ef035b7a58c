#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passages/passage_table.h"
#include "runtime/palette.h"
#include "tests/fakes/rig.h"

namespace orvanel {
namespace {

using fakes::ColorName;
using fakes::Rig;
using Calls = std::vector<std::string>;

// One scheme: the handler that chooses it, then the flags and the label calls, in order, that must
// follow.
struct SchemeCase {
    const char* name;
    void (Form1::*choose)();
    bool colorOn, blackWhiteOn;
    int16_t whiteBlackOn;
    Calls calls;
};

class SchemeTest : public testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeTest, SetsItsFlagsAndOnlyTheLabelsColours) {
    const SchemeCase& scheme = GetParam();
    Rig rig;
    // Puts passage 1 on the label first, so that the last check can tell that choosing a scheme
    // left it there.
    rig.Loaded().random.ScriptDraw(0.0f);
    rig.form1.DrawPassage();
    rig.form.calls.clear();
    // 0.25 * 14 + 1 = 4.5, and the half goes to the even 4.
    rig.random.script = {0.25f};  // the colour scheme's draw: index 4

    (rig.form1.*scheme.choose)();
    EXPECT_EQ(rig.form.calls, scheme.calls);
    EXPECT_EQ(rig.state().ColorOn, scheme.colorOn);
    EXPECT_EQ(rig.state().BlackWhiteOn, scheme.blackWhiteOn);
    EXPECT_EQ(rig.state().WhiteBlackOn, scheme.whiteBlackOn);
    EXPECT_EQ(rig.form.label.caption, PassageTable(1));  // no redraw
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, SchemeTest,
    testing::Values(SchemeCase{"Color",
                               &Form1::mnuColor_Click,
                               true,
                               false,
                               0,
                               {"Label1.ForeColor=#800000", "Label1.BackColor=#000000"}},
                    SchemeCase{"BlackWhite",
                               &Form1::mnuBW_Click,
                               false,
                               true,
                               0,
                               {"Label1.ForeColor=#000000", "Label1.BackColor=#FFFFFF"}},
                    SchemeCase{"WhiteBlack",
                               &Form1::mnuWB_Click,
                               false,
                               false,
                               -1,
                               {"Label1.ForeColor=#FFFFFF", "Label1.BackColor=#000000"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ColorTest, TheFirstChoiceAfterStartDrawsFromIndexZero) {
    Rig rig;
    rig.Loaded().form1.mnuColor_Click();
    // The index is 0 until a colour is drawn. With no script the fake gives 0.5, so this choice
    // lands on 8, and the next one draws from that 8.
    EXPECT_EQ(rig.random.arguments, std::vector<float>{0.0f});
    rig.form1.mnuColor_Click();  // a new foreground each time it is chosen
    EXPECT_EQ(rig.random.arguments, (std::vector<float>{0.0f, 8.0f}));
}

TEST(ShuffleTest, DrawsForegroundThenBackgroundEachFromTheIndexBefore) {
    Rig rig;
    rig.Loaded();
    // 0.75 * 14 + 1 = 11.5, and the half goes to the even 12.
    rig.random.script = {0.5f, 0.0f, 0.75f};  // Color: 8; shuffle: 1, then 12
    rig.form1.mnuColor_Click();
    rig.form.calls.clear();
    int16_t c = 67;
    rig.form1.Form_KeyDown(c, 0);
    EXPECT_EQ(rig.form.calls, (Calls{"Label1.ForeColor=" + ColorName(runtime::QBColor(1)),
                                     "Label1.BackColor=" + ColorName(runtime::QBColor(12))}));
    EXPECT_EQ(rig.random.arguments, (std::vector<float>{0.0f, 8.0f, 1.0f}));
    // Foreground and background share this one index. The background is drawn last, so its 12 is
    // what stays.
    EXPECT_EQ(rig.state().ColorIndex, 12);

    // The next draw sets the background back to black, drawing from the background's index.
    rig.random.ScriptDraw(0.0f);
    rig.form1.DrawPassage();
    // The colour is the last thing DrawPassage draws a number for, so its argument is at the back.
    EXPECT_EQ(rig.random.arguments.back(), 12.0f);
    EXPECT_EQ(rig.form.label.backColor, runtime::kBlack);
}

TEST(ShuffleTest, NeverPicksBlackAndMayHideTheText) {
    Rig rig;
    // The fallback answers draws that have no script: 0 * 14 + 1 = 1, the lowest index, for both
    // colours.
    rig.Loaded().random.fallback = 0.0f;
    rig.form1.mnuColor_Click();
    int16_t c = 67;
    rig.form1.Form_KeyDown(c, 0);
    EXPECT_EQ(rig.form.label.foreColor, runtime::QBColor(1));
    EXPECT_EQ(rig.form.label.backColor, runtime::QBColor(1));
}

}  // namespace
}  // namespace orvanel
