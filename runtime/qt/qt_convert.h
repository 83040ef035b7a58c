#pragma once

// Twips, points, colours and text as Qt takes them, for every part of the Qt window. Qt works
// in logical pixels at 96 dpi, and scales them itself on a high-dpi screen.

#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

#include "runtime/form.h"
#include "runtime/geometry.h"

namespace orvanel::runtime::qt {

inline constexpr double kLogicalDpi = 96.0;

inline int ToPixels(double twips) {
    return TwipsToPixels(twips, kLogicalDpi);
}

inline float ToTwips(int pixels) {
    return PixelsToTwips(pixels, kLogicalDpi);
}

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline QColor ToQColor(Rgb color) {
    return {color.red, color.green, color.blue};
}

// Points to whole logical pixels at 96 dpi, as the window's twips are, rather than through the
// screen's own font dpi: the text then keeps its size against the window.
inline int PointsToPixels(float points) {
    return runtime::PointsToPixels(points, kLogicalDpi);
}

// The design's font, with a family metrically compatible with the Windows ones behind it for
// machines that lack them.
inline QFont ToQFont(const FontDesign& design) {
    QFont font;
    font.setFamilies({ToQString(design.family), "Liberation Sans"});
    font.setPixelSize(PointsToPixels(design.points));
    font.setBold(design.bold);
    return font;
}

}  // namespace orvanel::runtime::qt
