/*
 * Keeps the passages in a compile-time array, which serves lookups by number and the opening
 * caption.
 */
#include "passages/passage_table.h"

#include <array>

namespace orvanel {

namespace {

constexpr std::array<std::u16string_view, PassageCount> kPassages = {
#include "passages/passage_table.inc"
};

}  // namespace

std::u16string_view PassageTable(int16_t number) {
    // Number 0 gives -1, which wraps to a huge index, so at() throws.
    return kPassages.at(static_cast<size_t>(number - 1));
}

const std::u16string_view OpeningCaption = kPassages[123 - 1];

const std::u16string_view FallbackCaption =
    u"Psalms 119:162 -> I rejoice at thy word, as one that findeth great spoil.";

}  // namespace orvanel
