#include "passages/draw.h"

#include <string_view>

#include "runtime/conversions.h"

namespace orvanel {

namespace {

constexpr std::u16string_view kTitlePrefix = u"Orvanel  Quo\u2020e   #";
constexpr int16_t kPasses = 1000;

// Double precision keeps r2 just below 1 from rounding up to 323.
int16_t NumberOf(float r2) {
    return runtime::FloorToInt16(static_cast<double>(r2) * 322.0 + 1.0);
}

}  // namespace

void DrawQuoteNumber(runtime::Random& random, int16_t& QuoteNumber, int16_t& DrawCount) {
    if (runtime::Generator* own = random.OwnGenerator()) {
        // Every pass's number is 1 or more, so each pass after the first hands the generator a
        // positive number: the program's own generator runs all of them in one call.
        QuoteNumber = NumberOf(own->RndPairs(QuoteNumber, kPasses));
        DrawCount = kPasses + 1;
        return;
    }
    for (DrawCount = 1; DrawCount <= kPasses; ++DrawCount) {
        const float r1 = random.Rnd(QuoteNumber);
        const float r2 = random.Rnd(r1);
        QuoteNumber = NumberOf(r2);
    }
}

std::u16string DrawnTitle(int16_t quoteNumber) {
    return std::u16string(kTitlePrefix) + runtime::DecimalString(quoteNumber);
}

}  // namespace orvanel
