#include "runtime/conversions.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace orvanel::runtime {

void ThrowOutsideInt16() {
    throw std::range_error("value outside the 16-bit integer range");
}

namespace {

int16_t CheckedInt16(double whole) {
    if (!(whole >= std::numeric_limits<int16_t>::min() &&
          whole <= std::numeric_limits<int16_t>::max())) {
        ThrowOutsideInt16();
    }
    return static_cast<int16_t>(whole);
}

}  // namespace

int16_t RoundToInt16(double value) {
    // Spelled out rather than left to std::nearbyint, which follows whatever rounding mode the
    // floating-point environment happens to be in.
    const double below = std::floor(value);
    const double fraction = value - below;
    const bool belowIsOdd = std::fmod(below, 2.0) != 0.0;
    const bool up = fraction > 0.5 || (fraction == 0.5 && belowIsOdd);
    return CheckedInt16(up ? below + 1.0 : below);
}

std::u16string DecimalString(int16_t value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

}  // namespace orvanel::runtime
