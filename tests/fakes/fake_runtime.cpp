#include "tests/fakes/fake_runtime.h"

#include <cmath>
#include <cstdio>

#include "runtime/text.h"

namespace orvanel::fakes {

std::string ColorName(runtime::Rgb color) {
    // Seven characters and the terminator fill the buffer exactly, as long as each channel fits
    // two hex digits.
    char name[8];
    std::snprintf(name, sizeof name, "#%02X%02X%02X", color.red, color.green, color.blue);
    return name;
}

namespace {

std::string Number(double value) {
    char text[32];
    // %g drops trailing zeros, so 20 is recorded as "20" and not "20.000000".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

void FakeLabel::SetWidth(int16_t twips) {
    width = twips;
    form_.Record("Label1.Width=" + Number(twips));
}

void FakeLabel::SetHeight(int16_t twips) {
    height = twips;
    form_.Record("Label1.Height=" + Number(twips));
}

void FakeLabel::SetFontSize(float points) {
    fontSize = points;
    form_.Record("Label1.FontSize=" + Number(points));
}

void FakeLabel::SetCaption(std::u16string_view text) {
    caption = text;
    form_.Record("Label1.Caption=" + runtime::ToUtf8(text));
    form_.NoteLabelCaption();
}

void FakeLabel::SetForeColor(runtime::Rgb color) {
    foreColor = color;
    form_.Record("Label1.ForeColor=" + ColorName(color));
}

void FakeLabel::SetBackColor(runtime::Rgb color) {
    backColor = color;
    form_.Record("Label1.BackColor=" + ColorName(color));
}

void FakeLabel::Refresh() {
    refreshedCaptions.push_back(runtime::ToUtf8(caption));
    form_.Record("Label1.Refresh");
}

void FakeForm::Record(std::string call) {
    calls.push_back(std::move(call));
}

void FakeForm::SetCaption(std::u16string_view text) {
    title = text;
    Record("Caption=" + runtime::ToUtf8(text));
    NoteTitle(text);
}

void FakeForm::SetWidth(float twips) {
    // Keeps the rounded width but records the one asked for: with a step of 15, 1000 is stored as
    // 1005 and logged as "Width=1000".
    width = std::round(twips / widthStep) * widthStep;
    Record("Width=" + Number(twips));
}

void FakeForm::SetHeight(float twips) {
    height = twips;
    Record("Height=" + Number(twips));
}

void FakeForm::Unload() {
    Record("Unload");
    FormBase::Unload();
}

void FakeForm::End() {
    Record("End");
    FormBase::End();
}

void FakeForm::Beep() {
    Record("Beep");
}

void FakeForm::Announce(std::u16string_view news) {
    Record("Announce=" + runtime::ToUtf8(news));
    FormBase::Announce(news);
}

void FakeForm::Centre() {
    Record("Centre");
}

void FakeForm::Show() {
    Record("Show");
}

void FakeForm::Tell(std::u16string_view news) {
    Record("Tell=" + runtime::ToUtf8(news));
}

void FakeForm::ShowError(std::u16string_view boxTitle, std::u16string_view message) {
    Record("ShowError=" + runtime::ToUtf8(boxTitle) + "|" + runtime::ToUtf8(message));
}

void FakeRandom::ScriptDraw(float r2, float filler) {
    // Goes behind whatever is already scripted, so draws can be queued; 1999 fillers and r2 make
    // the 2000 calls of one draw.
    script.insert(script.end(), 1999, filler);
    script.push_back(r2);
}

float FakeRandom::Rnd(float number) {
    arguments.push_back(number);
    if (script.empty()) {
        return fallback;
    }
    const float value = script.front();
    script.pop_front();
    return value;
}

std::optional<runtime::FileError> FakeFiles::Append(std::u16string_view name,
                                                    std::string_view bytes) {
    names.emplace_back(name);
    // The failure is not cleared here, so later appends fail too; the name is noted either way,
    // the bytes only on success.
    if (failure) {
        return failure;
    }
    written += bytes;
    return std::nullopt;
}

}  // namespace orvanel::fakes
