#pragma once

// What a form's life is on every toolkit: the handlers get its events until the program ends,
// an Unload the handlers do not cancel ends the program, and End comes once.

#include "runtime/form.h"

namespace orvanel::runtime {

class FormBase : public Form {
public:
    void Attach(FormEvents& events) { events_ = &events; }
    bool HasEnded() const { return ended_; }

    // Hands an event to the handlers unless the program has ended.
    template <typename Event>
    void Raise(Event&& event) {
        if (events_ != nullptr && !ended_) {
            event(*events_);
        }
    }

    // Overridden only by the test fake, to record the call before it takes this path.
    void Unload() override;
    void End() override;

protected:
    ~FormBase() = default;

    // Takes the window off the screen and has the event loop stop once the running handler
    // returns. Called once, by the first End.
    virtual void LeaveEventLoop() = 0;

private:
    FormEvents* events_ = nullptr;
    bool unloading_ = false;
    bool ended_ = false;
};

}  // namespace orvanel::runtime
