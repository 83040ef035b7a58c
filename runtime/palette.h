#pragma once

#include <cstdint>

namespace orvanel::runtime {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;

    friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

// The fixed 16-colour palette of the classic PC text modes: 0 black, 7 light grey, 8 dark grey,
// 15 white. An index outside 0 to 15 throws std::out_of_range.
Rgb QBColor(int16_t index);

}  // namespace orvanel::runtime
