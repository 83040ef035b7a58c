/*
 * Checks the conversions from double to 16 bits and the decimal text of 16-bit numbers. One table
 * of values feeds both roundings, and separate tests cover results that do not fit and the text.
 */
#include "runtime/conversions.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace orvanel::runtime {
namespace {

// One input with both expected results, so a case can show where the roundings part: 2.5001 gives
// 3 and 2.
struct RoundCase {
    double value;
    int16_t nearest;
    int16_t floor;
};

class ConversionsTest : public testing::TestWithParam<RoundCase> {};

TEST_P(ConversionsTest, RoundsToNearestWithTiesToEvenAndFloors) {
    EXPECT_EQ(RoundToInt16(GetParam().value), GetParam().nearest);
    EXPECT_EQ(FloorToInt16(GetParam().value), GetParam().floor);
}

// The range applies to the result, not the input: 32767.4 is above the largest int16_t, yet both
// roundings give 32767.
INSTANTIATE_TEST_SUITE_P(Cases, ConversionsTest,
                         testing::Values(RoundCase{4.5, 4, 4},     // colour index ties
                                         RoundCase{11.5, 12, 11},  //
                                         RoundCase{0.5, 0, 0},     //
                                         RoundCase{1.5, 2, 1},     //
                                         RoundCase{2.4999, 2, 2},  //
                                         RoundCase{2.5001, 3, 2},  //
                                         RoundCase{-0.5, 0, -1},   //
                                         RoundCase{-1.5, -2, -2},  //
                                         RoundCase{-2.5, -2, -3},  //
                                         RoundCase{322.99998, 323, 322},
                                         RoundCase{32767.4, 32767, 32767}));

TEST(ConversionsTest, OutsideTheSixteenBitRangeThrows) {
    EXPECT_THROW(RoundToInt16(32767.5), std::range_error);  // ties to the even 32768
    // Floors to -32769, while rounding to nearest would tie to the even -32768, which fits.
    EXPECT_THROW(FloorToInt16(-32768.5), std::range_error);
    EXPECT_THROW(RoundToInt16(1e300), std::range_error);
    // NaN compares false with both bounds, so a plain "below or above" check would let it through.
    EXPECT_THROW(FloorToInt16(std::numeric_limits<double>::quiet_NaN()), std::range_error);
}

TEST(ConversionsTest, DecimalStringHasNoPaddingAndASignOnlyWhenNegative) {
    EXPECT_EQ(DecimalString(7), u"7");
    EXPECT_EQ(DecimalString(57), u"57");
    EXPECT_EQ(DecimalString(322), u"322");
    EXPECT_EQ(DecimalString(0), u"0");
    // The magnitude 32768 does not fit in int16_t, so the digits cannot come from negating within
    // that type.
    EXPECT_EQ(DecimalString(-32768), u"-32768");
}

}  // namespace
}  // namespace orvanel::runtime
