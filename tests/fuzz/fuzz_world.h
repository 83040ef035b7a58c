#pragma once

// The world the fuzz target runs the program in: the real generator with a call's answer the
// input may plant, the saved file as bytes, and one run of the program on the fake runtime.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/form1.h"
#include "runtime/files.h"
#include "runtime/random.h"
#include "tests/fakes/fake_runtime.h"

namespace orvanel::fuzz {

constexpr std::u16string_view kFileName = u"Zaruvurid2.txt";

// The real generator, seeded from the input at every start, with one call's answer that the
// input may plant. Zero repeats the value returned last, planted or not, except that a planted
// answer wins over it: the colour scheme's first index is drawn with zero, and can be chosen.
class FuzzRandom final : public runtime::Random {
public:
    explicit FuzzRandom(uint64_t seed) : seed_(seed) {}

    uint64_t calls = 0;

    void Plant(uint64_t callsFromNow, float value) {
        plantedCall_ = calls + callsFromNow + 1;
        plantedValue_ = value;
    }

    void Randomize() override {
        generator_.Seed(seed_ + static_cast<uint64_t>(starts_++));
        last_ = generator_.Rnd(0);
    }

    // Called two thousand times a draw; its comparisons are not worth the fuzzer's tracing.
    __attribute__((no_sanitize("coverage"))) float Rnd(float number) override {
        ++calls;
        if (calls == plantedCall_) {
            last_ = plantedValue_;
        } else if (number != 0) {
            last_ = generator_.Rnd(number);
        }
        return last_;
    }

private:
    runtime::Generator generator_;
    uint64_t seed_;
    int starts_ = 0;
    uint64_t plantedCall_ = 0;
    float plantedValue_ = 0;
    float last_ = 0;
};

// The saved file as bytes, behind the file layer's contract: a block lands whole, or the write
// stops part way, the layer takes back what it wrote, and the file is exactly as before.
class FuzzFile final : public runtime::Files {
public:
    std::string bytes;
    struct Failure {
        uint16_t after;  // bytes of the block written before it fails
        runtime::FileError error;
    };
    std::optional<Failure> failure;  // armed by the input, spent by the next save

    int appends = 0;
    bool lastFailed = false;
    std::string lastBlock;
    std::u16string lastName;

    std::optional<runtime::FileError> Append(std::u16string_view name,
                                             std::string_view block) override {
        ++appends;
        lastName = name;
        lastBlock = block;
        lastFailed = failure.has_value();
        if (!failure) {
            bytes += block;
            return std::nullopt;
        }
        const size_t before = bytes.size();
        bytes += block.substr(0, failure->after % (block.size() + 1));
        bytes.resize(before);
        auto error = std::move(failure->error);
        failure.reset();
        return error;
    }
};

// One run of the program, from Load to its end.
struct Program {
    fakes::FakeForm form;
    Form1 form1;

    Program(FuzzRandom& random, FuzzFile& file) : form1(form, random, file) {
        form.Attach(form1);
        form1.Form_Load();
    }
};

}  // namespace orvanel::fuzz
