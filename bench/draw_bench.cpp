// One DrawPassage without the toolkit, against its floor: 2000 plain SplitMix64 steps, the
// generator's own arithmetic with nothing around it, compiled beside it. And, for the record,
// the 2000 generator calls of the number draw chained one by one through the generator. All run
// in the same process, interleaved, and the ratios of their medians are printed last; on a
// shared machine a ratio means more than either time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/form1.h"
#include "bench/null_runtime.h"
#include "bench/splitmix64_floor.h"
#include "runtime/random.h"

namespace {

using orvanel::runtime::Generator;

void BM_DrawPassage(benchmark::State& state) {
    orvanel::bench::NullForm form;
    orvanel::bench::NullFiles files;
    Generator generator;
    orvanel::Form1 form1(form, generator, files);
    form1.Form_Load();
    for (auto _ : state) {
        form1.DrawPassage();
    }
    benchmark::DoNotOptimize(form1.State().QuoteNumber);
}

// The thousand passes of the draw and nothing else: each pass hands the number of the pass
// before to the generator. The number is r2 * 322 + 1 cut to a whole number, which is its floor
// since it is positive.
void BM_GeneratorChain(benchmark::State& state) {
    Generator generator;
    int16_t number = 0;
    for (auto _ : state) {
        for (int pass = 1; pass <= 1000; ++pass) {
            const float r1 = generator.Rnd(number);
            const float r2 = generator.Rnd(r1);
            number = static_cast<int16_t>(static_cast<double>(r2) * 322.0 + 1.0);
        }
        benchmark::DoNotOptimize(number);
    }
}

// The floor: 2000 SplitMix64 steps.
void BM_SplitMix64Steps(benchmark::State& state) {
    uint64_t generator = Generator::kDefaultSeed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvanel::bench::SplitMix64Steps(generator));
    }
}

BENCHMARK(BM_DrawPassage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneratorChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitMix64Steps)->Unit(benchmark::kMicrosecond);

// Shows the usual table and keeps each benchmark's median (or its only run) for the ratio.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (single || run.aggregate_name == "median") {
                microseconds_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    void PrintRatio() const {
        const auto draw = microseconds_.find("BM_DrawPassage");
        const auto chain = microseconds_.find("BM_GeneratorChain");
        const auto steps = microseconds_.find("BM_SplitMix64Steps");
        if (draw == microseconds_.end() || chain == microseconds_.end() ||
            steps == microseconds_.end() || chain->second <= 0 || steps->second <= 0) {
            return;
        }
        std::printf("\nDrawPassage: %.2f us per draw\n", draw->second);
        std::printf("2000 plain SplitMix64 steps (the floor): %.2f us\n", steps->second);
        std::printf("generator chain of one draw, call by call: %.2f us\n", chain->second);
        std::printf("ratio DrawPassage / 2000 SplitMix64 steps: %.3f (aim: at most 1)\n",
                    draw->second / steps->second);
        std::printf("ratio DrawPassage / generator chain: %.3f\n", draw->second / chain->second);
    }

private:
    std::map<std::string, double> microseconds_;
};

}  // namespace

int main(int argc, char** argv) {
    // Medians of interleaved repetitions by default; flags given on the command line come later
    // and win.
    std::vector<char*> args{argv[0]};
    std::string repetitions = "--benchmark_repetitions=15";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    args.insert(args.end(), {repetitions.data(), interleave.data(), aggregates.data()});
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio();
    benchmark::Shutdown();
    return 0;
}
