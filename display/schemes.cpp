#include "app/form1.h"
#include "runtime/conversions.h"

namespace orvanel {

using runtime::QBColor;

// 1 to 15, never 0: black is the background. 1 and 15 come up half as often as the rest.
void Form1::DrawColorIndex() {
    const float r = Rnd(ColorIndex);
    ColorIndex = runtime::RoundToInt16(static_cast<double>(r) * 14.0 + 1.0);
}

// Random foreground and background while the colour scheme is on. The two may match, hiding the
// text until the next shuffle, draw or scheme change.
void Form1::ShuffleColors() {
    if (!ColorOn) {
        return;
    }
    DrawColorIndex();
    Label1.SetForeColor(QBColor(ColorIndex));
    DrawColorIndex();
    Label1.SetBackColor(QBColor(ColorIndex));
}

void Form1::mnuBW_Click() {
    BlackWhiteOn = true;
    ColorOn = false;
    WhiteBlackOn = kFlagOff;
    Label1.SetForeColor(QBColor(0));
    Label1.SetBackColor(QBColor(15));
}

void Form1::mnuColor_Click() {
    ColorOn = true;
    BlackWhiteOn = false;
    WhiteBlackOn = kFlagOff;
    DrawColorIndex();
    Label1.SetForeColor(QBColor(ColorIndex));
    Label1.SetBackColor(QBColor(0));
}

void Form1::mnuWB_Click() {
    WhiteBlackOn = kFlagOn;
    BlackWhiteOn = false;
    ColorOn = false;
    Label1.SetForeColor(QBColor(15));
    Label1.SetBackColor(QBColor(0));
}

}  // namespace orvanel
