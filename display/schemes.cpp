#include "display/schemes.h"

#include <array>

#include "runtime/conversions.h"

namespace orvanel {

namespace {

// A foreground drawn from the palette, rather than one fixed index.
constexpr int16_t kDrawn = -1;

struct SchemePalette {
    Scheme scheme;
    int16_t fore;  // palette index, or kDrawn
    int16_t back;
};

// In the order of Scheme, so that a scheme is its own index.
constexpr std::array<SchemePalette, 3> kSchemes = {{
    {Scheme::Color, kDrawn, 0},
    {Scheme::BlackWhite, 0, 15},
    {Scheme::WhiteBlack, 15, 0},
}};
static_assert(kSchemes[static_cast<size_t>(Scheme::Color)].scheme == Scheme::Color &&
              kSchemes[static_cast<size_t>(Scheme::BlackWhite)].scheme == Scheme::BlackWhite &&
              kSchemes[static_cast<size_t>(Scheme::WhiteBlack)].scheme == Scheme::WhiteBlack);

}  // namespace

void DrawColorIndex(runtime::Random& random, int16_t& ColorIndex) {
    const float r = random.Rnd(ColorIndex);
    ColorIndex = runtime::RoundToInt16(static_cast<double>(r) * 14.0 + 1.0);
}

SchemeColors ColorsOf(Scheme scheme, runtime::Random& random, int16_t& ColorIndex) {
    const SchemePalette& colors = kSchemes.at(static_cast<size_t>(scheme));
    if (colors.fore == kDrawn) {
        DrawColorIndex(random, ColorIndex);
        return {runtime::QBColor(ColorIndex), runtime::QBColor(colors.back)};
    }
    return {runtime::QBColor(colors.fore), runtime::QBColor(colors.back)};
}

}  // namespace orvanel
