// The per-level extremes search of qvcheck on one level of the T126 (384 x 192) and the
// T511 (1536 x 768) grid.  Three fields: a smooth one (the usual case), one whose minimum
// is a zero met only in the last value (the longest search for the first zero), and one
// sprinkled with NaN.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "diagnostics.h"

namespace {

enum class Kind { Smooth, ZeroMinimumLast, WithNan };

std::vector<float> level_field(std::size_t n, Kind kind) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = 250.0f + 30.0f * std::sin(0.001f * static_cast<float>(i));
    if (kind == Kind::ZeroMinimumLast) v[n - 1] = -0.0f;
    if (kind == Kind::WithNan) {
        for (std::size_t i = 5; i < n; i += 1001) v[i] = std::numeric_limits<float>::quiet_NaN();
    }
    return v;
}

void BM_FieldExtremes(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::vector<float> values = level_field(n, static_cast<Kind>(state.range(1)));
    for (auto _ : state) {
        const qvcheck::Extremes e = qvcheck::field_extremes(values);
        benchmark::DoNotOptimize(e);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(n * sizeof(float)));
}

BENCHMARK(BM_FieldExtremes)
    ->ArgNames({"values", "kind"})
    ->ArgsProduct({{384 * 192, 1536 * 768},
                   {static_cast<int>(Kind::Smooth), static_cast<int>(Kind::ZeroMinimumLast),
                    static_cast<int>(Kind::WithNan)}});

}  // namespace
