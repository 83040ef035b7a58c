#pragma once

#include "app/form1.h"
#include "tests/fakes/fake_runtime.h"

namespace orvanel::fakes {

// A Form1 on the fake runtime, as the backend would raise its events.
struct Rig {
    FakeForm form;
    FakeRandom random;
    FakeFiles files;
    Form1 form1{form, random, files};

    Rig() { form.Attach(form1); }

    // Load, then forget what it did, so a test sees only its own calls.
    Rig& Loaded() {
        form1.Form_Load();
        form.calls.clear();
        random.arguments.clear();
        return *this;
    }

    const WindowState& state() const { return form1.State(); }
};

}  // namespace orvanel::fakes
