#include "passages/passage_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "runtime/text.h"

namespace orvanel {
namespace {

// The table's words and lengths are the generator's to guard: the passage_table_regenerates
// test compares the checked-in table with what tools/make_passage_table.py makes from the King
// James text. What is left here is that the program carries that file as it is, and what the
// program needs of any table.

std::u16string_view Entry(int n) {
    return PassageTable(static_cast<int16_t>(n));
}

// The build stores the table in a form of its own; what it gives back is line N of the data file.
TEST(PassageTableTest, EveryEntryIsItsLineOfTheDataFile) {
    std::ifstream file(ORVANEL_PASSAGES_TXT, std::ios::binary);
    ASSERT_TRUE(file) << "cannot open " << ORVANEL_PASSAGES_TXT;
    std::string line;
    int n = 0;
    while (std::getline(file, line) && n < PassageCount) {
        ++n;
        EXPECT_EQ(Entry(n), runtime::FromUtf8(line)) << n;
    }
    EXPECT_EQ(n, PassageCount);
    EXPECT_FALSE(std::getline(file, line)) << "a line after the last entry";
}

TEST(PassageTableTest, AnswersOneToThreeHundredAndTwentyAndThrowsOutside) {
    for (int n = 1; n <= PassageCount; ++n) {
        EXPECT_FALSE(Entry(n).empty()) << n;
    }
    EXPECT_THROW(PassageTable(0), std::out_of_range);
    EXPECT_THROW(PassageTable(PassageCount + 1), std::out_of_range);
    EXPECT_THROW(PassageTable(-1), std::out_of_range);
}

// Save writes Windows-1252, which would turn any other character into "?".
TEST(PassageTableTest, EveryCaptionIsSavedWithoutLoss) {
    for (int n = 1; n <= PassageCount; ++n) {
        const std::u16string_view caption = Entry(n);
        const std::string saved = runtime::ToWindows1252(caption);
        EXPECT_EQ(saved.size(), caption.size()) << n;
        for (size_t i = 0; i < caption.size(); ++i) {
            if (saved[i] == '?') {
                EXPECT_EQ(caption[i], u'?') << n << " at " << i;
            }
        }
    }
}

// The fallback is written by hand beside the generated table, so it is pinned here.
TEST(PassageTableTest, OpeningCaptionIsEntry123AndTheFallbackDiffersByOneSpace) {
    EXPECT_EQ(OpeningCaption, Entry(123));
    EXPECT_EQ(FallbackCaption,
              u"Psalms 119:162 -> I rejoice at thy word, as one that findeth great spoil.");
    std::u16string withOneSpace(OpeningCaption);
    withOneSpace.erase(17, 1);
    EXPECT_EQ(FallbackCaption, withOneSpace);
}

}  // namespace
}  // namespace orvanel
