// The multiple real FFT against FFTW's many-row real transform on the same rows.
//
// Rows as the grid-to-spectral analysis lays them out: n grid values and two spare slots per row,
// rows n+2 apart (inc = 1, jump = n+2), transformed grid to Fourier and back.  FFTW works in place
// on the same buffer (r2c then c2r, planned with FFTW_MEASURE); it does not scale, so its values
// grow by n per round trip, which costs nothing on this hardware.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "transforms/Fourier.h"

#ifdef QV_HAVE_FFTW3
#include <fftw3.h>
#endif

namespace {

// On a shared machine the fastest repetition is the one least disturbed: run with
// --benchmark_repetitions=N and compare the "min" lines.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

std::vector<double> RandomRows(int n, int rows) {
    std::vector<double> a(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n + 2), 0.0);
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(r * (n + 2) + j)] = uniform(rng);
    }
    return a;
}

void BM_FFT991_RoundTrip(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    Fourier::FAX(n, 2);
    Fourier::FFTRIG(n, 2);
    std::vector<double> a = RandomRows(n, rows);
    std::vector<double> work(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n + 1));
    for (auto _ : state) {
        Fourier::FFT991(a.data(), work.data(), 1, n + 2, n, rows, -1);
        Fourier::FFT991(a.data(), work.data(), 1, n + 2, n, rows, +1);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The same rows one call per row: the rows-innermost loops degenerate to single rows.
void BM_FFT991_RoundTripRowByRow(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    Fourier::FAX(n, 2);
    Fourier::FFTRIG(n, 2);
    std::vector<double> a = RandomRows(n, rows);
    std::vector<double> work(static_cast<std::size_t>(n + 1));
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r) {
            double* row = a.data() + static_cast<std::ptrdiff_t>(r) * (n + 2);
            Fourier::FFT991(row, work.data(), 1, n + 2, n, 1, -1);
            Fourier::FFT991(row, work.data(), 1, n + 2, n, 1, +1);
        }
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

#ifdef QV_HAVE_FFTW3
void BM_FFTW_RoundTrip(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const std::vector<double> start = RandomRows(n, rows);
    double* a = fftw_alloc_real(start.size());
    int length[1] = {n};
    int realEmbed[1] = {n + 2};
    int complexEmbed[1] = {n / 2 + 1};
    fftw_complex* c = reinterpret_cast<fftw_complex*>(a);
    fftw_plan forward = fftw_plan_many_dft_r2c(1, length, rows, a, realEmbed, 1, n + 2, c, complexEmbed, 1,
                                               n / 2 + 1, FFTW_MEASURE);
    fftw_plan backward = fftw_plan_many_dft_c2r(1, length, rows, c, complexEmbed, 1, n / 2 + 1, a, realEmbed, 1,
                                                n + 2, FFTW_MEASURE);
    std::copy(start.begin(), start.end(), a);
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(backward);
        benchmark::DoNotOptimize(a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * rows);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(a);
}
BENCHMARK(BM_FFTW_RoundTrip)->Args({384, 28})->Args({1536, 64})->ComputeStatistics("min", Fastest);
#endif

BENCHMARK(BM_FFT991_RoundTrip)->Args({384, 28})->Args({1536, 64})->ComputeStatistics("min", Fastest);
BENCHMARK(BM_FFT991_RoundTripRowByRow)->Args({384, 28})->Args({1536, 64})->ComputeStatistics("min", Fastest);

}  // namespace
