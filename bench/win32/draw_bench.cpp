// One DrawPassage without the toolkit in the Windows build, against the floor it cannot beat:
// the 2000 generator calls of its number draw, chained the same way, as bench/draw_bench.cpp
// times them on Linux. Google Benchmark has no Windows build among Debian's packages, so this
// is a plain timing loop: the two take turns in batches, and the ratio of their medians is the
// figure to quote.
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

    std::vector<double> draws;
    std::vector<double> chains;
    // One unmeasured round first, then the two change places every repetition.
    for (int repetition = -1; repetition < repetitions; ++repetition) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((repetition + turn) % 2 == 0) {
                const double each = MicrosecondsEach([&] { form1.DrawPassage(); });
                if (repetition >= 0) {
                    draws.push_back(each);
                }
            } else {
                const double each =
                    MicrosecondsEach([&] { number = GeneratorChain(chainGenerator, number); });
                if (repetition >= 0) {
                    chains.push_back(each);
                }
            }
        }
    }
    sink = static_cast<int16_t>(form1.State().QuoteNumber + number);

    std::printf("%d repetitions of %d, medians (min to max)\n", repetitions, kBatch);
    std::printf("DrawPassage: %.2f us per draw (%.2f to %.2f)\n", Median(draws),
                *std::min_element(draws.begin(), draws.end()),
                *std::max_element(draws.begin(), draws.end()));
    std::printf("generator chain of one draw: %.2f us (%.2f to %.2f)\n", Median(chains),
                *std::min_element(chains.begin(), chains.end()),
                *std::max_element(chains.begin(), chains.end()));
    std::printf("ratio DrawPassage / generator chain: %.3f\n", Median(draws) / Median(chains));
    return 0;
}
