#pragma once

// The draw benchmarks' floor: 2000 plain SplitMix64 steps, the generator's own arithmetic with
// nothing around it, compiled beside the draw it is compared with.

#include <cstdint>

namespace orvanel::bench {

// Each value's 24 bits are folded into the result, so that no step can be left out.
inline uint64_t SplitMix64Steps(uint64_t& state) {
    uint64_t folded = 0;
    for (int step = 0; step < 2000; ++step) {
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        folded ^= z >> 40;
    }
    return folded;
}

}  // namespace orvanel::bench
