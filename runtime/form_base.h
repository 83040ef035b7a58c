#pragma once

// What a form's life is on every toolkit: Load, then the window centred on its screen and
// shown; the handlers get its events until the program ends, an Unload the handlers do not
// cancel ends the program, and End comes once. A screen reader hears the passage a handler put
// into the label once that handler is through: once for a thousand draws in a row, and once for
// a Previous that brings back the passage shown. The opening passage is held until the window
// is on the screen, so that a reader says it after the window's own name.
//
// A backend derives from it and only translates: it places, shows and tells as its toolkit
// does.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/form.h"

namespace orvanel::runtime {

class FormBase : public Form {
public:
    void Attach(FormEvents& events) { events_ = &events; }
    bool HasEnded() const { return ended_; }

    // Raises Load; then, unless a handler has ended the program, centres the window on its
    // screen and shows it.
    void LoadAndShow();

    // Hands an event to the handlers unless the program has ended.
    template <typename Event>
    void Raise(Event&& event) {
        if (events_ != nullptr && !ended_) {
            ++depth_;
            event(*events_);
            if (--depth_ == 0) {
                TellNews();
            }
        }
    }

    // Overridden only by the test fake, to record the call before it takes this path.
    void Unload() override;
    void End() override;

    // What the backend's label and title report as a handler sets them.
    void NoteLabelCaption() { captionSet_ = true; }
    void NoteTitle(std::u16string_view title);

    // News goes to the screen reader at once once the window is shown; before, it is held.
    void Announce(std::u16string_view news) override;

protected:
    ~FormBase() = default;

    // Takes the window off the screen and has the event loop stop once the running handler
    // returns. Called once, by the first End.
    virtual void LeaveEventLoop() = 0;
    // The window's place: centred on the screen's work area, as far as the window fits.
    virtual void Centre() = 0;
    // On the screen, active, with the keyboard; once it is there and a screen reader has had
    // the window's name, the backend calls TellHeldNews.
    virtual void Show() = 0;
    // Said once by a screen reader, if one runs; nothing is shown.
    virtual void Tell(std::u16string_view news) = 0;

    // The news held while the window was not yet shown, told now, once.
    void TellHeldNews();

    // What a screen reader hears for a label set to caption under this title: the passage, then
    // the number that ends the title, which tells one draw from another of the same passage;
    // "Blank." for an empty label.
    static std::u16string News(std::u16string_view caption, std::u16string_view title);

private:
    void TellNews();

    FormEvents* events_ = nullptr;
    bool unloading_ = false;
    bool ended_ = false;
    int depth_ = 0;  // of handlers running, one inside another
    bool captionSet_ = false;
    bool titleSet_ = false;
    std::u16string title_;
    bool shown_ = false;
    std::optional<std::u16string> heldNews_;
};

}  // namespace orvanel::runtime
