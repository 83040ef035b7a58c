#pragma once

// What must hold of the window and the saved file after every event; a broken invariant stops
// the run with the reason, as a crash that libFuzzer keeps the input of.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_decoder.h"
#include "tests/fuzz/fuzz_world.h"

namespace orvanel::fuzz {

// The window and the file as they stood before an event.
struct Observed {
    std::u16string caption;
    uint64_t randomCalls;
    int appends;
    size_t fileSize;
};

// The window as Load leaves it: white on black, the opening caption, nothing drawn yet.
void CheckStart(const Program& program, int eventNumber);

// Everything that must hold after an event of this kind. The saved file is checked from
// checkedBytes on, which moves past the whole blocks found there.
void CheckAfter(const Program& program, const FuzzRandom& random, const FuzzFile& file,
                const Observed& before, Kind kind, bool colorDrawn, size_t& checkedBytes,
                int eventNumber);

}  // namespace orvanel::fuzz
