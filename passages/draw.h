#pragma once

// The draw of a passage's number, and the title that names it.

#include <cstdint>
#include <string>

#include "runtime/random.h"

namespace orvanel {

// QuoteNumber <- the number of the next passage, 1 to 322: a thousand passes, each handing the
// number of the pass before to the generator, and then that pass's first value; only the last
// pass's number counts. DrawCount is the passes' counter, and ends one past 1000.
void DrawQuoteNumber(runtime::Random& random, int16_t& QuoteNumber, int16_t& DrawCount);

// "Orvanel  Quo†e   #" and the number, in digits without padding.
std::u16string DrawnTitle(int16_t quoteNumber);

}  // namespace orvanel
