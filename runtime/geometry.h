#pragma once

// The window's arithmetic that is the same on every toolkit: twips to pixels and back, a font's
// points in pixels, and where a window goes on its screen. A backend measures in pixels; the
// handlers, in twips.

#include <algorithm>
#include <cmath>

namespace orvanel::runtime {

inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kPointsPerInch = 72.0;

// Pixels at so many dots per inch, rounded to the nearest, never negative.
inline int TwipsToPixels(double twips, double dpi) {
    return std::max(0, static_cast<int>(std::lround(twips * dpi / kTwipsPerInch)));
}

inline float PixelsToTwips(int pixels, double dpi) {
    return static_cast<float>(pixels * kTwipsPerInch / dpi);
}

// A font's height in whole pixels at so many dots per inch, rounded to the nearest, never under
// one.
inline int PointsToPixels(double points, double dpi) {
    return std::max(1, static_cast<int>(std::lround(points * dpi / kPointsPerInch)));
}

// Where a window of this length starts on one axis of the screen's work area: centred where it
// fits, and otherwise at the area's start, so that on a small screen the title bar's left end
// and the first menu item stay in sight.
inline int CentredStart(int length, int areaStart, int areaLength) {
    return length <= areaLength ? areaStart + (areaLength - length) / 2 : areaStart;
}

}  // namespace orvanel::runtime
