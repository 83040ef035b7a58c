#include "app/form1.h"

#include <array>
#include <cmath>

#include "passages/draw.h"
#include "passages/history.h"
#include "passages/passage_table.h"
#include "runtime/conversions.h"
#include "save/save_passage.h"

namespace orvanel {

namespace {

using runtime::kBlack;
using runtime::kWhite;
using runtime::MenuItemDesign;

constexpr std::array<MenuItemDesign, 8> kMenu = {{
    {Form1::mnuExit, u"E&xit"},
    {Form1::mnuPrev, u"Pre&vious"},
    {Form1::mnuPrint, u"&Save"},
    {Form1::mnuDisplay, u"Display"},
    {Form1::mnuColor, u"Color", Form1::mnuDisplay},
    {Form1::mnuBW, u"BlackWhite", Form1::mnuDisplay},
    {Form1::mnuWB, u"WhiteBlack", Form1::mnuDisplay},
    {Form1::mnuSpin, u"SPIN"},
}};

constexpr runtime::FormDesign kDesign{
    .caption = u"                             Orvanel",
    .backColor = kBlack,
    .foreColor = kWhite,
    .innerWidth = 9915,
    .innerHeight = 5190,
    .font = {u"Arial", 12, true},
    .labelWidth = 9915,
    .labelHeight = 5190,
    .labelBackColor = kBlack,
    .labelForeColor = kWhite,
    .labelFont = {u"Microsoft Sans Serif", 20.25f, true},
    .menu = kMenu,
};

// A passage's size, and the larger one of the opening passage and of the fallback.
constexpr float kPassagePoints = 20.0f;
constexpr float kLargePoints = 26.0f;

// The title of a failed save's message.
constexpr std::u16string_view kTitleWord = u"Orvanel";

}  // namespace

const runtime::FormDesign& Form1::Design() {
    return kDesign;
}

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
    Label1.SetWidth(runtime::RoundToInt16(Me.ScaleWidth()));
    Label1.SetHeight(runtime::RoundToInt16(Me.ScaleHeight()));

    random_.Randomize();
    QuoteNumber = 0;
    Label1.SetFontSize(kLargePoints);
    Label1.SetCaption(OpeningCaption);
}

void Form1::DrawPassage() {
    DrawQuoteNumber(random_, QuoteNumber, DrawCount);
    Me.SetCaption(DrawnTitle(QuoteNumber));

    // The two numbers past the table's end show the fallback, larger.
    Label1.SetFontSize(kPassagePoints);
    if (QuoteNumber >= 1 && QuoteNumber <= PassageCount) {
        Label1.SetCaption(PassageTable(QuoteNumber));
    } else {
        Label1.SetFontSize(kLargePoints);
        Label1.SetCaption(FallbackCaption);
    }

    // A new passage keeps the scheme in force, with a new colour under Color.
    if (ColorOn) {
        ApplyScheme(Scheme::Color);
    }
    if (BlackWhiteOn) {
        ApplyScheme(Scheme::BlackWhite);
    }
    if (WhiteBlackOn == kFlagOn) {
        ApplyScheme(Scheme::WhiteBlack);
    }

    RememberCaption(Label1.Caption(), CurrentCaption, PreviousCaption);
}

// Each key code runs its command whatever modifiers are held; every other code does nothing.
void Form1::Form_KeyDown(int16_t& KeyCode, int16_t /*Shift*/) {
    struct KeyCommand {
        int16_t keyCode;
        void (Form1::*command)();
    };
    static constexpr std::array<KeyCommand, 11> kKeyCommands = {{
        {8, &Form1::mnuPrev_Click},    // Backspace
        {9, &Form1::DrawPassage},      // Tab
        {13, &Form1::DrawPassage},     // Enter
        {27, &Form1::mnuExit_Click},   // Esc
        {32, &Form1::DrawPassage},     // Space
        {66, &Form1::DrawPassage},     // B
        {67, &Form1::ShuffleColors},   // C
        {78, &Form1::DrawPassage},     // N
        {83, &Form1::mnuPrint_Click},  // S
        {86, &Form1::DrawPassage},     // V
        {90, &Form1::mnuSpin_Click},   // Z
    }};

    for (const auto& [keyCode, command] : kKeyCommands) {
        if (keyCode == KeyCode) {
            (this->*command)();
            return;
        }
    }
}

// Random foreground and background while the colour scheme is on. The two may match, hiding the
// text until the next shuffle, draw or scheme change.
void Form1::ShuffleColors() {
    if (!ColorOn) {
        return;
    }
    DrawColorIndex(random_, ColorIndex);
    Label1.SetForeColor(runtime::QBColor(ColorIndex));
    DrawColorIndex(random_, ColorIndex);
    Label1.SetBackColor(runtime::QBColor(ColorIndex));
}

void Form1::mnuBW_Click() {
    BlackWhiteOn = true;
    ColorOn = false;
    WhiteBlackOn = kFlagOff;
    ApplyScheme(Scheme::BlackWhite);
}

void Form1::mnuColor_Click() {
    ColorOn = true;
    BlackWhiteOn = false;
    WhiteBlackOn = kFlagOff;
    ApplyScheme(Scheme::Color);
}

void Form1::mnuWB_Click() {
    WhiteBlackOn = kFlagOn;
    BlackWhiteOn = false;
    ColorOn = false;
    ApplyScheme(Scheme::WhiteBlack);
}

// A failed save leaves the program as it was, without the beep that tells of a save done and
// the word a screen reader says for it.
void Form1::mnuPrint_Click() {
    if (const auto failure = SavePassage(files_, Label1.Caption())) {
        Me.ShowError(kTitleWord, *failure);
        return;
    }
    Me.Beep();
    Me.Announce(u"Saved.");
}

// The history stays as it is, so the next draw still moves the latest draw's caption, not this
// one, into PreviousCaption.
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

void Form1::ApplyScheme(Scheme scheme) {
    const SchemeColors colors = ColorsOf(scheme, random_, ColorIndex);
    Label1.SetForeColor(colors.fore);
    Label1.SetBackColor(colors.back);
}

}  // namespace orvanel
