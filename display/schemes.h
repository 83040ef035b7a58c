#pragma once

// The three colour schemes the Display menu offers, as one table, and the colour draw of the
// colour scheme. The draw and the menu items take a scheme's colours from here alike.

#include <cstdint>

#include "runtime/palette.h"
#include "runtime/random.h"

namespace orvanel {

enum class Scheme {
    Color,       // a random foreground on black
    BlackWhite,  // black on white
    WhiteBlack,  // white on black, the scheme at start
};

struct SchemeColors {
    runtime::Rgb fore;
    runtime::Rgb back;
};

// ColorIndex <- a palette index from 1 to 15, drawn from the generator with the index drawn
// before; never 0, which is the black behind the text. 1 and 15 come up half as often as the
// rest.
void DrawColorIndex(runtime::Random& random, int16_t& ColorIndex);

// The scheme's two colours. The colour scheme's foreground is drawn anew each time
// (DrawColorIndex); the other schemes leave ColorIndex alone.
SchemeColors ColorsOf(Scheme scheme, runtime::Random& random, int16_t& ColorIndex);

}  // namespace orvanel
