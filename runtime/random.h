#pragma once

// The random generator the handlers draw from. Random is the port, so the unit tests can play
// back scripted values; Generator is the program's own generator, the same on every backend.

#include <cstdint>

namespace orvanel::runtime {

class Random {
public:
    // Seeds the generator from the clock.
    virtual void Randomize() = 0;
    // A value r with 0 <= r < 1. A positive number gives the next value of the sequence, zero
    // repeats the value returned last, and a negative number restarts the sequence from a seed
    // made of that number, so the same negative number always gives the same value.
    virtual float Rnd(float number) = 0;

protected:
    ~Random() = default;
};

// SplitMix64 underneath: fast, one 64-bit word of state, and a full period of 2^64. Each value
// is the top 24 bits of an output scaled by 2^-24, so every multiple of 2^-24 in [0, 1) can
// come out and all of them are exact in single precision.
class Generator final : public Random {
public:
    static constexpr uint64_t kDefaultSeed = 0x4F7276616E656CULL;

    explicit Generator(uint64_t seed = kDefaultSeed);

    void Randomize() override;
    float Rnd(float number) override;

    void Seed(uint64_t seed);

private:
    float Next();

    uint64_t state_ = 0;
    float last_ = 0;
};

}  // namespace orvanel::runtime
