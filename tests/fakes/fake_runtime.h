#pragma once

// A runtime that records what the handlers ask of it and plays back scripted random values.
// Captions are recorded as UTF-8 (runtime/text.h) so that failures print readably.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/form.h"
#include "runtime/form_base.h"
#include "runtime/random.h"

namespace orvanel::fakes {

std::string ColorName(runtime::Rgb color);

class FakeForm;

class FakeLabel final : public runtime::Label {
public:
    explicit FakeLabel(FakeForm& form) : form_(form) {}

    int16_t width = 0;
    int16_t height = 0;
    float fontSize = 0;
    std::u16string caption;
    runtime::Rgb foreColor = runtime::kWhite;
    runtime::Rgb backColor = runtime::kBlack;
    // The caption the label held at each Refresh.
    std::vector<std::string> refreshedCaptions;

    void SetWidth(int16_t twips) override;
    void SetHeight(int16_t twips) override;
    void SetFontSize(float points) override;
    void SetCaption(std::u16string_view text) override;
    std::u16string Caption() const override { return caption; }
    void SetForeColor(runtime::Rgb color) override;
    void SetBackColor(runtime::Rgb color) override;
    void Refresh() override;

private:
    FakeForm& form_;
};

// The real form life (FormBase) with every call recorded.
class FakeForm final : public runtime::FormBase {
public:
    // The window system's own rounding of the outer width, and the frame around the inner area.
    float widthStep = 15;
    float frameWidth = 0;
    float frameHeight = 300;

    // Everything asked of the form and its label, in order: "Label1.FontSize=20", "Caption=...".
    std::vector<std::string> calls;

    std::u16string title;
    float width = 0;
    float height = 0;
    bool ended = false;  // the event loop left
    FakeLabel label{*this};

    void Record(std::string call);
    // The close box, as a backend raises it: Unload, without a handler's call to record.
    void CloseBox() { FormBase::Unload(); }

    void SetCaption(std::u16string_view text) override;
    void SetWidth(float twips) override;
    void SetHeight(float twips) override;
    float Width() const override { return width; }
    float ScaleWidth() const override { return width - frameWidth; }
    float ScaleHeight() const override { return height - frameHeight; }
    runtime::Label& Label1() override { return label; }
    void Unload() override;
    void End() override;
    void Beep() override;
    void ShowError(std::u16string_view boxTitle, std::u16string_view message) override;
    void Announce(std::u16string_view news) override;

    // The screen reader hears the news held until the window was shown.
    void Shown() { TellHeldNews(); }

protected:
    void LeaveEventLoop() override { ended = true; }
    void Centre() override;
    void Show() override;
    // What a screen reader is told, recorded as "Tell=": Announce is the handlers' call, which
    // the form holds until it is shown.
    void Tell(std::u16string_view news) override;
};

class FakeRandom final : public runtime::Random {
public:
    // Played back from the front, each value once; then every call answers `fallback`.
    std::deque<float> script;
    float fallback = 0.5f;

    std::vector<float> arguments;
    int randomizeCalls = 0;

    // Scripts one whole draw whose last value is r2 (and so whose number is floor(r2*322+1)).
    void ScriptDraw(float r2, float filler = 0.5f);

    void Randomize() override { ++randomizeCalls; }
    float Rnd(float number) override;
};

class FakeFiles final : public runtime::Files {
public:
    std::string written;  // everything appended, to any name
    std::vector<std::u16string> names;
    std::optional<runtime::FileError> failure;

    std::optional<runtime::FileError> Append(std::u16string_view name,
                                             std::string_view bytes) override;
};

}  // namespace orvanel::fakes
