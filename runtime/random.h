#pragma once

// The random generator the handlers draw from. Random is the port, so the unit tests can play
// back scripted values; Generator is the program's own generator, the same on every backend.

#include <cstdint>

namespace orvanel::runtime {

class Generator;

class Random {
public:
    // Seeds the generator from the clock.
    virtual void Randomize() = 0;
    // A value r with 0 <= r < 1. A positive number gives the next value of the sequence, zero
    // repeats the value returned last, and a negative number restarts the sequence from a seed
    // made of that number, so the same negative number always gives the same value.
    virtual float Rnd(float number) = 0;

    // The program's own generator behind this port, or null: a caller that takes many values in
    // a row can then take them without a call through the port for each.
    virtual Generator* OwnGenerator() { return nullptr; }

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
    Generator* OwnGenerator() override { return this; }

    void Seed(uint64_t seed);

    // r2 after `pairs` pairs of calls r1 = Rnd(n), r2 = Rnd(r1), where n is `first` for the first
    // pair and positive for each pair after it; the same values and the same state after as
    // those calls one by one. Only the r1 decide how far the state goes (an r1 of zero repeats
    // itself as r2), so only they and the last r2 are worked out.
    float RndPairs(float first, int pairs);

private:
    float Next();

    uint64_t state_ = 0;
    float last_ = 0;
};

}  // namespace orvanel::runtime
