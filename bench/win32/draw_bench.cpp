// One DrawPassage without the toolkit in the Windows build, against its floor, 2000 plain
// SplitMix64 steps, and beside them the 2000 generator calls of the number draw chained one by
// one, as bench/draw_bench.cpp times them on Linux. Google Benchmark has no Windows build among
// Debian's packages, so this is a plain timing loop: the three take turns in batches, and the
// ratios of their medians are the figures to quote.
//
// Usage (under Wine): draw_bench.exe [repetitions]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/form1.h"
#include "bench/null_runtime.h"
#include "bench/splitmix64_floor.h"
#include "runtime/random.h"

namespace {

using orvanel::runtime::Generator;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRepetitions = 15;
constexpr int kBatch = 2000;  // draws a timed batch: about 20 ms

volatile int16_t sink;  // keeps the results from being optimised away

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Body>
double MicrosecondsEach(Body body) {
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
        body();
    }
    const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
    return elapsed.count() / kBatch;
}

// The thousand passes of the draw and nothing else: each pass hands the number of the pass
// before to the generator. The number is r2 * 322 + 1 cut to a whole number, which is its floor
// since it is positive.
int16_t GeneratorChain(Generator& generator, int16_t number) {
    for (int pass = 1; pass <= 1000; ++pass) {
        const float r1 = generator.Rnd(number);
        const float r2 = generator.Rnd(r1);
        number = static_cast<int16_t>(static_cast<double>(r2) * 322.0 + 1.0);
    }
    return number;
}

void PrintMedian(const char* what, const std::vector<double>& values) {
    std::printf("%s: %.2f us (%.2f to %.2f)\n", what, Median(values),
                *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRepetitions;

    orvanel::bench::NullForm form;
    orvanel::bench::NullFiles files;
    Generator drawGenerator;
    orvanel::Form1 form1(form, drawGenerator, files);
    form1.Form_Load();
    Generator chainGenerator;
    int16_t number = 0;
    uint64_t steps = Generator::kDefaultSeed;
    uint64_t folded = 0;

    std::vector<double> draws;
    std::vector<double> chains;
    std::vector<double> floors;
    // One unmeasured round first, then the three take turns, each starting a repetition in turn.
    for (int repetition = -1; repetition < repetitions; ++repetition) {
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (repetition + 3 + turn) % 3;
            double each = 0;
            if (which == 0) {
                each = MicrosecondsEach([&] { form1.DrawPassage(); });
            } else if (which == 1) {
                each = MicrosecondsEach([&] { number = GeneratorChain(chainGenerator, number); });
            } else {
                each = MicrosecondsEach([&] { folded ^= orvanel::bench::SplitMix64Steps(steps); });
            }
            if (repetition >= 0) {
                (which == 0 ? draws : which == 1 ? chains : floors).push_back(each);
            }
        }
    }
    sink = static_cast<int16_t>(form1.State().QuoteNumber + number + static_cast<int>(folded & 1));

    std::printf("%d repetitions of %d, medians (min to max)\n", repetitions, kBatch);
    PrintMedian("DrawPassage, per draw", draws);
    PrintMedian("2000 plain SplitMix64 steps (the floor)", floors);
    PrintMedian("generator chain of one draw, call by call", chains);
    std::printf("ratio DrawPassage / 2000 SplitMix64 steps: %.3f (aim: at most 1)\n",
                Median(draws) / Median(floors));
    std::printf("ratio DrawPassage / generator chain: %.3f\n", Median(draws) / Median(chains));
    return 0;
}
