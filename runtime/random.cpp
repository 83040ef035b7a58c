#include "runtime/random.h"

#include <bit>
#include <chrono>

namespace orvanel::runtime {

Generator::Generator(uint64_t seed) {
    Seed(seed);
}

void Generator::Seed(uint64_t seed) {
    state_ = seed;
    // A value to repeat even before the first draw, since the program's very first call is
    // made with zero.
    last_ = Next();
}

void Generator::Randomize() {
    // Two clocks, so that two starts within one tick of the wall clock still differ.
    const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
    Seed(static_cast<uint64_t>(wall) ^ std::rotl(static_cast<uint64_t>(steady), 32));
}

float Generator::Rnd(float number) {
    if (number < 0) {
        Seed(std::bit_cast<uint32_t>(number));
        return last_;
    }
    if (number > 0) {
        last_ = Next();
    }
    return last_;  // also for zero and NaN: the value returned last
}

namespace {

constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

// The 24 bits a value is made of, from the state after its step.
constexpr uint32_t ValueBits(uint64_t state) {
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 40);
}

constexpr float ValueOf(uint32_t bits) {
    return static_cast<float>(bits) * 0x1p-24f;
}

}  // namespace

float Generator::Next() {
    state_ += kGamma;
    return ValueOf(ValueBits(state_));
}

float Generator::RndPairs(float first, int pairs) {
    if (pairs <= 0) {
        return last_;
    }
    Rnd(Rnd(first));
    // In registers from here on: each step adds the same constant, and a value is worked out
    // only where it matters.
    uint64_t state = state_;
    bool repeated = false;  // the last pair's r1 was zero, and its r2 the same zero
    for (int pair = 1; pair < pairs; ++pair) {
        state += kGamma;  // r1
        repeated = ValueBits(state) == 0;
        if (!repeated) {
            state += kGamma;  // r2
        }
    }
    state_ = state;
    if (pairs > 1) {
        last_ = repeated ? 0.0f : ValueOf(ValueBits(state));
    }
    return last_;
}

}  // namespace orvanel::runtime
