// Grid-to-spectral analysis of whole fields, and its two parts measured alone: the FFT of every row
// pair and the Legendre step of every pair.
//
// Arguments: truncation and number of levels.  The set-up (InitDecomposition) is not timed.  At
// T511 the Legendre tables take about 4 GB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "transforms/Decomposition.h"
#include "transforms/Fourier.h"
#include "transforms/InputParameters.h"
#include "transforms/Legendre.h"

namespace {

namespace ip = InputParameters;

// Reduces the repetition times to the smallest one; each benchmark registers it as its "min"
// statistic through ComputeStatistics.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

void SetUpGrid(int truncation) {
    // The truncation whose grid is currently set up. It starts at -1, so the first call always
    // sets up a grid.
    static int current = -1;
    // The parameters and tables are rebuilt only when the truncation changes. This is why the
    // cases are registered grouped by truncation: consecutive benchmarks at the same truncation
    // reuse one set-up, and none of it is timed.
    if (current != truncation) {
        // The parameters are set first, and the decomposition set-up comes after them.
        ip::InitParameters(truncation);
        Decomposition::InitDecomposition();
        current = truncation;
    }
}

std::vector<double> RandomField(int levels) {
    // One value per grid point and level, imax * jmax * levels, with the product formed in
    // std::size_t.
    std::vector<double> f(static_cast<std::size_t>(ip::imax) * static_cast<std::size_t>(ip::jmax) *
                          static_cast<std::size_t>(levels));
    // The fixed seed gives every run and every case the same field.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : f) v = uniform(rng);
    return f;
}

void BM_DecToSpherHarm(benchmark::State& state) {
    const int truncation = static_cast<int>(state.range(0));
    const int levels = static_cast<int>(state.range(1));
    SetUpGrid(truncation);
    const std::vector<double> f = RandomField(levels);
    // Room for mnwv2 spectral values per level.
    std::vector<double> q(static_cast<std::size_t>(ip::mnwv2) * static_cast<std::size_t>(levels));
    for (auto _ : state) {
        Decomposition::DecToSpherHarm(f, q, levels);
        // DoNotOptimize and ClobberMemory keep the writes to q from being dropped as unused.
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
}

// The FFT share: both rows of every pair, as DecToSpherHarm transforms them.
void BM_DecToSpherHarmFFTOnly(benchmark::State& state) {
    const int truncation = static_cast<int>(state.range(0));
    const int levels = static_cast<int>(state.range(1));
    SetUpGrid(truncation);
    // Holds levels rows of imx values each. FFT991 reads them with stride 1 and jump imx,
    // transforms imax points per row, and takes its direction from icaserec.
    std::vector<double> rows(static_cast<std::size_t>(ip::imx) * static_cast<std::size_t>(levels));
    std::vector<double> work(rows.size());
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> start(rows.size());
    for (double& v : start) v = uniform(rng);
    for (auto _ : state) {
        // There are jmax calls per iteration, and each call transforms all levels rows.
        for (int pair = 0; pair < ip::jmax; ++pair) {
            // Restoring the random rows before each call makes every call transform the same input
            // rather than the previous call's output. The copy lies inside the timed loop, so its
            // time is counted.
            std::copy(start.begin(), start.end(), rows.begin());
            Fourier::FFT991(rows.data(), work.data(), 1, ip::imx, ip::imax, levels, ip::icaserec);
        }
        benchmark::DoNotOptimize(rows.data());
        benchmark::ClobberMemory();
    }
}

// The Legendre share: the quadrature terms of every pair.
void BM_DecToSpherHarmLegendreOnly(benchmark::State& state) {
    const int truncation = static_cast<int>(state.range(0));
    const int levels = static_cast<int>(state.range(1));
    SetUpGrid(truncation);
    std::vector<double> fn(static_cast<std::size_t>(ip::imx) * static_cast<std::size_t>(levels)), fs(fn.size());
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // fn and fs are independent random rows drawn from one generator, so fs continues the sequence
    // where fn stopped.
    for (double& v : fn) v = uniform(rng);
    for (double& v : fs) v = uniform(rng);
    std::vector<double> q(static_cast<std::size_t>(ip::mnwv2) * static_cast<std::size_t>(levels));
    for (auto _ : state) {
        // Resetting q puts every iteration in the same starting state.
        std::fill(q.begin(), q.end(), 0.0);
        // Makes one call per latitude index from 1 to jmaxhf, each fed the same fn and fs.
        for (int j = 1; j <= ip::jmaxhf; ++j) Legendre::FourierToSpecCoef(fn, fs, q, levels, j);
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
}

// Grouped by truncation, so that each grid is set up once.
#define QV_DECOMPOSITION_CASES(truncation, levels)                                                                  \
    BENCHMARK(BM_DecToSpherHarm)->Args({truncation, levels})->Unit(benchmark::kMillisecond)->ComputeStatistics(      \
        "min", Fastest);                                                                                           \
    BENCHMARK(BM_DecToSpherHarmFFTOnly)                                                                            \
        ->Args({truncation, levels})                                                                               \
        ->Unit(benchmark::kMillisecond)                                                                            \
        ->ComputeStatistics("min", Fastest);                                                                       \
    BENCHMARK(BM_DecToSpherHarmLegendreOnly)                                                                       \
        ->Args({truncation, levels})                                                                               \
        ->Unit(benchmark::kMillisecond)                                                                            \
        ->ComputeStatistics("min", Fastest)

// T126 with 28 levels. All three benchmarks of this group share a single set-up.
QV_DECOMPOSITION_CASES(126, 28);
// T511 with 28 levels. The first benchmark of this group pays for a new set-up outside its timing.
QV_DECOMPOSITION_CASES(511, 28);

}  // namespace
