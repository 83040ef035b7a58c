#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "passages/draw.h"
#include "passages/passage_table.h"
#include "runtime/random.h"
#include "runtime/text.h"
#include "tests/fakes/rig.h"

namespace orvanel {
namespace {

using fakes::Rig;
using runtime::ToUtf8;
using testing::ElementsAre;

const std::string kTitle = "Orvanel  Quo\u2020e   #";
// The largest float below 1, which is 1 - 2^-24.
constexpr float kJustBelowOne = 0x1.fffffep-1f;

// One final random value and what it must lead to: number is floor(r2 * 322 + 1), and fontSize is
// 20 up to number 320 and 26 beyond it. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct DrawCase {
    const char* name;
    float r2;
    int number;
    float fontSize;
};

class DrawPassageTest : public testing::TestWithParam<DrawCase> {};

TEST_P(DrawPassageTest, ShowsTheNumberDrawnInTheTitleAndItsPassageInTheLabel) {
    const DrawCase& draw = GetParam();
    Rig rig;
    rig.Loaded().random.ScriptDraw(draw.r2);
    rig.form1.DrawPassage();

    const std::string caption = draw.number <= 320
                                    ? ToUtf8(PassageTable(static_cast<int16_t>(draw.number)))
                                    : ToUtf8(FallbackCaption);
    std::vector<std::string> expected = {"Caption=" + kTitle + std::to_string(draw.number),
                                         "Label1.FontSize=20"};
    if (draw.fontSize == 26) {
        expected.emplace_back("Label1.FontSize=26");
    }
    expected.push_back("Label1.Caption=" + caption);
    expected.emplace_back("Label1.ForeColor=#FFFFFF");
    expected.emplace_back("Label1.BackColor=#000000");
    EXPECT_EQ(rig.form.calls, expected);
    EXPECT_EQ(rig.state().QuoteNumber, draw.number);
    EXPECT_EQ(rig.form.label.fontSize, draw.fontSize);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DrawPassageTest,
    testing::Values(DrawCase{"zero_gives_1", 0.0f, 1, 20}, DrawCase{"one_digit", 0.02f, 7, 20},
                    DrawCase{"two_digits", 0.175f, 57, 20},
                    DrawCase{"entry_123_at_20_points", 122.5f / 322, 123, 20},
                    DrawCase{"last_entry", 319.5f / 322, 320, 20},
                    DrawCase{"past_the_table_shows_the_fallback", 320.5f / 322, 321, 26},
                    // In single precision r2*322+1 would round up to 323.
                    DrawCase{"just_below_one_gives_322_never_323", kJustBelowOne, 322, 26}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DrawTest, EachPassHandsThePreviousNumberAndThenR1ToTheGenerator) {
    Rig rig;
    rig.Loaded();
    rig.random.script = {0.25f, 0.5f, 0.75f, 0.125f};
    // Once the four scripted values are used up, every answer is 0, so the last pass ends on
    // floor(0 * 322 + 1) = 1.
    rig.random.fallback = 0.0f;
    rig.form1.DrawPassage();

    const auto& args = rig.random.arguments;
    // A thousand passes of two calls each; asserted first because the indexing below relies on it.
    ASSERT_EQ(args.size(), 2000u);
    EXPECT_EQ(args[0], 0.0f);    // the first draw starts from QuoteNumber 0
    EXPECT_EQ(args[1], 0.25f);   // r1
    EXPECT_EQ(args[2], 162.0f);  // floor(0.5 * 322 + 1)
    EXPECT_EQ(args[3], 0.75f);
    EXPECT_EQ(args[4], 41.0f);  // floor(0.125 * 322 + 1)
    EXPECT_EQ(args[5], 0.0f);   // an r1 of exactly 0 goes on as 0
    EXPECT_EQ(rig.state().QuoteNumber, 1);
    EXPECT_EQ(rig.state().DrawCount, 1001);

    rig.random.arguments.clear();
    rig.form1.DrawPassage();
    EXPECT_EQ(rig.random.arguments.front(), 1.0f);  // the next draw starts from the last number
}

TEST(DrawTest, TheHistoryHoldsTheLastTwoDrawsButNeverTheOpeningCaption) {
    Rig rig;
    rig.Loaded();
    EXPECT_EQ(rig.state().CurrentCaption, u"");
    EXPECT_EQ(rig.state().PreviousCaption, u"");

    rig.random.ScriptDraw(0.0f);
    rig.form1.DrawPassage();
    EXPECT_EQ(rig.state().CurrentCaption, PassageTable(1));
    EXPECT_EQ(rig.state().PreviousCaption, u"");

    // Gives 322, past the table, so the fallback caption enters the history just as a passage
    // does.
    rig.random.ScriptDraw(kJustBelowOne);
    rig.form1.DrawPassage();
    EXPECT_EQ(rig.state().CurrentCaption, FallbackCaption);
    EXPECT_EQ(rig.state().PreviousCaption, PassageTable(1));

    rig.random.ScriptDraw(0.0f);
    rig.form1.DrawPassage();
    EXPECT_EQ(rig.form.label.fontSize, 20);  // back from the fallback's 26
    EXPECT_EQ(rig.state().PreviousCaption, FallbackCaption);
}

TEST(DrawTest, ReappliesTheSchemeInForce) {
    Rig rig;
    rig.Loaded().form1.mnuBW_Click();
    rig.random.ScriptDraw(0.0f);
    // Choosing the scheme sets colours as well; clearing here leaves only those the draw itself
    // applies.
    rig.form.calls.clear();
    rig.form1.DrawPassage();
    EXPECT_THAT(std::vector(rig.form.calls.end() - 2, rig.form.calls.end()),
                ElementsAre("Label1.ForeColor=#000000", "Label1.BackColor=#FFFFFF"));
}

TEST(DrawTest, InTheColourSchemeEachDrawPicksAForegroundOnBlack) {
    const std::pair<float, std::string> cases[] = {
        {0.25f, "#800000"},  // 0.25 * 14 + 1 = 4.5, ties to even: 4
        {0.75f, "#FF0000"},  // 11.5 rounds to 12
        {0.0f, "#000080"},   // 1
        {kJustBelowOne, "#FFFFFF"},
    };
    for (const auto& [r, color] : cases) {
        Rig rig;
        // 0.5 * 14 + 1 = 8, the index the draw below must hand back to the generator.
        rig.Loaded().random.script = {0.5f};  // the colour scheme's own draw
        rig.form1.mnuColor_Click();
        rig.random.arguments.clear();
        rig.random.ScriptDraw(0.0f);
        // Sits behind the 2000 values of the draw, so it answers the call after them, the one that
        // picks the colour.
        rig.random.script.push_back(r);
        rig.form.calls.clear();
        rig.form1.DrawPassage();
        EXPECT_EQ(rig.random.arguments.back(), 8.0f) << "handed the colour index drawn before";
        EXPECT_THAT(std::vector(rig.form.calls.end() - 2, rig.form.calls.end()),
                    ElementsAre("Label1.ForeColor=" + color, "Label1.BackColor=#000000"))
            << r;
    }
}

// With the real generator every number comes up, and about equally often.
TEST(DrawTest, TheRealGeneratorDrawsEveryNumberFrom1To322) {
    // Rig is tied to the scripted generator, so the form, files and Form1 are put together by hand
    // here.
    fakes::FakeForm form;
    runtime::Generator generator(2024);
    fakes::FakeFiles files;
    Form1 form1(form, generator, files);
    form1.Form_Load();
    // Seeded again after loading, so the counts do not depend on what Form_Load did with the
    // generator.
    generator.Seed(2024);

    constexpr int kDraws = 6440;  // 20 of each number on average
    std::map<int, int> counts;
    for (int i = 0; i < kDraws; ++i) {
        form1.DrawPassage();
        ++counts[form1.State().QuoteNumber];
    }
    // A number that never came up would be missing from the map and so from the sum below. With
    // 322 distinct whole numbers, a lowest of 1 and a highest of 322 prove that none is skipped.
    ASSERT_EQ(counts.size(), 322u);
    EXPECT_EQ(counts.begin()->first, 1);
    EXPECT_EQ(counts.rbegin()->first, 322);
    double chiSquare = 0;
    for (const auto& [number, count] : counts) {
        const double expected = kDraws / 322.0;
        // With 20 expected, a number drawn 26 times adds 36 / 20 = 1.8.
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    // The 99.9th percentile of chi-square with 321 degrees of freedom is about 405.
    EXPECT_LT(chiSquare, 405.0);
}

// The program's generator behind the port as any other generator would be: every value through
// a call of Rnd.
class CallByCall final : public runtime::Random {
public:
    explicit CallByCall(runtime::Generator& generator) : generator_(generator) {}
    void Randomize() override { generator_.Randomize(); }
    float Rnd(float number) override { return generator_.Rnd(number); }

private:
    runtime::Generator& generator_;
};

// The program's own generator runs a draw's passes in one call: the same numbers as the passes
// call by call, draw after draw, and the generator in the same state after each.
TEST(DrawTest, TheOwnGeneratorDrawsTheNumbersOfThePassesCallByCall) {
    runtime::Generator own(20261231);
    runtime::Generator plain(20261231);
    CallByCall byCalls(plain);
    int16_t ownNumber = 0;
    int16_t plainNumber = 0;
    int16_t ownCount = 0;
    int16_t plainCount = 0;
    for (int draw = 1; draw <= 100'000; ++draw) {
        DrawQuoteNumber(own, ownNumber, ownCount);
        DrawQuoteNumber(byCalls, plainNumber, plainCount);
        ASSERT_EQ(ownNumber, plainNumber) << "draw " << draw;
        ASSERT_EQ(ownCount, plainCount) << "draw " << draw;
    }
    EXPECT_EQ(own.Rnd(0), plain.Rnd(0));
    EXPECT_EQ(own.Rnd(1), plain.Rnd(1));
}

}  // namespace
}  // namespace orvanel
