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

float Generator::Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<float>(z >> 40) * 0x1p-24f;
}

}  // namespace orvanel::runtime
