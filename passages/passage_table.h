#pragma once

#include <cstdint>
#include <string_view>

namespace orvanel {

inline constexpr int16_t PassageCount = 320;

// Entry 1 to 320 of the table; any other number throws std::out_of_range.
std::u16string_view PassageTable(int16_t number);

// Shown when the window opens: the very caption of entry 123.
extern const std::u16string_view OpeningCaption;

// Shown when a draw yields a number the table lacks. It differs from entry 123 by one space.
extern const std::u16string_view FallbackCaption;

}  // namespace orvanel
