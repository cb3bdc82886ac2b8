#include "diagnostics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "YARO_MetForm.h"
#include "io/free_form.h"
#include "io/units.h"

namespace qvcheck {

using namespace YARO_MetForm;

namespace {

// Four 4-byte reals in one SIMD register (a GCC and Clang vector extension): comparisons
// and ?: work lane by lane, so x > m ? x : m is one max instruction on every lane.
typedef float Quad __attribute__((vector_size(16)));
constexpr std::size_t quad_values = sizeof(Quad) / sizeof(float);
// Quads per block: four independent chains for the maxima and four for the minima keep the
// processor's two vector units busy despite the latency of each comparison.
constexpr std::size_t block_quads = 4;
constexpr std::size_t block_values = quad_values * block_quads;

void take_greater(float v, float& max) {
    if (v > max) max = v;
}
void take_smaller(float v, float& min) {
    if (v < min) min = v;
}

}  // namespace

// Every lane runs the strict search on its own share of the values (lane l of a block sees
// the values at l, l + 16, l + 32, ...); the lanes' results and the values after the last
// whole block then go through the same strict search.  The order of comparisons differs from
// the sequential search, yet strict comparisons give the same extreme in any order, with one
// exception: +0 and -0 compare equal, so which zero survives depends on the order.
Extremes field_extremes(std::span<const float> values) {
    const float* v = values.data();
    const std::size_t n = values.size();
    const std::size_t whole = n - n % block_values;
    const Quad lowest = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    const Quad highest = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    Quad hi[block_quads], lo[block_quads];
    for (std::size_t b = 0; b < block_quads; ++b) {
        hi[b] = lowest;
        lo[b] = highest;
    }
    for (std::size_t p = 0; p < whole; p += block_values) {
#pragma GCC unroll 4
        for (std::size_t b = 0; b < block_quads; ++b) {
            Quad x;
            std::memcpy(&x, v + p + b * quad_values, sizeof x);
            // A NaN lane fails both comparisons and leaves its extremes as they were.
            hi[b] = x > hi[b] ? x : hi[b];
            lo[b] = x < lo[b] ? x : lo[b];
        }
    }
    Extremes e{-FLT_MAX, FLT_MAX};
    for (std::size_t b = 0; b < block_quads; ++b) {
        for (std::size_t l = 0; l < quad_values; ++l) {
            take_greater(hi[b][l], e.max);
            take_smaller(lo[b][l], e.min);
        }
    }
    for (std::size_t p = whole; p < n; ++p) {
        take_greater(v[p], e.max);
        take_smaller(v[p], e.min);
    }
    // Subtle: an extreme that is zero must carry the sign of the first zero in storage
    // order, the one the sequential search meets first and then never replaces.  Every value
    // before that first zero is NaN or lies on the far side of zero, so the first zero of
    // the whole field is the one; a second pass finds it, and only in this rare case.
    if (e.max == 0.0f || e.min == 0.0f) {
        const float first_zero = *std::find(values.begin(), values.end(), 0.0f);
        if (e.max == 0.0f) e.max = first_zero;
        if (e.min == 0.0f) e.min = first_zero;
    }
    return e;
}

void write_check_point(double pa, double tvirt, double uesp) {
    const int out = io::kStdOut;
    // The check point uses the surface pressure itself, without a level factor.
    double rm = w2(uesp);
    double tempa = ta(tvirt, uesp);
    double esat = es(tempa - kelvin_offset);
    io::write_free(out, "lnPA TV Uesp Rm tempA Esat (100,50,super): ", pa, tvirt, uesp, rm, tempa - kelvin_offset,
                   esat * 0.01);

    const double ur = rh(rm, esat, pa * 100.0);
    io::write_free(out, "Rm,Esat,PA,ur (100,50,super): ", rm, esat, pa * 100.0, ur);

    double uespconf = 0.0, esconf = 0.0, eeconf = 0.0;
    const double tvconf = tv2(tempa - kelvin_offset, ur, pa * 100.0, uespconf, esconf, eeconf);
    io::write_free(out, "tempA,ur,PA/100,TVconf TVlido(100,50,super) TVconf,UespConf,esconf ,eeconf: ",
                   tempa - kelvin_offset, ur, pa * 100.0, tvconf + kelvin_offset, tvirt, uespconf, esconf, eeconf);

    uespconf = q3(pa * 100.0, tempa - kelvin_offset, ur);
    io::write_free(out, "PA/100,tempA,ur,UespConf UespLIda(100,50,super): ", pa * 100.0, tempa - kelvin_offset, ur,
                   uespconf, uesp);
}

void write_check_point_outside(int imax, int jmax) {
    const std::string text = "Check point (100,50) lies outside the grid of " + std::to_string(imax) + " x " +
                             std::to_string(jmax) + " points: no check-point values";
    io::write_free(io::kStdOut, text);
}

void column_pressure(std::span<const float> lnpa, std::span<double> psurf) {
    for (std::size_t p = 0; p < lnpa.size(); ++p) psurf[p] = std::exp(static_cast<double>(lnpa[p])) * 10.0;
}

void relative_humidity_level(std::span<const float> tempvir, std::span<const float> umiesp,
                             std::span<const double> psurf, double bk, std::span<float> umirela) {
    const std::size_t n = umirela.size();
    for (std::size_t p = 0; p < n; ++p) {
        const double q = umiesp[p];
        const double tv = tempvir[p];
        const double rm = w2(q);
        const double tempa = ta(tv, q);
        const double esat = es(tempa - kelvin_offset);
        // Subtle: exp(lnpa)*10 comes from the column and bk is applied after it, the same
        // left-to-right product as exp(lnpa)*10*bk; the pressure goes in as Pa.
        const double pa = psurf[p] * bk;
        umirela[p] = static_cast<float>(rh(rm, esat, pa * 100.0));
    }
}

HumidityCounts::HumidityCounts(int imax, int jmax, int kmax)
    : urnegcont(imax, jmax), ursatcont(imax, jmax), urnegval(imax, jmax), ursatval(imax, jmax),
      urnegv(kmax), ursatv(kmax) {}

void HumidityCounts::add_level(int k, std::span<const float> umirela) {
    std::int32_t* negcont = urnegcont.data();
    std::int32_t* satcont = ursatcont.data();
    float* negval = urnegval.data();
    float* satval = ursatval.data();
    std::int32_t nneg = 0;
    std::int32_t nsat = 0;
    for (std::size_t p = 0; p < umirela.size(); ++p) {
        const float v = umirela[p];
        if (v < 0.0f) {
            ++negcont[p];
            negval[p] += v;
            ++nneg;
        } else if (v > 100.0f) {
            ++satcont[p];
            satval[p] += v - 100.0f;
            ++nsat;
        }
    }
    urnegv(k) = nneg;
    ursatv(k) = nsat;
}

Totals column_totals(const HumidityCounts& counts) {
    std::int64_t nneg = 0, nsat = 0;
    float negval = 0.0f, satval = 0.0f;
    const std::ptrdiff_t n = counts.urnegcont.size();
    for (std::ptrdiff_t p = 0; p < n; ++p) {
        nneg += counts.urnegcont.data()[p];
        nsat += counts.ursatcont.data()[p];
        negval += counts.urnegval.data()[p];
        satval += counts.ursatval.data()[p];
    }
    return Totals{static_cast<float>(nneg), static_cast<float>(nsat), negval, satval};
}

void write_totals(const Totals& totals) {
    io::write_free(io::kStdOut, totals.negcount, totals.satcount, totals.negval, totals.satval);
}

std::array<int, 6> band_rows(std::span<const float> rlat) {
    const int jmax = static_cast<int>(rlat.size());
    std::array<int, 6> ar1{};
    ar1[0] = 0;
    for (std::size_t d = 1; d <= 4; ++d) {
        const float bound = static_cast<float>(maskdomi[d]);
        int row = 0;
        for (int j = 1; j <= jmax; ++j) {
            const float lat = rlat[static_cast<std::size_t>(j - 1)];
            if (!(lat > bound)) continue;  // NaN fails this test too
            if (row == 0 || lat < rlat[static_cast<std::size_t>(row - 1)]) row = j;
        }
        ar1[d] = row;
    }
    ar1[5] = jmax;
    return ar1;
}

void write_bound_lines(const std::array<int, 6>& ar1, std::span<const float> rlat) {
    const int out = io::kStdOut;
    for (std::size_t d = 1; d <= 4; ++d) {
        const int number = static_cast<int>(d) + 1;
        if (ar1[d] == 0) {
            // No row lies north of this bound, so there is no latitude to show.
            io::write_free(out, number, 0, "no row north of", maskdomi[d]);
        } else {
            io::write_free(out, number, ar1[d], rlat[static_cast<std::size_t>(ar1[d] - 1)], maskdomi[d]);
        }
    }
    const int jmax = ar1[5];  // at least 1: the run refuses an empty grid
    io::write_free(out, 6, jmax, rlat[static_cast<std::size_t>(jmax - 1)], 90);
}

BandSums band_sums(const HumidityCounts& counts, const std::array<int, 6>& ar1) {
    BandSums sums;
    const std::ptrdiff_t imax = counts.urnegcont.extent(1);
    for (std::size_t b = 0; b < 5; ++b) {
        std::int64_t nneg = 0, nsat = 0;
        float negval = 0.0f, satval = 0.0f;
        for (int j = ar1[b] + 1; j <= ar1[b + 1]; ++j) {
            for (std::ptrdiff_t i = 1; i <= imax; ++i) {
                nneg += counts.urnegcont(i, j);
                nsat += counts.ursatcont(i, j);
                negval += counts.urnegval(i, j);
                satval += counts.ursatval(i, j);
            }
        }
        sums.urnegcontdomi[b] = static_cast<float>(nneg);
        sums.ursatcontdomi[b] = static_cast<float>(nsat);
        sums.urnegvaldomi[b] = negval;
        sums.ursatvaldomi[b] = satval;
    }
    return sums;
}

void write_band_row_lines(const std::array<int, 6>& ar1) {
    for (std::size_t b = 0; b < 5; ++b) io::write_free(io::kStdOut, ar1[b], ar1[b + 1]);
}

}  // namespace qvcheck
