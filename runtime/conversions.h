#pragma once

// The number conversions the handlers' arithmetic relies on, on 16-bit whole numbers. A value
// outside that range throws std::range_error rather than wrapping round to a wrong number; the
// handlers' own arithmetic never comes near it.

#include <cstdint>
#include <string>

namespace orvanel::runtime {

// Nearest whole number, ties to even: 4.5 gives 4, 11.5 gives 12.
int16_t RoundToInt16(double value);

[[noreturn]] void ThrowOutsideInt16();

// The largest whole number not above the value. Inline and without std::floor, which costs a
// call on the baseline x86-64 target: the draw makes a thousand of these.
inline int16_t FloorToInt16(double value) {
    if (!(value >= -32768.0 && value < 32768.0)) {
        ThrowOutsideInt16();
    }
    const int truncated = static_cast<int>(value);  // towards zero
    return static_cast<int16_t>(truncated - (truncated > value ? 1 : 0));
}

// Decimal digits, a minus sign only for negative numbers, no padding.
std::u16string DecimalString(int16_t value);

}  // namespace orvanel::runtime
