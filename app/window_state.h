#pragma once

#include <cstdint>
#include <string>

namespace orvanel {

// WhiteBlackOn is a 16-bit flag rather than a boolean, and the handlers compare it with these.
inline constexpr int16_t kFlagOn = -1;
inline constexpr int16_t kFlagOff = 0;

// Everything the window remembers between events. It lives as long as the window.
struct WindowState {
    bool ColorOn = false;
    bool BlackWhiteOn = false;
    int16_t WhiteBlackOn = kFlagOff;
    int16_t ColorIndex = 0;   // palette index drawn last for the colour scheme
    int16_t QuoteNumber = 0;  // passage number drawn last
    int16_t DrawCount = 0;    // loop counter of the draw
    int16_t SpinCount = 0;    // loop counter of SPIN
    std::u16string CurrentCaption;
    std::u16string PreviousCaption;
};

}  // namespace orvanel
