#include "app/form1.h"

namespace orvanel {

// Brings back the caption of the draw before the latest. The history stays as it is, so the
// next draw still moves the latest draw's caption, not this one, into PreviousCaption.
void Form1::mnuPrev_Click() {
    Label1.SetCaption(PreviousCaption);
}

// A thousand visible draws. Each pass paints what the label holds before drawing the next, and
// no other event is taken until the beep.
void Form1::mnuSpin_Click() {
    for (SpinCount = 1; SpinCount <= 1000; ++SpinCount) {
        Label1.Refresh();
        DrawPassage();
    }
    Me.Beep();
}

}  // namespace orvanel
