#include "passages/passage_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "runtime/text.h"
#include "tests/fakes/fake_runtime.h"

namespace orvanel {
namespace {

using runtime::ToUtf8;

constexpr std::u16string_view kArrow = u" -> ";

std::u16string_view Entry(int n) {
    return PassageTable(static_cast<int16_t>(n));
}

// The text after the reference and its separator.
std::u16string_view Text(int n) {
    const std::u16string_view caption = Entry(n);
    const size_t arrow = caption.find(kArrow);
    return caption.substr(arrow + kArrow.size());
}

TEST(PassageTableTest, HoldsThreeHundredAndTwentyDistinctCaptions) {
    std::set<std::u16string_view> distinct;
    for (int n = 1; n <= PassageCount; ++n) {
        distinct.insert(Entry(n));
    }
    EXPECT_EQ(distinct.size(), 320u);
    EXPECT_THROW(PassageTable(0), std::out_of_range);
    EXPECT_THROW(PassageTable(321), std::out_of_range);
}

TEST(PassageTableTest, CaptionsRunFromFiftyNineToFiveHundredThirtyOneCharacters) {
    size_t shortest = 1000;
    size_t longest = 0;
    for (int n = 1; n <= PassageCount; ++n) {
        shortest = std::min(shortest, Entry(n).size());
        longest = std::max(longest, Entry(n).size());
    }
    EXPECT_EQ(shortest, 59u);
    EXPECT_EQ(Entry(263).size(), 59u);
    EXPECT_EQ(longest, 531u);
    EXPECT_EQ(Entry(165).size(), 531u);
}

TEST(PassageTableTest, UsesPrintableAsciiAndNoBreakSpacesAfterPsalmsOnly) {
    const std::set<int> withNoBreakSpace = {304, 305, 306, 308, 309, 312, 314};
    for (int n = 1; n <= PassageCount; ++n) {
        const std::u16string_view caption = Entry(n);
        const bool printable = std::all_of(caption.begin(), caption.end(), [](char16_t c) {
            return (c >= 0x20 && c <= 0x7E) || c == 0xA0;
        });
        EXPECT_TRUE(printable) << n;
        const size_t noBreak = caption.find(u'\u00A0');
        if (withNoBreakSpace.contains(n)) {
            EXPECT_EQ(noBreak, 6u) << n;
            EXPECT_TRUE(caption.starts_with(u"Psalms\u00A0")) << n;
            EXPECT_EQ(caption.find(u'\u00A0', noBreak + 1), std::u16string_view::npos) << n;
        } else {
            EXPECT_EQ(noBreak, std::u16string_view::npos) << n;
        }
        EXPECT_NE(caption.front(), u' ') << n;
        EXPECT_NE(caption.back(), u' ') << n;
    }
}

TEST(PassageTableTest, OnlyEntries313And314LackTheArrow) {
    for (int n = 1; n <= PassageCount; ++n) {
        const bool hasArrow = Entry(n).find(kArrow) != std::u16string_view::npos;
        EXPECT_EQ(hasArrow, n != 313 && n != 314) << n;
    }
    EXPECT_TRUE(Entry(313).starts_with(u"Psalms 145:20 The LORD"));
    EXPECT_TRUE(
        Entry(314).starts_with(u"Psalms\u00A0"
                               u"148:13 Let"));
}

// Each entry's reference, spot-checked at the seams of the table's book runs and at the
// references of unusual shape.
TEST(PassageTableTest, EntriesStartWithTheirReferences) {
    const std::pair<int, std::u16string_view> references[] = {
        {1, u"Psalms 1:1-3 -> "},
        {67, u"Psalms 58:3,10,11 -> "},
        {102, u"Psalms 104:24,25,29-31 -> "},
        {151, u"Psalms 145:8-9,13 -> "},
        {156, u"Psalms 150:6 -> "},
        {157, u"Proverbs 1:7 -> "},
        {300, u"Proverbs 30:8-9 -> "},
        {301, u"Psalms 11:6-7 -> "},
        {305,
         u"Psalms\u00A0"
         u"32:3,4,5 -> "},
        {314,
         u"Psalms\u00A0"
         u"148:13 "},
        {315, u"Proverbs 8:1 -> "},
        {320, u"Proverbs 31:30 -> "},
    };
    for (const auto& [n, reference] : references) {
        EXPECT_TRUE(Entry(n).starts_with(reference)) << n << ": " << ToUtf8(Entry(n));
    }
}

TEST(PassageTableTest, BooksComeInFourRunsWhoseChaptersNeverFall) {
    struct Run {
        int first, last;
        std::u16string_view book;
    };
    for (const Run& run : {Run{1, 156, u"Psalms"}, Run{157, 300, u"Proverbs"},
                           Run{301, 314, u"Psalms"}, Run{315, 320, u"Proverbs"}}) {
        int chapter = 0;
        for (int n = run.first; n <= run.last; ++n) {
            const std::u16string_view caption = Entry(n);
            ASSERT_TRUE(caption.starts_with(run.book)) << n;
            const std::string rest = ToUtf8(caption.substr(run.book.size() + 1));
            const int thisChapter = std::stoi(rest);
            EXPECT_GE(thisChapter, chapter) << n;
            chapter = thisChapter;
        }
    }
}

TEST(PassageTableTest, NeighboursThatShareVersesHoldTheSameText) {
    EXPECT_NE(Text(6).find(Text(7)), std::u16string_view::npos);
    EXPECT_FALSE(Text(6).starts_with(Text(7)));
    EXPECT_FALSE(Text(6).ends_with(Text(7)));
    EXPECT_TRUE(Text(122).ends_with(Text(123).substr(1)));  // 123 has a second space after ->
    EXPECT_TRUE(Text(177).ends_with(Text(178)));
    EXPECT_TRUE(Text(180).starts_with(Text(179)));
}

TEST(PassageTableTest, CaptionsEndWithTheirLastVersesMark) {
    for (int n = 1; n <= PassageCount; ++n) {
        const char16_t last = Entry(n).back();
        const std::set<int> colon = {8, 88, 148, 166, 173, 259, 263};
        const std::set<int> semicolon = {40, 91};
        const char16_t expected = colon.contains(n)       ? u':'
                                  : semicolon.contains(n) ? u';'
                                  : n == 111              ? u','
                                                          : 0;
        if (expected != 0) {
            EXPECT_EQ(last, expected) << n;
        } else {
            EXPECT_TRUE(last == u'.' || last == u'!' || last == u'?' || last == u']' ||
                        last == u')')
                << n << ": " << ToUtf8(Entry(n));
        }
    }
}

TEST(PassageTableTest, KeepsTheWordingTheTableIsKnownBy) {
    EXPECT_NE(Entry(30).find(u"inquire"), std::u16string_view::npos);
    EXPECT_NE(Entry(74).find(u"grayheaded"), std::u16string_view::npos);
    EXPECT_NE(Entry(194).find(u"; But the fool"), std::u16string_view::npos);
    EXPECT_NE(Entry(262).find(u"; For he will"), std::u16string_view::npos);
    EXPECT_NE(Entry(295).find(u"; But a wise"), std::u16string_view::npos);
    EXPECT_EQ(Entry(263), u"Proverbs 23:7 -> For as he thinketh in his heart, so is he:");
    for (int n = 1; n <= PassageCount; ++n) {
        EXPECT_EQ(Entry(n).find(u"loving-kindness"), std::u16string_view::npos) << n;
    }
}

TEST(PassageTableTest, OpeningCaptionIsEntry123AndTheFallbackDiffersByOneSpace) {
    EXPECT_EQ(OpeningCaption, Entry(123));
    EXPECT_EQ(OpeningCaption,
              u"Psalms 119:162 ->  I rejoice at thy word, as one that findeth great spoil.");
    EXPECT_EQ(FallbackCaption,
              u"Psalms 119:162 -> I rejoice at thy word, as one that findeth great spoil.");
    std::u16string withOneSpace(OpeningCaption);
    withOneSpace.erase(17, 1);
    EXPECT_EQ(FallbackCaption, withOneSpace);
}

}  // namespace
}  // namespace orvanel
