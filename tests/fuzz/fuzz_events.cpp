// Sequences of events against Form1 on the fake runtime, with the window's invariants checked
// after every one: a libFuzzer target. See README.md beside it for how to run it, and
// fuzz_decoder.h for the layout of an input.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tests/fuzz/fuzz_decoder.h"
#include "tests/fuzz/fuzz_invariants.h"
#include "tests/fuzz/fuzz_world.h"

namespace {

// Limits that keep each input quick, beside the one SPIN an input may run.
constexpr int kMaxEvents = 200;
constexpr int kMaxStarts = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanel::fuzz;
    Reader input(data, size);
    FuzzRandom random(input.Unsigned(8));
    FuzzFile file;
    std::optional<Program> program;
    program.emplace(random, file);
    CheckStart(*program, 0);

    int starts = 1;
    int spins = 0;
    bool colorDrawn = false;
    size_t checkedBytes = 0;
    for (int eventNumber = 1; eventNumber <= kMaxEvents && !input.Empty(); ++eventNumber) {
        if (program->form.ended) {
            if (starts == kMaxStarts) {
                break;
            }
            ++starts;
            colorDrawn = false;
            program.reset();
            program.emplace(random, file);
            CheckStart(*program, eventNumber);
        }
        program->form.calls.clear();
        program->form.label.refreshedCaptions.clear();
        const Observed before{program->form.label.caption, random.calls, file.appends,
                              file.bytes.size()};

        const std::optional<Kind> kind = PlayEvent(input, *program, random, file, spins);
        if (!kind) {
            continue;
        }
        colorDrawn = colorDrawn || program->form1.State().ColorOn;
        CheckAfter(*program, random, file, before, *kind, colorDrawn, checkedBytes, eventNumber);
    }
    return 0;
}
