/*
 * Tests how InputParameters picks the grid size for a truncation, how it places Gaussian latitudes
 * and even longitudes, and how it fills the shared namespace globals. The Gaussian latitudes are
 * checked three ways: against a long double Gauss-Legendre reference within a tolerance, against
 * six-decimal values, and bit for bit against a plain rewrite of the same search over
 * `LegendrePolynomial`. `InitParameters` writes globals that later calls overwrite, and it keeps
 * whatever `kmax` already holds, so the fixture resets `kmax` to 0 after each test. `SizesFit` is
 * checked at the edges where the spectral sizes stop fitting a 4-byte int.
 */
#include "transforms/InputParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gauss_legendre_reference.h"
#include "plain_tables.h"

namespace {

namespace ip = InputParameters;

using gauss_legendre_reference::GaussLegendre;
using gauss_legendre_reference::LatitudeDegrees;

// One worked row: a truncation `mend` and the longitude and latitude counts expected for it.
struct GridCase {
    int mend;
    int imax;
    int jmax;
};

TEST(GetImaxJmax, WorkedTable) {
    // Trace for 21: 3*21+1 = 64 = 2^6, so imax is 64 and jmax is 32. For 3: 10 = 2*5, and 10/2 = 5
    // is odd, so jmax is raised to 6. For -1 and 0 the count is clamped to 2. At 13334 imax is
    // simply 3M+1 = 40003, which is odd and not a 2,3,5 product, and jmax becomes the even 20002.
    const GridCase cases[] = {
        {-1, 2, 2},       {0, 2, 2},        {3, 10, 6},       {21, 64, 32},     {30, 96, 48},
        {42, 128, 64},    {62, 192, 96},    {126, 384, 192},  {170, 512, 256},  {213, 640, 320},
        {254, 768, 384},  {299, 900, 450},  {574, 1728, 864}, {13333, 40000, 20000},
        {13334, 40003, 20002},
    };
    for (const GridCase& c : cases) {
        // Both outputs start at -5, so a routine that leaves an output unwritten fails the check.
        int imax = -5;
        int jmax = -5;
        ip::GetImaxJmax(c.mend, imax, jmax);
        EXPECT_EQ(imax, c.imax) << "mend " << c.mend;
        EXPECT_EQ(jmax, c.jmax) << "mend " << c.mend;
    }
}

// The smallest 2^a 3^b 5^c with a >= 1 at or above 3M+1, found by trial division.
int SmallestEvenSmooth(int from) {
    // Starts no lower than 2, so every non-positive truncation gets the two-point grid, as in the
    // table.
    for (int v = from < 2 ? 2 : from;; ++v) {
        // Skipping odd values forces at least one factor 2. The inner loop then strips 2, 3 and 5
        // and keeps `v` only if nothing is left.
        if (v % 2 != 0) continue;
        int rest = v;
        for (int p : {2, 3, 5}) {
            while (rest % p == 0) rest /= p;
        }
        if (rest == 1) return v;
    }
}

// Checks every truncation from -3 to 700, then every 89th up to 13333. The range stops there
// because the worked table shows 13334 leaving the smooth-number rule. For jmax the test only asks
// that it be even and equal to imax/2 or imax/2+1.
TEST(GetImaxJmax, SmallestFactorableEvenCount) {
    std::vector<int> truncations;
    for (int m = -3; m <= 700; ++m) truncations.push_back(m);
    for (int m = 701; m <= 13333; m += 89) truncations.push_back(m);
    for (int m : truncations) {
        int imax = 0;
        int jmax = 0;
        ip::GetImaxJmax(m, imax, jmax);
        const int expected = SmallestEvenSmooth(3 * m + 1);
        ASSERT_EQ(imax, expected) << "mend " << m;
        ASSERT_EQ(jmax % 2, 0) << "mend " << m;
        ASSERT_TRUE(jmax == imax / 2 || jmax == imax / 2 + 1) << "mend " << m;
    }
}

// Beyond the 1e-9 degree agreement with the reference, the southern rows must be exact negations
// of the northern rows, compared with `EXPECT_EQ`.
TEST(GetGaussianLatitudes, ExactNodes) {
    for (int jmax : {2, 4, 6, 32, 96, 192}) {
        common::Array<double, 1> lat(jmax);
        ip::GetGaussianLatitudes(jmax, lat);
        const std::vector<long double> nodes = GaussLegendre(jmax).node;
        for (int j = 1; j <= jmax; ++j) {
            const long double exact = LatitudeDegrees(nodes[static_cast<std::size_t>(j - 1)]);
            EXPECT_NEAR(static_cast<double>(lat(j) - exact), 0.0, 1e-9) << "jmax " << jmax << " row " << j;
        }
        for (int j = 1; j <= jmax; ++j) {
            EXPECT_EQ(lat(jmax + 1 - j), -lat(j)) << "jmax " << jmax << " row " << j;
        }
    }
}

TEST(GetGaussianLatitudes, KeepsThePointNorthOfEachZero) {
    // The search stops on the last point before the sign change, so every northern
    // latitude is at or north of the exact one (by less than the final step).
    const int jmax = 32;
    common::Array<double, 1> lat(jmax);
    ip::GetGaussianLatitudes(jmax, lat);
    const std::vector<long double> nodes = GaussLegendre(jmax).node;
    for (int j = 1; j <= jmax / 2; ++j) {
        const long double exact = LatitudeDegrees(nodes[static_cast<std::size_t>(j - 1)]);
        // The -1e-11 slack allows for the rounding of the reference conversion, not of the search
        // itself.
        EXPECT_GE(static_cast<long double>(lat(j)) - exact, -1e-11L) << "row " << j;
    }
}

// The search written out plainly: from the pole in steps of pi/(10 jmax), each sign change
// bracketed by going back one step and quartering it while the step exceeds 1e-12; the point kept
// is the last one north of the zero and the next search starts a coarse step south of it.  The
// polynomial is the recurrence in its rearranged grouping, on which the bits of every latitude
// depend.
TEST(GetGaussianLatitudes, EveryLatitudeAsThePlainSearchFindsIt) {
    for (int jmax : {2, 4, 6, 32, 96}) {
        // atan(1) is pi/4, so `rd` is 180/pi, degrees per radian.
        const double rd = 45.0 / std::atan(1.0);
        // The coarse step is pi/(10 jmax) radians, about 0.0098 for jmax 32.
        const double coarse = 180.0 / jmax / rd / 10.0;
        std::vector<double> expected(static_cast<std::size_t>(jmax));
        double colat = 0.0;
        for (int j = 1; j <= jmax / 2; ++j) {
            // Each pass walks forward until the polynomial's sign differs from the previous point,
            // then steps back one step, so `colat` stays on the northern side of the zero.
            // Quartering stops once the step is at or below 1e-12.
            for (double step = coarse; step > 1.0e-12; step *= 0.25) {
                double p2 = plain_tables::Polynomial(jmax, colat);
                double p1 = p2;
                do {
                    p1 = p2;
                    colat += step;
                    p2 = plain_tables::Polynomial(jmax, colat);
                } while (plain_tables::Sign(p1) == plain_tables::Sign(p2));
                colat -= step;
            }
            expected[static_cast<std::size_t>(j - 1)] = 90.0 - rd * colat;
            // The southern mirror is formed as 0.0 minus the northern value, and memcmp later
            // compares exact bits.
            expected[static_cast<std::size_t>(jmax - j)] = 0.0 - (90.0 - rd * colat);
            // Moving one coarse step south of the kept point keeps the next search from finding
            // the same zero again.
            colat += coarse;
        }
        common::Array<double, 1> lat(jmax);
        ip::GetGaussianLatitudes(jmax, lat);
        for (int j = 1; j <= jmax; ++j) {
            const double want = expected[static_cast<std::size_t>(j - 1)];
            EXPECT_EQ(std::memcmp(&lat(j), &want, sizeof want), 0) << "jmax " << jmax << " row " << j;
        }
        // The polynomial is also compared bit for bit at degrees past the grid size, up to jmax+7.
        for (int n : {1, 2, 3, jmax, jmax + 7}) {
            for (double colatrad : {0.0, 0.123, 0.7, 1.5, 2.9}) {
                double p = 0.0;
                ip::LegendrePolynomial(n, colatrad, p);
                const double want = plain_tables::Polynomial(n, colatrad);
                EXPECT_EQ(std::memcmp(&p, &want, sizeof want), 0) << "degree " << n << " at " << colatrad;
            }
        }
    }
}

// 35.264390 for jmax 2 is the latitude of the node 1/sqrt(3). The 5e-7 tolerance is half of the
// sixth decimal.
TEST(GetGaussianLatitudes, SixDecimalExamples) {
    struct Example {
        int jmax;
        int row;
        double degrees;
    };
    const Example examples[] = {
        {2, 1, 35.264390},  {2, 2, -35.264390}, {4, 1, 59.444408}, {4, 2, 19.875719},
        {4, 3, -19.875719}, {4, 4, -59.444408}, {32, 1, 85.760587}, {96, 1, 88.572169},
    };
    for (const Example& e : examples) {
        common::Array<double, 1> lat(e.jmax);
        ip::GetGaussianLatitudes(e.jmax, lat);
        EXPECT_NEAR(lat(e.row), e.degrees, 5.0e-7) << "jmax " << e.jmax << " row " << e.row;
    }
}

// Degrees 0 and 1 must be exact (`EXPECT_EQ`); degrees 2 to 4 are allowed 1e-15.
TEST(LegendrePolynomial, ClosedForms) {
    for (double colat : {0.0, 0.3, 1.0, 1.5707963267948966, 2.2, 3.141592653589793}) {
        const double x = std::cos(colat);
        double p = 0.0;
        ip::LegendrePolynomial(2, colat, p);
        EXPECT_NEAR(p, (3 * x * x - 1) / 2, 1e-15);
        ip::LegendrePolynomial(3, colat, p);
        EXPECT_NEAR(p, (5 * x * x * x - 3 * x) / 2, 1e-15);
        ip::LegendrePolynomial(4, colat, p);
        EXPECT_NEAR(p, (35 * x * x * x * x - 30 * x * x + 3) / 8, 1e-15);
        ip::LegendrePolynomial(1, colat, p);
        EXPECT_EQ(p, x);
        ip::LegendrePolynomial(0, colat, p);
        EXPECT_EQ(p, 1.0);
    }
    // P_n(1) = 1 and P_n(-1) = (-1)^n for every degree.
    for (int n : {2, 7, 50, 191}) {
        double p = 0.0;
        ip::LegendrePolynomial(n, 0.0, p);
        EXPECT_NEAR(p, 1.0, 1e-13) << n;
        ip::LegendrePolynomial(n, 3.141592653589793, p);
        EXPECT_NEAR(p, n % 2 == 0 ? 1.0 : -1.0, 1e-13) << n;
    }
}

// Five points give a step of 360/5 = 72 degrees from 10, ending at 298.
TEST(GetLongitudes, EvenStepsFromTheFirstLongitude) {
    common::Array<double, 1> lon(5);
    ip::GetLongitudes(5, 10.0, lon);
    const double expected[] = {10.0, 82.0, 154.0, 226.0, 298.0};
    for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(lon(i), expected[i - 1]);
}

// `InitParameters` keeps whatever `kmax` holds (the T21 case sets 17 and reads 17 back), so `kmax`
// is reset to 0 for the tests that follow.
class InitParametersTest : public ::testing::Test {
protected:
    void TearDown() override { ip::kmax = 0; }
};

// For M = 21: mend1..mend3 are M+1..M+3; mnwv2 = 22*23 = 506 and mnwv0 is half of that; mnwv3 =
// 22*25 = 550 and mnwv1 is half; imx = imax+2 = 66; mtrigsfourier = 3*64/2 = 96; dlon = 360/64 =
// 5.625.
TEST_F(InitParametersTest, SizesOfT21) {
    ip::kmax = 17;
    ip::InitParameters(21);
    EXPECT_EQ(ip::mend, 21);
    EXPECT_EQ(ip::imax, 64);
    EXPECT_EQ(ip::jmax, 32);
    EXPECT_EQ(ip::mend1, 22);
    EXPECT_EQ(ip::mend2, 23);
    EXPECT_EQ(ip::mend3, 24);
    EXPECT_EQ(ip::mnwv2, 506);
    EXPECT_EQ(ip::mnwv0, 253);
    EXPECT_EQ(ip::mnwv3, 550);
    EXPECT_EQ(ip::mnwv1, 275);
    EXPECT_EQ(ip::imx, 66);
    EXPECT_EQ(ip::jmaxhf, 16);
    EXPECT_EQ(ip::mtrigsfourier, 96);
    EXPECT_EQ(ip::mfactorfourier, 64);
    EXPECT_EQ(ip::kmax, 17);

    // emrad2 is 6370000 squared, and emrad12 is the square of the reciprocal.
    EXPECT_EQ(ip::emrad, 6370000.0);
    EXPECT_EQ(ip::emrad2, 40576900000000.0);
    EXPECT_EQ(ip::emrad1, 1.0 / 6370000.0);
    EXPECT_EQ(ip::emrad12, ip::emrad1 * ip::emrad1);
    EXPECT_EQ(ip::dlon, 5.625);
    EXPECT_NEAR(ip::rad, 3.141592653589793 / 180.0, 1e-18);
    EXPECT_EQ(ip::undef, 0.0);

    EXPECT_EQ(ip::nferr, 0);
    EXPECT_EQ(ip::nfinp, 5);
    EXPECT_EQ(ip::nfprt, 6);
    EXPECT_EQ(ip::icaserec, -1);
    EXPECT_EQ(ip::icasedec, 1);
}

// Checks that the longitudes start at 0 in steps of 360/imax and that the latitudes run strictly
// north to south below 90. Latitudes must be antisymmetric exactly and within 1e-9 of the
// reference nodes.
void ExpectGridArrays(int imax, int jmax) {
    ASSERT_EQ(ip::flon.size(), imax);
    ASSERT_EQ(ip::flat.size(), jmax);
    EXPECT_EQ(ip::flon(1), 0.0);
    EXPECT_NEAR(ip::flon(imax), 360.0 - 360.0 / imax, 1e-12);
    for (int i = 2; i <= imax; ++i) EXPECT_NEAR(ip::flon(i) - ip::flon(i - 1), 360.0 / imax, 1e-12);
    for (int j = 1; j <= jmax; ++j) EXPECT_EQ(ip::flat(jmax + 1 - j), -ip::flat(j)) << j;
    for (int j = 2; j <= jmax; ++j) EXPECT_LT(ip::flat(j), ip::flat(j - 1)) << j;
    EXPECT_LT(ip::flat(1), 90.0);
    const std::vector<long double> nodes = GaussLegendre(jmax).node;
    for (int j = 1; j <= jmax; ++j) {
        EXPECT_NEAR(static_cast<double>(ip::flat(j) - LatitudeDegrees(nodes[static_cast<std::size_t>(j - 1)])), 0.0,
                    1e-9)
            << j;
    }
}

TEST_F(InitParametersTest, GridArraysOfT21) {
    ip::InitParameters(21);
    ExpectGridArrays(64, 32);
}

// After T62, a call with T3 must replace every size: imax 10, jmax 6, mnwv2 = 4*5 = 20, mnwv3 =
// 4*7 = 28, jmaxhf 3, mtrigsfourier 15, dlon 36. The arrays must also take the new lengths.
TEST_F(InitParametersTest, SecondCallReplacesEverything) {
    ip::InitParameters(62);
    ExpectGridArrays(192, 96);
    ip::InitParameters(3);
    EXPECT_EQ(ip::mend, 3);
    EXPECT_EQ(ip::imax, 10);
    EXPECT_EQ(ip::jmax, 6);
    EXPECT_EQ(ip::mnwv2, 20);
    EXPECT_EQ(ip::mnwv3, 28);
    EXPECT_EQ(ip::jmaxhf, 3);
    EXPECT_EQ(ip::mtrigsfourier, 15);
    EXPECT_EQ(ip::dlon, 36.0);
    ExpectGridArrays(10, 6);
    ip::InitParameters(21);
    ExpectGridArrays(64, 32);
}

// For M = 0: mnwv2 = 1*2 = 2 and mnwv3 = 1*4 = 4. With two longitudes the second sits at 180.
TEST_F(InitParametersTest, NonPositiveTruncationGivesTheSmallestGrid) {
    ip::InitParameters(0);
    EXPECT_EQ(ip::imax, 2);
    EXPECT_EQ(ip::jmax, 2);
    EXPECT_EQ(ip::mnwv2, 2);
    EXPECT_EQ(ip::mnwv3, 4);
    ExpectGridArrays(2, 2);
    EXPECT_NEAR(ip::flat(1), 35.264390, 5e-7);
    EXPECT_EQ(ip::flon(2), 180.0);
}

// The first size to leave the 4-byte range is mnwv3 = (M+1)(M+4):
// 46339 * 46342 = 2147441938 fits, 46340 * 46343 = 2147534620 does not (2^31 - 1 =
// 2147483647).  Below 0 the same product grows again: (M+1)(M+4) for M = -46341 is
// 46340 * 46337 = 2147259580, for M = -46342 it is 46341 * 46338 = 2147349258, and
// mnwv2 = (M+1)(M+2) for M = -46343 is 46342 * 46341 = 2147534622.
TEST(SizesFit, LargestTruncationWhoseSizesFitFourBytes) {
    // Positive side: 46338 fits and 46339 does not, and the test also checks that
    // `max_fitting_mend` equals that boundary. Negative side: -46342 fits and -46343 fails through
    // mnwv2. Both int limits must be rejected.
    struct Case {
        int mend;
        bool fits;
    };
    const Case cases[] = {
        {126, true},
        {0, true},
        {-1, true},
        {-10000, true},  // the most negative truncation a directory file can hold
        {13334, true},   // beyond the candidate list: imax = 3M+1
        {46338, true},
        {46339, false},
        {99998, false},  // mmax 99999, the largest a directory file can hold
        {-46342, true},
        {-46343, false},
        {2147483647, false},
        {-2147483647 - 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ip::SizesFit(c.mend), c.fits) << c.mend;
    EXPECT_EQ(ip::max_fitting_mend, 46338);
    EXPECT_TRUE(ip::SizesFit(ip::max_fitting_mend));
    EXPECT_FALSE(ip::SizesFit(ip::max_fitting_mend + 1));
}

}  // namespace
