#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "passages/passage_table.h"
#include "runtime/text.h"
#include "tests/fakes/rig.h"

namespace orvanel {
namespace {

using fakes::Rig;
using runtime::ToUtf8;

// The first draw moves an empty current caption into history. The opening caption on the label is
// not part of that history, so Previous still shows nothing.
TEST(PreviousTest, BeforeTheSecondDrawBlanksTheLabel) {
    Rig rig;
    rig.Loaded().form1.mnuPrev_Click();
    EXPECT_EQ(rig.form.calls, std::vector<std::string>{"Label1.Caption="});

    rig.random.ScriptDraw(0.0f);
    rig.form1.DrawPassage();
    rig.form1.mnuPrev_Click();
    EXPECT_EQ(rig.form.label.caption, u"");
}

TEST(PreviousTest, BringsBackTheDrawBeforeAndChangesNothingElse) {
    Rig rig;
    rig.Loaded();
    rig.random.ScriptDraw(0.0f);  // entry 1
    rig.form1.DrawPassage();
    // 320.5 lies in the middle of a step, so float rounding cannot tip it: it floors to 320, and
    // adding 1 gives 321.
    rig.random.ScriptDraw(320.5f / 322);  // 321: the fallback, at 26 points
    rig.form1.DrawPassage();
    rig.form.calls.clear();

    rig.form1.mnuPrev_Click();
    rig.form1.mnuPrev_Click();
    // Two clicks show the same caption twice, as Previous does not swap the two captions.
    EXPECT_EQ(rig.form.calls,
              std::vector<std::string>(2, "Label1.Caption=" + ToUtf8(PassageTable(1))));
    EXPECT_EQ(rig.form.label.fontSize, 26);  // the latest draw's size stays
    EXPECT_EQ(ToUtf8(rig.form.title), "Orvanel  Quo\u2020e   #321");
    EXPECT_EQ(rig.state().CurrentCaption, FallbackCaption);
    EXPECT_EQ(rig.state().PreviousCaption, PassageTable(1));

    // The next draw moves the latest draw's caption, not the one brought back, into history.
    rig.random.ScriptDraw(0.5f);
    rig.form1.DrawPassage();
    EXPECT_EQ(rig.state().PreviousCaption, FallbackCaption);
}

TEST(SpinTest, PaintsBeforeEachOfAThousandDrawsThenBeeps) {
    Rig rig;
    rig.Loaded();
    rig.random.fallback = 0.0f;  // every draw gives entry 1
    rig.form1.mnuSpin_Click();

    const auto& calls = rig.form.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Label1.Refresh"), 1000);
    // Counts title changes only, since the label's entries start with "Label1.Caption=".
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.starts_with("Caption="); }),
              1000);
    EXPECT_EQ(calls.front(), "Label1.Refresh");
    EXPECT_EQ(calls.back(), "Beep");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Beep"), 1);
    // The first paint shows what the label held when SPIN began; later ones the draw before.
    ASSERT_EQ(rig.form.label.refreshedCaptions.size(), 1000u);
    EXPECT_EQ(rig.form.label.refreshedCaptions[0], ToUtf8(OpeningCaption));
    EXPECT_EQ(rig.form.label.refreshedCaptions[1], ToUtf8(PassageTable(1)));
    EXPECT_EQ(rig.state().SpinCount, 1001);
    EXPECT_EQ(rig.state().DrawCount, 1001);
    // Each draw asks for 2000 random numbers, so 1000 draws ask for 2,000,000.
    EXPECT_EQ(rig.random.arguments.size(), 2'000'000u);
}

TEST(SpinTest, LeavesTheLastTwoDrawsInTheHistory) {
    Rig rig;
    rig.Loaded();
    rig.random.script.assign(std::size_t{998} * 2000, 0.0f);  // 998 draws of entry 1
    rig.random.ScriptDraw(0.5f);                              // the 999th: 162
    rig.random.ScriptDraw(0.75f);                             // the 1000th: 242
    rig.form1.mnuSpin_Click();
    EXPECT_EQ(rig.state().PreviousCaption, PassageTable(162));
    EXPECT_EQ(rig.state().CurrentCaption, PassageTable(242));
    EXPECT_EQ(rig.form.label.caption, PassageTable(242));
    EXPECT_EQ(ToUtf8(rig.form.title), "Orvanel  Quo\u2020e   #242");
}

TEST(SpinTest, InTheColourSchemeEndsWithARandomForegroundOnBlack) {
    Rig rig;
    rig.Loaded().form1.mnuColor_Click();
    rig.random.fallback = 0.75f;  // colour 12 on every pass
    rig.form1.mnuSpin_Click();
    EXPECT_EQ(rig.form.label.foreColor, runtime::QBColor(12));
    EXPECT_EQ(rig.form.label.backColor, runtime::kBlack);
    // 1000 passes of 2000 draw numbers and one colour number each, plus one from the Color click.
    EXPECT_EQ(rig.random.arguments.size(), 2'001'000u + 1);
}

}  // namespace
}  // namespace orvanel
