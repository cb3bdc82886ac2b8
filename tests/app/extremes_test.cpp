// The per-level extremes search against the plain sequential search it must reproduce
// bit for bit: NaN never an extreme, infinities and the largest finite values taken like
// any other value, and of +0 and -0 the one that comes first in storage order.  Fields
// are laid out so that the interesting values fall inside, at the edges of and across the
// blocks a faster search may work in, and behind them in the values that do not fill a
// whole block.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "diagnostics.h"

namespace {

using qvcheck::Extremes;
using qvcheck::field_extremes;

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// The definition: start from the most negative (largest) finite value, take a value only
// when it is strictly greater (smaller), in storage order.
Extremes sequential_extremes(const std::vector<float>& values) {
    Extremes e{-FLT_MAX, FLT_MAX};
    for (const float v : values) {
        if (v > e.max) e.max = v;
        if (v < e.min) e.min = v;
    }
    return e;
}

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Both extremes equal the reference's bit for bit (the sign of a zero included).
void expect_sequential(const std::vector<float>& values, const std::string& what) {
    const Extremes want = sequential_extremes(values);
    const Extremes got = field_extremes(values);
    EXPECT_EQ(bits(got.max), bits(want.max)) << what << ": max " << got.max << ", expected " << want.max;
    EXPECT_EQ(bits(got.min), bits(want.min)) << what << ": min " << got.min << ", expected " << want.min;
}

// Positions worth a special value in a field of n: the ends, and the neighbourhoods of
// every multiple of 4, 8 and 16 (the widths a vectorised search may work in).
std::vector<std::size_t> positions(std::size_t n) {
    std::vector<std::size_t> p;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t r = i % 16;
        if (i < 2 || i + 2 >= n || r == 0 || r == 1 || r == 3 || r == 4 || r == 7 || r == 8 || r == 15) {
            p.push_back(i);
        }
    }
    return p;
}

// A smooth field of n values strictly below zero (sign -1) or above it (+1), none equal.
std::vector<float> one_signed(std::size_t n, float sign) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = sign * (1.0f + 0.25f * static_cast<float>((i * 7) % 23));
    return v;
}

TEST(Extremes, UniformFieldsGiveTheDocumentedValues) {
    // Worked by hand from the strict rule: a start value is replaced only by a value
    // strictly beyond it, so -FLT_MAX and -Inf leave the maximum at -FLT_MAX.
    struct Row {
        const char* what;
        float value;
        float max, min;
    };
    const std::vector<Row> rows = {
        {"NaN", nan, -FLT_MAX, FLT_MAX},
        {"+Inf", inf, inf, FLT_MAX},
        {"-Inf", -inf, -FLT_MAX, -inf},
        {"+FLT_MAX", FLT_MAX, FLT_MAX, FLT_MAX},
        {"-FLT_MAX", -FLT_MAX, -FLT_MAX, -FLT_MAX},
        {"+0", 0.0f, 0.0f, 0.0f},
        {"-0", -0.0f, -0.0f, -0.0f},
        {"smallest subnormal", std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min(),
         std::numeric_limits<float>::denorm_min()},
    };
    for (const Row& r : rows) {
        for (std::size_t n = 1; n <= 70; ++n) {
            const std::vector<float> values(n, r.value);
            const Extremes e = field_extremes(values);
            EXPECT_EQ(bits(e.max), bits(r.max)) << r.what << " x " << n;
            EXPECT_EQ(bits(e.min), bits(r.min)) << r.what << " x " << n;
        }
    }
    for (std::size_t n = 0; n <= 70; ++n) expect_sequential(std::vector<float>(n, nan), "NaN x " + std::to_string(n));
}

TEST(Extremes, FirstZeroInStorageOrderDecidesTheSignOfAZeroExtreme) {
    // All other values negative: the maximum is a zero, and the strict search keeps the
    // first zero it meets, whatever the lane or block the second one falls in.  The same
    // with the signs turned over for the minimum.  NaN at the front changes nothing.
    for (std::size_t n = 2; n <= 70; ++n) {
        for (const std::size_t a : positions(n)) {
            for (const std::size_t b : positions(n)) {
                if (a == b) continue;
                for (const float sign : {-1.0f, 1.0f}) {
                    std::vector<float> v = one_signed(n, sign);
                    v[a] = -0.0f;
                    v[b] = 0.0f;
                    const std::string what = "n " + std::to_string(n) + ", -0 at " + std::to_string(a) + ", +0 at " +
                                             std::to_string(b) + (sign < 0 ? ", rest negative" : ", rest positive");
                    const Extremes e = field_extremes(v);
                    const float zero = sign < 0 ? e.max : e.min;
                    EXPECT_EQ(zero, 0.0f) << what;
                    EXPECT_EQ(std::signbit(zero), a < b) << what;
                    expect_sequential(v, what);
                    v[0] = nan;
                    if (a != 0 && b != 0) expect_sequential(v, what + ", NaN first");
                }
            }
        }
    }
    // The smallest cases written out.
    const Extremes neg_first = field_extremes(std::vector<float>{-0.0f, 0.0f});
    const Extremes pos_first = field_extremes(std::vector<float>{0.0f, -0.0f, -1.0f});
    EXPECT_TRUE(std::signbit(neg_first.max));
    EXPECT_TRUE(std::signbit(neg_first.min));
    EXPECT_FALSE(std::signbit(pos_first.max));
    EXPECT_EQ(pos_first.min, -1.0f);
}

TEST(Extremes, NanAndInfinitiesAtEveryKindOfPosition) {
    // One or two special values in a field of ordinary ones, at the positions that sit
    // inside, on the edges of and behind the blocks.
    struct Special {
        const char* what;
        float value;
    };
    const std::vector<Special> specials = {{"NaN", nan},         {"+Inf", inf},          {"-Inf", -inf},
                                           {"+FLT_MAX", FLT_MAX}, {"-FLT_MAX", -FLT_MAX}, {"+0", 0.0f},
                                           {"-0", -0.0f}};
    for (std::size_t n = 0; n <= 70; ++n) {
        expect_sequential(one_signed(n, 1.0f), "plain positive, n " + std::to_string(n));
        expect_sequential(one_signed(n, -1.0f), "plain negative, n " + std::to_string(n));
        for (const Special& s : specials) {
            for (const std::size_t a : positions(n)) {
                for (const float sign : {-1.0f, 1.0f}) {
                    std::vector<float> v = one_signed(n, sign);
                    v[a] = s.value;
                    const std::string what = std::string(s.what) + " at " + std::to_string(a) + " of " +
                                             std::to_string(n) + (sign < 0 ? ", rest negative" : ", rest positive");
                    expect_sequential(v, what);
                    // The special value, then NaN at every other kind of position.
                    for (const std::size_t b : positions(n)) {
                        if (b == a) continue;
                        std::vector<float> w = v;
                        w[b] = nan;
                        expect_sequential(w, what + ", NaN at " + std::to_string(b));
                    }
                }
            }
        }
    }
    // NaN everywhere but one value: that value is both extremes.
    for (std::size_t n = 1; n <= 70; ++n) {
        for (const std::size_t a : positions(n)) {
            std::vector<float> v(n, nan);
            v[a] = -2.5f;
            const Extremes e = field_extremes(v);
            EXPECT_EQ(e.max, -2.5f) << "n " << n << ", value at " << a;
            EXPECT_EQ(e.min, -2.5f) << "n " << n << ", value at " << a;
        }
    }
}

TEST(Extremes, ProductionSizedFieldWithTheDecisiveValuesAnywhere) {
    // A 1536 x 768 level plus a few values, so the field ends in an incomplete block.
    const std::size_t n = 1536 * 768 + 13;
    std::vector<float> base(n);
    for (std::size_t i = 0; i < n; ++i) base[i] = 250.0f + 30.0f * std::sin(0.001f * static_cast<float>(i));
    expect_sequential(base, "smooth");
    for (const std::size_t at : {std::size_t{0}, std::size_t{17}, n / 2, n - 14, n - 13, n - 1}) {
        const std::string where = " at " + std::to_string(at);
        std::vector<float> v = base;
        v[at] = 400.0f;
        EXPECT_EQ(field_extremes(v).max, 400.0f) << where;
        v[at] = -inf;
        EXPECT_EQ(field_extremes(v).min, -inf) << where;
        v[at] = nan;
        expect_sequential(v, "NaN" + where);
        // Every value on one side of zero, two zeros of opposite sign, the later one at `at`.
        std::vector<float> z(n, -1.0f);
        z[at] = 0.0f;
        z[at == 0 ? 1 : at / 2] = -0.0f;
        const bool negative_first = at != 0;
        const Extremes e = field_extremes(z);
        EXPECT_EQ(std::signbit(e.max), negative_first) << "zeros" << where;
        expect_sequential(z, "zeros" + where);
    }
    // The same zeros with everything else positive: the minimum is the first zero.
    std::vector<float> z(n, 1.0f);
    z[n - 1] = -0.0f;
    z[n / 3] = 0.0f;
    const Extremes e = field_extremes(z);
    EXPECT_EQ(bits(e.min), bits(0.0f));
    EXPECT_EQ(e.max, 1.0f);
}

TEST(Extremes, RandomFieldsMatchTheSequentialSearch) {
    // Values drawn from a pool heavy in the troublesome ones (NaN, both zeros, both
    // infinities, the largest finite values, subnormals), with the pool's mixture and
    // the length changing from field to field.  Two fields in three keep to one side of
    // zero (zeros of either sign stay), so that zero extremes are common.  Fixed seed:
    // the same fields every run.
    std::mt19937 gen(20130105u);
    const std::vector<float> pool = {nan,     -nan,    0.0f,     -0.0f,  inf,
                                     -inf,    FLT_MAX, -FLT_MAX, 1.0e-45f, -1.0e-45f,
                                     1.0f,    -1.0f};
    std::uniform_int_distribution<std::size_t> length(0, 200);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_real_distribution<float> ordinary(-1000.0f, 1000.0f);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int f = 0; f < 20000; ++f) {
        const std::size_t n = f % 50 == 0 ? 5000 + length(gen) : length(gen);
        const double special_share = unit(gen);
        const int side = f % 3 - 1;  // -1: nothing above zero, +1: nothing below, 0: both
        std::vector<float> v(n);
        for (float& x : v) {
            x = unit(gen) < special_share ? pool[pick(gen)] : ordinary(gen);
            if ((side < 0 && x > 0.0f) || (side > 0 && x < 0.0f)) x = -x;
        }
        expect_sequential(v, "random field " + std::to_string(f) + " of " + std::to_string(n));
        if (HasFailure()) break;  // one reported field is enough to debug from
    }
}

}  // namespace
