#include "app/form1.h"

#include <cmath>

#include "passages/passage_table.h"
#include "runtime/conversions.h"

namespace orvanel {

using runtime::RoundToInt16;

Form1::Form1(runtime::Form& me, runtime::Random& random, runtime::Files& files)
    : Me(me), Label1(me.Label1()), random_(random), files_(files) {}

void Form1::Form_Load() {
    // Start in white on black, the colours the window and the label are designed with.
    ColorOn = false;
    BlackWhiteOn = false;
    WhiteBlackOn = kFlagOn;

    // A golden-ratio window. The width is read back, so that any rounding the window system
    // applied to it carries into the height.
    Me.SetWidth(10000.0f);
    const double s = std::sqrt(5.0);
    Me.SetHeight(static_cast<float>(Me.Width() / ((s + 1.0) / 2.0)));

    // The label covers the whole inner area.
    Label1.SetWidth(RoundToInt16(Me.ScaleWidth()));
    Label1.SetHeight(RoundToInt16(Me.ScaleHeight()));

    random_.Randomize();
    QuoteNumber = 0;
    Label1.SetFontSize(26.0f);
    Label1.SetCaption(OpeningCaption);
}

void Form1::Menu_Click(int id) {
    switch (static_cast<MenuId>(id)) {
        case mnuExit:
            return mnuExit_Click();
        case mnuPrev:
            return mnuPrev_Click();
        case mnuPrint:
            return mnuPrint_Click();
        case mnuDisplay:
            return;  // only opens its drop-down
        case mnuColor:
            return mnuColor_Click();
        case mnuBW:
            return mnuBW_Click();
        case mnuWB:
            return mnuWB_Click();
        case mnuSpin:
            return mnuSpin_Click();
    }
}

// The four ways out. Unloading raises Form_Unload at once, which ends the program inside the
// first step; when the handler already runs inside Form_Unload, that step does nothing.

void Form1::Form_Deactivate() {
    Me.Unload();
    Me.End();
}

void Form1::Form_Terminate() {
    Me.Unload();
    Me.End();
}

void Form1::Form_Unload(int16_t& /*Cancel*/) {
    Me.Unload();
    Me.End();
}

void Form1::mnuExit_Click() {
    Me.Unload();
    Me.End();
}

}  // namespace orvanel
