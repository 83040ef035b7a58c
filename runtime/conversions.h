#pragma once

// The number conversions the handlers' arithmetic relies on. A value outside the 16-bit range
// throws std::range_error, as an overflow would end a program on the original runtime; the
// handlers' own arithmetic never comes near it.

#include <cstdint>
#include <string>

namespace orvanel::runtime {

// Nearest whole number, ties to even: 4.5 gives 4, 11.5 gives 12.
int16_t RoundToInt16(double value);

// The largest whole number not above the value.
int16_t FloorToInt16(double value);

// Decimal digits, a minus sign only for negative numbers, no padding.
std::u16string DecimalString(int16_t value);

}  // namespace orvanel::runtime
