#include "transforms/InputParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "transforms/spectral_tables.h"

namespace InputParameters {

int mend = 0;
int imax = 0;
int jmax = 0;
int mend1 = 0;
int mend2 = 0;
int mend3 = 0;
int mnwv2 = 0;
int mnwv0 = 0;
int mnwv3 = 0;
int mnwv1 = 0;
int imx = 0;
int jmaxhf = 0;
int mfactorfourier = 0;
int mtrigsfourier = 0;
int kmax = 0;

double undef = 0.0;
double rad = 0.0;
double dlon = 0.0;
double emrad = 0.0;
double emrad1 = 0.0;
double emrad12 = 0.0;
double emrad2 = 0.0;

common::Array<double, 1> flon;
common::Array<double, 1> flat;

namespace {

// Largest number of longitudes GetImaxJmax considers.
constexpr int lfft = 40000;

int IntegerPower(int base, int exponent) {
    int value = 1;
    for (int e = 0; e < exponent; ++e) value *= base;
    return value;
}

}  // namespace

void InitParameters(int mendi) {
    GetImaxJmax(mendi, imax, jmax);

    mend = mendi;
    mend1 = mendi + 1;
    mend2 = mendi + 2;
    mend3 = mendi + 3;
    mnwv2 = mend1 * mend2;
    mnwv0 = mnwv2 / 2;
    mnwv3 = mnwv2 + 2 * mend1;
    mnwv1 = mnwv3 / 2;

    imx = imax + 2;
    jmaxhf = jmax / 2;
    mfactorfourier = 64;
    mtrigsfourier = (3 * imax) / 2;

    rad = std::atan(1.0) / 45.0;
    dlon = 360.0 / imax;
    emrad = 6370000.0;
    emrad1 = 1.0 / emrad;
    emrad12 = emrad1 * emrad1;
    emrad2 = emrad * emrad;

    flon.resize(imax);
    GetLongitudes(imax, 0.0, flon);
    flat.resize(jmax);
    GetGaussianLatitudes(jmax, flat);
}

bool SizesFit(int mendi) {
    // The sizes of InitParameters, formed in 8 bytes: for any 4-byte mend none of these
    // products can leave the 8-byte range.
    const std::int64_t m = mendi;
    const std::int64_t wide_mnwv2 = ScalarFieldReals(m);
    const std::int64_t wide_mnwv3 = wide_mnwv2 + 2 * (m + 1);
    // Up to 40000 longitudes the grid comes from the candidate list; beyond, imax = 3M+1.
    const std::int64_t wide_imax = std::max<std::int64_t>(3 * m + 1, lfft);
    const std::int64_t wide_mtrigs = (3 * wide_imax) / 2;
    const std::int64_t sizes[] = {m + 3, wide_mnwv2, wide_mnwv3, 3 * m + 1, wide_imax + 2, wide_mtrigs};
    for (const std::int64_t size : sizes) {
        if (size < std::numeric_limits<std::int32_t>::min() || size > std::numeric_limits<std::int32_t>::max())
            return false;
    }
    return true;
}

void GetImaxJmax(int mendi, int& imaxo, int& jmaxo) {
    const int n2m = static_cast<int>(std::ceil(std::log(static_cast<double>(lfft)) / std::log(2.0)));
    const int n3m = static_cast<int>(std::ceil(std::log(static_cast<double>(lfft)) / std::log(3.0)));
    const int n5m = static_cast<int>(std::ceil(std::log(static_cast<double>(lfft)) / std::log(5.0)));

    std::vector<int> ifft(static_cast<std::size_t>((n3m + 1) * n2m * (n5m + 1)), 0);
    std::size_t count = 0;
    for (int a = 1; a <= n2m; ++a) {
        const int p2 = IntegerPower(2, a);
        if (p2 > lfft) break;
        for (int b = 0; b <= n3m; ++b) {
            const int p23 = p2 * IntegerPower(3, b);
            if (p23 > lfft) break;
            for (int c = 0; c <= n5m; ++c) {
                const int v = p23 * IntegerPower(5, c);
                if (v > lfft) break;
                ifft[count++] = v;
            }
        }
    }

    // Exchange passes until one makes no exchange.
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        for (std::size_t j = 0; j + 1 < count; ++j) {
            if (ifft[j] > ifft[j + 1]) {
                const int t = ifft[j];
                ifft[j] = ifft[j + 1];
                ifft[j + 1] = t;
                exchanged = true;
            }
        }
    }

    imaxo = 3 * mendi + 1;
    for (std::size_t j = 0; j < count; ++j) {
        if (ifft[j] >= imaxo) {
            imaxo = ifft[j];
            break;
        }
    }
    jmaxo = imaxo / 2;
    if (jmaxo % 2 != 0) jmaxo = jmaxo + 1;
}

void GetGaussianLatitudes(int jmaxi, common::Array<double, 1>& lat) {
    const double eps = 1.0e-12;
    const double rd = 45.0 / std::atan(1.0);
    const double dcolatradz = 180.0 / jmaxi / rd / 10.0;
    double colatrad = 0.0;

    // Each zero is bracketed by stepping south from the previous one and the bracket is
    // narrowed by quartering the step; the point kept is the last one north of the zero.
    for (int j = 1; j <= jmaxi / 2; ++j) {
        double dcolatrad = dcolatradz;
        while (dcolatrad > eps) {
            double p1 = 0.0;
            double p2 = 0.0;
            LegendrePolynomial(jmaxi, colatrad, p2);
            do {
                p1 = p2;
                colatrad = colatrad + dcolatrad;
                LegendrePolynomial(jmaxi, colatrad, p2);
            } while (spectral_tables::SignOf(p1) == spectral_tables::SignOf(p2));
            colatrad = colatrad - dcolatrad;
            dcolatrad = dcolatrad * 0.25;
        }
        lat(j) = 90.0 - rd * colatrad;
        lat(jmaxi + 1 - j) = 0.0 - lat(j);
        colatrad = colatrad + dcolatradz;
    }
}

void LegendrePolynomial(int n, double colatrad, double& legpol) {
    const double x = std::cos(colatrad);
    double y1 = 1.0;
    double y2 = x;
    // Degrees below 2 never reach the recurrence; they get their seeds P_0 = 1, P_1 = x.
    double y3 = n <= 0 ? y1 : y2;
    for (int i = 2; i <= n; ++i) {
        const double g = x * y2;
        // Subtle: keep this grouping; it is not the textbook ((2i-1) x P - (i-1) P)/i and
        // rounds differently, which moves the bracketed zeros in the last bits.
        y3 = (g + (g - y1)) - (g - y1) / i;
        y1 = y2;
        y2 = y3;
    }
    legpol = y3;
}

void GetLongitudes(int imaxi, double lon0, common::Array<double, 1>& lon) {
    const double dx = 360.0 / imaxi;
    for (int i = 1; i <= imaxi; ++i) lon(i) = (i - 1) * dx + lon0;
}

}  // namespace InputParameters
