#include "runtime/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orvanel::runtime {
namespace {

TEST(GeneratorTest, ValuesAreMultiplesOfTwoToTheMinus24InTheUnitInterval) {
    Generator generator;
    float smallest = 1;
    float largest = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        const float r = generator.Rnd(1);
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        // Scaling by a power of two is exact in float, so a value off the grid keeps a fraction.
        const float scaled = r * 0x1p24f;
        ASSERT_EQ(scaled, std::floor(scaled)) << r;
        smallest = std::min(smallest, r);
        largest = std::max(largest, r);
    }
    // A million draws of 2^24 values come within a few parts in a million of both ends.
    EXPECT_LT(smallest, 1e-4f);
    EXPECT_GT(largest, 1 - 1e-4f);
}

TEST(GeneratorTest, BucketsAreEvenlyFilled) {
    Generator generator(12345);
    constexpr int kBuckets = 100;
    constexpr int kDraws = 1'000'000;
    std::vector<int> counts(kBuckets);
    for (int i = 0; i < kDraws; ++i) {
        // Even the largest value, 1 - 2^-24, times 100 rounds to just below 100 in float, so the
        // index ends at 99.
        ++counts[static_cast<size_t>(generator.Rnd(7) * kBuckets)];
    }
    double chiSquare = 0;
    for (const int count : counts) {
        const double expected = double{kDraws} / kBuckets;
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    // The 99.9th percentile of chi-square with 99 degrees of freedom is about 148.
    EXPECT_LT(chiSquare, 148.0);
}

TEST(GeneratorTest, ZeroRepeatsTheValueReturnedLastEvenBeforeTheFirstDraw) {
    Generator generator(99);
    const float first = generator.Rnd(0);
    EXPECT_EQ(generator.Rnd(0), first);
    const float next = generator.Rnd(3);
    EXPECT_NE(next, first);
    EXPECT_EQ(generator.Rnd(0), next);
}

TEST(GeneratorTest, APositiveArgumentOnlyAdvancesTheOneSequence) {
    Generator byOne(5);
    Generator byOthers(5);
    // The size of the argument does not scale the result: 322 gives what 1 gives.
    EXPECT_EQ(byOne.Rnd(1), byOthers.Rnd(322));
    EXPECT_EQ(byOne.Rnd(1), byOthers.Rnd(0.25f));
}

TEST(GeneratorTest, ANegativeArgumentRestartsFromItself) {
    Generator one(1);
    Generator two(2);
    // From here on the seeds 1 and 2 no longer matter.
    const float a = one.Rnd(-7);
    EXPECT_EQ(two.Rnd(-7), a);
    EXPECT_EQ(one.Rnd(1), two.Rnd(1));
    EXPECT_NE(one.Rnd(-8), a);
}

// RndPairs against the pairs of calls it stands for: the same last value, and the same state
// after. The seeds below make an r1 of zero (a 2^-24 chance a value) at the first pair, at the
// second and at the thousandth, where it is repeated as r2 and the state goes one step less.
TEST(GeneratorTest, RndPairsIsThePairsOfCallsOneByOne) {
    struct Case {
        uint64_t seed;
        float first;
        int pairs;
        int zeroR1;  // the pair whose r1 is zero, or 0 for none
    };
    const Case cases[] = {
        {Generator::kDefaultSeed, 0, 1000, 0},
        {2024, 123, 1000, 0},
        {2024, -3, 1000, 0},
        {2024, 5, 1, 0},
        {2024, 5, 0, 0},
        {0x46FCD372B78506D9ULL, 1, 1000, 1},
        {0x0A8DDFFFB8F00EAFULL, 1, 1000, 2},
        {0x7204CDB340309AF3ULL, 1, 1000, 1000},
    };
    for (const Case& test : cases) {
        Generator oneByOne(test.seed);
        Generator inPairs(test.seed);
        float r2 = oneByOne.Rnd(0);
        int zeroR1 = 0;
        for (int pair = 1; pair <= test.pairs; ++pair) {
            const float r1 = oneByOne.Rnd(pair == 1 ? test.first : 1.0f);
            zeroR1 = r1 == 0 ? pair : zeroR1;
            r2 = oneByOne.Rnd(r1);
        }
        ASSERT_EQ(zeroR1, test.zeroR1) << "seed " << test.seed;

        EXPECT_EQ(inPairs.RndPairs(test.first, test.pairs), r2) << "seed " << test.seed;
        EXPECT_EQ(inPairs.Rnd(0), oneByOne.Rnd(0)) << "seed " << test.seed;
        EXPECT_EQ(inPairs.Rnd(1), oneByOne.Rnd(1)) << "seed " << test.seed;
    }
}

TEST(GeneratorTest, RandomizeSeedsFromTheClock) {
    Generator first;
    Generator second;
    // The two calls follow each other closely, so the seeding has to tell such near moments apart.
    first.Randomize();
    second.Randomize();
    const std::vector<float> a{first.Rnd(1), first.Rnd(1), first.Rnd(1)};
    const std::vector<float> b{second.Rnd(1), second.Rnd(1), second.Rnd(1)};
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace orvanel::runtime
