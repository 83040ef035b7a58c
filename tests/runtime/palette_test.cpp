/*
 * Checks that the palette maps indexes 0 to 15 to sixteen different colours and throws for the
 * neighbours on either side.
 */
#include "runtime/palette.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <tuple>

namespace orvanel::runtime {
namespace {

TEST(PaletteTest, HasSixteenDistinctColoursFromBlackToWhite) {
    EXPECT_EQ(QBColor(0), kBlack);
    EXPECT_EQ(QBColor(15), kWhite);
    // Tuples supply the ordering std::set needs, and a repeated colour would leave fewer than 16
    // elements.
    std::set<std::tuple<int, int, int>> distinct;
    for (int16_t index = 0; index < 16; ++index) {
        const Rgb color = QBColor(index);
        distinct.emplace(color.red, color.green, color.blue);
    }
    EXPECT_EQ(distinct.size(), 16u);
}

TEST(PaletteTest, IndexOutsideThePaletteThrows) {
    EXPECT_THROW(QBColor(16), std::out_of_range);
    EXPECT_THROW(QBColor(-1), std::out_of_range);
}

}  // namespace
}  // namespace orvanel::runtime
