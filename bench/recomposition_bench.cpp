// Synthesis cost at two operational resolutions: the set-up of the tables, and one
// spectral-to-grid synthesis of one or of 28 levels.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "transforms/Recomposition.h"

namespace {

// A truncation together with the imax x jmax grid it is synthesised on.
struct Resolution {
    int mend;
    int imax;
    int jmax;
};

constexpr Resolution kT126{126, 384, 192};
constexpr Resolution kT511{511, 1536, 768};

// Any first argument other than 126 selects T511.
Resolution ResolutionOf(const benchmark::State& state) { return state.range(0) == 126 ? kT126 : kT511; }

void BM_InitRecomposition(benchmark::State& state) {
    const Resolution r = ResolutionOf(state);
    for (auto _ : state) {
        // The set-up and the ClsMemRecomposition that follows are both inside the timed loop, so
        // each iteration measures one full build and release of the tables.
        Recomposition::InitRecomposition(r.mend, r.imax, r.jmax);
        // Keeps the table build from being optimised away.
        benchmark::DoNotOptimize(Recomposition::qlns.data());
        benchmark::ClobberMemory();
        Recomposition::ClsMemRecomposition();
    }
    state.SetLabel("set-up and release");
}

void BM_RecompositionScalar(benchmark::State& state) {
    const Resolution r = ResolutionOf(state);
    const int kdim = static_cast<int>(state.range(1));
    // Here the set-up happens once, outside the timed loop, and the tables are released after it.
    Recomposition::InitRecomposition(r.mend, r.imax, r.jmax);
    std::vector<double> qcoef(static_cast<std::size_t>(Recomposition::mnwv2) * static_cast<std::size_t>(kdim));
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : qcoef) v = uniform(generator);
    std::vector<double> ggrid(static_cast<std::size_t>(r.imax) * static_cast<std::size_t>(r.jmax) *
                              static_cast<std::size_t>(kdim));
    for (auto _ : state) {
        Recomposition::RecompositionScalar(kdim, qcoef, ggrid);
        benchmark::DoNotOptimize(ggrid.data());
        benchmark::ClobberMemory();
    }
    Recomposition::ClsMemRecomposition();
    // kIsIterationInvariantRate multiplies the grid size by the iteration count and divides by the
    // time, giving points per second. For example, T126 with 28 levels counts 384 * 192 * 28 =
    // 2064384 points per iteration.
    state.counters["points"] = benchmark::Counter(static_cast<double>(ggrid.size()), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_InitRecomposition)->ArgName("T")->Arg(126)->Arg(511)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecompositionScalar)
    ->ArgNames({"T", "levels"})
    ->Args({126, 1})
    ->Args({126, 28})
    ->Args({511, 1})
    ->Args({511, 28})
    ->Unit(benchmark::kMillisecond);
