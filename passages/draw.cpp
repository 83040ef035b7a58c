#include <string_view>
#include <utility>

#include "app/form1.h"
#include "passages/passage_table.h"
#include "runtime/conversions.h"

namespace orvanel {

namespace {

constexpr std::u16string_view kTitlePrefix = u"Orvanel  Quo\u2020e   #";

}  // namespace

void Form1::DrawPassage() {
    using runtime::QBColor;

    // A thousand passes, each handing the number of the pass before to the generator; only the
    // last number counts. Double precision keeps r2 just below 1 from rounding up to 323.
    for (DrawCount = 1; DrawCount <= 1000; ++DrawCount) {
        const float r1 = Rnd(QuoteNumber);
        const float r2 = Rnd(r1);
        QuoteNumber = runtime::FloorToInt16(static_cast<double>(r2) * 322.0 + 1.0);
    }

    // The title names the number drawn.
    Me.SetCaption(std::u16string(kTitlePrefix) + runtime::DecimalString(QuoteNumber));

    // The passage; the two numbers past the table's end show the fallback, larger.
    Label1.SetFontSize(20.0f);
    if (QuoteNumber >= 1 && QuoteNumber <= PassageCount) {
        Label1.SetCaption(PassageTable(QuoteNumber));
    } else {
        Label1.SetFontSize(26.0f);
        Label1.SetCaption(FallbackCaption);
    }

    // A new passage keeps the colour scheme in force, with a new colour under Color.
    if (ColorOn) {
        DrawColorIndex();
        Label1.SetForeColor(QBColor(ColorIndex));
        Label1.SetBackColor(QBColor(0));
    }
    if (BlackWhiteOn) {
        Label1.SetForeColor(QBColor(0));
        Label1.SetBackColor(QBColor(15));
    }
    if (WhiteBlackOn == kFlagOn) {
        Label1.SetForeColor(QBColor(15));
        Label1.SetBackColor(QBColor(0));
    }

    // Previous shows the passage before this one.
    PreviousCaption = std::move(CurrentCaption);
    CurrentCaption = Label1.Caption();
}

}  // namespace orvanel
