/*
 * Tests the grid-to-spectral analysis in Decomposition and its coefficient reordering: constant
 * and specially shaped fields, round trips through Recomposition or through the Legendre step and
 * inverse FFT, and winds turned into divergence and vorticity. Each test first sets parameters for
 * a truncation M. The helpers below read the sizes that leaves in InputParameters, such as imax,
 * jmax and mnwv2. Grids run i fastest, then j, then level. Coefficient arrays hold mnwv2 values
 * per level, real and imaginary parts interleaved. DecToSpherHarm leaves them in diagonal order,
 * and TransSpherHarm with 1 turns them to wavenumber-major order.
 */
#include "transforms/Decomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "spectral_positions.h"
#include "transforms/Fourier.h"
#include "transforms/InputParameters.h"
#include "transforms/Legendre.h"
#include "transforms/Recomposition.h"

namespace {

namespace ip = InputParameters;
namespace dc = Decomposition;

constexpr double kPi = 3.14159265358979323846;

using spectral_positions::ScalarDiagonal;
using spectral_positions::ScalarMajor;

// Parameters come before the decomposition set-up, and every helper here reads the sizes they
// leave.
void SetUpGrid(int M) {
    ip::InitParameters(M);
    dc::InitDecomposition();
}

std::vector<double> Grid(int levels) {
    // Each factor is cast to size_t before multiplying, so the product is formed in size_t rather
    // than int.
    return std::vector<double>(static_cast<std::size_t>(ip::imax) * static_cast<std::size_t>(ip::jmax) *
                                   static_cast<std::size_t>(levels),
                               0.0);
}
std::vector<double> Coefficients(int levels) {
    return std::vector<double>(static_cast<std::size_t>(ip::mnwv2) * static_cast<std::size_t>(levels), 0.0);
}
// Maps 1-based (i, j, k) to a flat index. For example (2,1,1) maps to 1, (1,2,1) to imax, and
// (1,1,2) to imax*jmax.
double& At(std::vector<double>& f, int i, int j, int k) {
    return f[static_cast<std::size_t>((i - 1) + ip::imax * ((j - 1) + ip::jmax * (k - 1)))];
}
// Gives 0 for i = 1 and pi for i = imax/2 + 1.
double Longitude(int i) { return 2 * kPi * (i - 1) / ip::imax; }

// A field that is constant on each level has only a mean coefficient, c*sqrt(2). For c = 3.5 that
// is about 4.9497; every other slot must be zero.
TEST(DecToSpherHarm, ConstantFieldGivesOnlyTheMean) {
    SetUpGrid(21);
    const int levels = 2;
    std::vector<double> f = Grid(levels), q = Coefficients(levels);
    const double c[] = {3.5, -1.25};
    for (int k = 1; k <= levels; ++k) {
        for (int j = 1; j <= ip::jmax; ++j) {
            for (int i = 1; i <= ip::imax; ++i) At(f, i, j, k) = c[k - 1];
        }
    }
    // The preset 99 shows that every slot, not just the mean, is written.
    for (double& v : q) v = 99.0;  // everything is overwritten
    dc::DecToSpherHarm(f, q, levels);
    for (int k = 0; k < levels; ++k) {
        for (int r = 0; r < ip::mnwv2; ++r) {
            // Subtle: the colatitudes are searched to 2.2e-14 radians only, so the quadrature of a
            // constant is exact to about 1e-12, not to the last bit.
            const double expected = r == 0 ? c[k] * std::sqrt(2.0) : 0.0;
            // The tolerance scales with |c|, giving 3.5e-11 on the first level and 1.25e-11 on the
            // second.
            EXPECT_NEAR(q[static_cast<std::size_t>(k * ip::mnwv2 + r)], expected, 1e-11 * std::fabs(c[k]))
                << "level " << k << " " << r;
        }
    }
}

// Four levels with known structure. Level 1 is symmetric about the equator and keeps only even n -
// m. Level 2 is antisymmetric and keeps only odd n - m. Level 3 is constant along each row and
// keeps only m = 0 real parts. Level 4 contains only wavenumbers above M and keeps nothing.
TEST(DecToSpherHarm, SymmetryZonalFieldsAndAliasing) {
    SetUpGrid(21);
    const int M = 21;
    const int levels = 4;
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> f = Grid(levels), q = Coefficients(levels);
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        // s is the row mirrored across the equator from row j.
        const int s = ip::jmax + 1 - j;
        const double zonal = uniform(rng), amplitude1 = uniform(rng), amplitude2 = uniform(rng);
        for (int i = 1; i <= ip::imax; ++i) {
            const double v = uniform(rng), w = uniform(rng);
            At(f, i, j, 1) = v;  // symmetric
            At(f, i, s, 1) = v;
            At(f, i, j, 2) = w;  // antisymmetric
            At(f, i, s, 2) = -w;
            At(f, i, j, 3) = zonal;  // zonal
            // Halving the southern row makes level 3 neither symmetric nor antisymmetric, yet it
            // still does not vary with longitude.
            At(f, i, s, 3) = zonal * 0.5;
            // Wavenumbers M+1 .. imax/2 only: nothing of them is kept.
            At(f, i, j, 4) = std::cos((M + 1) * Longitude(i)) * amplitude1 +
                             std::sin((M + 5) * Longitude(i)) * amplitude2 +
                             std::cos((ip::imax / 2) * Longitude(i));
            // The southern rows carry wave M+2 with a phase shift, which is also beyond the
            // truncation.
            At(f, i, s, 4) = std::sin((M + 2) * Longitude(i) + 0.3) * zonal;
        }
    }
    dc::DecToSpherHarm(f, q, levels);
    auto value = [&](int k, int m, int n, int part) {
        // Reads coefficient (m, n) of level k in diagonal order; part 0 is the real part and part
        // 1 the imaginary part.
        return q[static_cast<std::size_t>((k - 1) * ip::mnwv2 + 2 * ScalarDiagonal(M, m, n) - 2 + part)];
    };
    double largestSymmetric = 0.0, largestAntisymmetric = 0.0, largestZonal = 0.0;
    for (int m = 0; m <= M; ++m) {
        for (int n = m; n <= M; ++n) {
            for (int part = 0; part < 2; ++part) {
                if ((n - m) % 2 == 1) {
                    EXPECT_NEAR(value(1, m, n, part), 0.0, 1e-14) << m << " " << n;
                } else {
                    largestSymmetric = std::max(largestSymmetric, std::fabs(value(1, m, n, part)));
                    EXPECT_NEAR(value(2, m, n, part), 0.0, 1e-14) << m << " " << n;
                }
                if ((n - m) % 2 == 1) largestAntisymmetric = std::max(largestAntisymmetric, std::fabs(value(2, m, n, part)));
                // For a zonal field, any m > 0 coefficient and every imaginary part must vanish.
                if (m > 0 || part == 1) {
                    EXPECT_NEAR(value(3, m, n, part), 0.0, 1e-14) << m << " " << n;
                } else {
                    largestZonal = std::max(largestZonal, std::fabs(value(3, m, n, part)));
                }
                EXPECT_NEAR(value(4, m, n, part), 0.0, 1e-14) << m << " " << n;
            }
        }
    }
    // The tests above are not vacuous.
    EXPECT_GT(largestSymmetric, 1e-3);
    EXPECT_GT(largestAntisymmetric, 1e-3);
    EXPECT_GT(largestZonal, 1e-3);
}

// A level count of zero leaves the coefficients as they were.
TEST(DecToSpherHarm, NoLevelsChangeNothing) {
    SetUpGrid(21);
    std::vector<double> f = Grid(1), q = Coefficients(1);
    for (double& v : q) v = 4.0;
    dc::DecToSpherHarm(f, q, 0);
    for (double v : q) EXPECT_EQ(v, 4.0);
}

// Random coefficients of a real field (m = 0 imaginary parts 0), wavenumber-major order.
std::vector<double> RandomMajor(int M, int levels, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> q = Coefficients(levels);
    for (int k = 0; k < levels; ++k) {
        for (int m = 0; m <= M; ++m) {
            for (int n = m; n <= M; ++n) {
                const std::size_t l = static_cast<std::size_t>(k * ip::mnwv2 + 2 * ScalarMajor(M, m, n) - 2);
                q[l] = uniform(rng);
                // The imaginary part of m = 0 is kept at zero, as it must be for a real field.
                q[l + 1] = m == 0 ? 0.0 : uniform(rng);
            }
        }
    }
    return q;
}

// Runs once for each truncation, 21 and 62.
class AnalysisAfterSynthesis : public ::testing::TestWithParam<int> {};

// Coefficients in major order are synthesised to the grid, analysed back to diagonal order, and
// returned to major order with ip::icasedec. The result must match the input to 1e-11.
TEST_P(AnalysisAfterSynthesis, ThroughRecomposition) {
    const int M = GetParam();
    SetUpGrid(M);
    const int levels = 3;
    std::vector<double> q = RandomMajor(M, levels, 100 + static_cast<unsigned>(M));
    const std::vector<double> original = q;
    std::vector<double> f = Grid(levels), back = Coefficients(levels);
    // Recomposition has its own set-up and release around its use.
    Recomposition::InitRecomposition(M, ip::imax, ip::jmax);
    Recomposition::RecompositionScalar(levels, q, f);
    Recomposition::ClsMemRecomposition();
    dc::DecToSpherHarm(f, back, levels);
    dc::TransSpherHarm(levels, back, ip::icasedec);
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], original[i], 1e-11) << "M " << M << " " << i;
}

TEST_P(AnalysisAfterSynthesis, ThroughTheLegendreStepAndTheInverseFFT) {
    const int M = GetParam();
    SetUpGrid(M);
    const int levels = 2;
    std::vector<double> q = RandomMajor(M, levels, 200 + static_cast<unsigned>(M));
    const std::vector<double> original = q;
    // q is reordered with ip::icaserec before the Legendre step reads it.
    dc::TransSpherHarm(levels, q, ip::icaserec);
    std::vector<double> f = Grid(levels);
    // north and south hold imx values per level for one latitude; work gives FFT991 imax+1 values
    // per level.
    std::vector<double> north(static_cast<std::size_t>(ip::imx * levels)), south(north.size());
    std::vector<double> work(static_cast<std::size_t>((ip::imax + 1) * levels));
    // Each northern latitude j yields grid row j and its mirror row jmax+1-j at once.
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        std::fill(north.begin(), north.end(), 0.0);
        std::fill(south.begin(), south.end(), 0.0);
        Legendre::SpecCoefToFourierScal(q, north, south, levels, j);
        Fourier::FFT991(north.data(), work.data(), 1, ip::imx, ip::imax, levels, +1);
        Fourier::FFT991(south.data(), work.data(), 1, ip::imx, ip::imax, levels, +1);
        for (int k = 1; k <= levels; ++k) {
            for (int i = 1; i <= ip::imax; ++i) {
                At(f, i, j, k) = north[static_cast<std::size_t>((k - 1) * ip::imx + i - 1)];
                At(f, i, ip::jmax + 1 - j, k) = south[static_cast<std::size_t>((k - 1) * ip::imx + i - 1)];
            }
        }
    }
    std::vector<double> back = Coefficients(levels);
    dc::DecToSpherHarm(f, back, levels);
    // 1 turns the analysed diagonal order into major order, for comparison with the input.
    dc::TransSpherHarm(levels, back, 1);
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], original[i], 1e-11) << "M " << M << " " << i;
}

INSTANTIATE_TEST_SUITE_P(Truncations, AnalysisAfterSynthesis, ::testing::Values(21, 62));

// Level 2 is labelled in diagonal order with each pair's major-order position; positive for the
// real part, negative for the imaginary part. After reordering with 1, the slot for position l
// must hold l.
TEST(TransSpherHarm, PositionsAndRoundTrip) {
    SetUpGrid(5);
    const int M = 5;
    std::vector<double> q = Coefficients(2);
    // Label every pair of level 2 in diagonal order by the position of its (m, n) in major order.
    for (int m = 0; m <= M; ++m) {
        for (int n = m; n <= M; ++n) {
            const std::size_t l = static_cast<std::size_t>(ip::mnwv2 + 2 * ScalarDiagonal(M, m, n) - 2);
            q[l] = ScalarMajor(M, m, n);
            q[l + 1] = -ScalarMajor(M, m, n);
        }
    }
    // For M = 5: (1,1) is 2nd in diagonal order but M+2 = 7th in major order; (0,1) is 7th in
    // diagonal order. The last pair in either order is mnwv0.
    EXPECT_EQ(ScalarDiagonal(M, 1, 1), 2);
    EXPECT_EQ(ScalarMajor(M, 1, 1), M + 2);
    EXPECT_EQ(ScalarDiagonal(M, 0, 1), M + 2);
    EXPECT_EQ(ScalarDiagonal(M, 0, M), ip::mnwv0);
    EXPECT_EQ(ScalarMajor(M, M, M), ip::mnwv0);
    const std::vector<double> diagonal = q;
    dc::TransSpherHarm(2, q, 1);
    for (int l = 1; l <= ip::mnwv0; ++l) {
        EXPECT_EQ(q[static_cast<std::size_t>(ip::mnwv2 + 2 * l - 2)], l);
        EXPECT_EQ(q[static_cast<std::size_t>(ip::mnwv2 + 2 * l - 1)], -l);
    }
    dc::TransSpherHarm(2, q, -1);
    // Reordering only moves values, so the round trip is compared bit for bit.
    EXPECT_EQ(std::memcmp(q.data(), diagonal.data(), q.size() * sizeof(double)), 0);
    dc::TransSpherHarm(2, q, 1);
    dc::TransSpherHarm(2, q, 0);  // any value but 1 goes back to the diagonal order
    EXPECT_EQ(std::memcmp(q.data(), diagonal.data(), q.size() * sizeof(double)), 0);
}

// Solid-body rotation, u = u0 cos(latitude) with v = 0, has no divergence. Its only vorticity
// coefficient is the real part of (0,1), equal to (4/3)*sqrt(1.5)*u0/emrad.
TEST(UVtoDivgVort, SolidBodyRotation) {
    SetUpGrid(21);
    const int savedKmax = ip::kmax;
    // UVtoDivgVort takes its level count from ip::kmax, so the test sets kmax and restores it
    // afterwards.
    ip::kmax = 1;
    const double u0 = 20.0;
    std::vector<double> u = Grid(1), v = Grid(1), qdiv = Coefficients(1), qrot = Coefficients(1);
    for (int j = 1; j <= ip::jmax; ++j) {
        const int north = j <= ip::jmaxhf ? j : ip::jmax + 1 - j;
        // The sine of the colatitude is the cosine of the latitude; southern rows reuse the
        // mirrored northern colatitude.
        const double coslat = std::sin(Legendre::colrad(north));
        for (int i = 1; i <= ip::imax; ++i) At(u, i, j, 1) = u0 * coslat;
    }
    dc::UVtoDivgVort(u, v, qdiv, qrot);
    ip::kmax = savedKmax;
    const double expected = (4.0 / 3.0) * std::sqrt(1.5) * u0 / ip::emrad;
    // The target is looked up in diagonal order because the output is not reordered here.
    const int target = ScalarDiagonal(21, 0, 1);
    for (int l = 1; l <= ip::mnwv0; ++l) {
        EXPECT_NEAR(qdiv[static_cast<std::size_t>(2 * l - 2)], 0.0, 1e-14 * expected);
        EXPECT_NEAR(qdiv[static_cast<std::size_t>(2 * l - 1)], 0.0, 1e-14 * expected);
        EXPECT_NEAR(qrot[static_cast<std::size_t>(2 * l - 2)], l == target ? expected : 0.0, 1e-11 * expected) << l;
        EXPECT_NEAR(qrot[static_cast<std::size_t>(2 * l - 1)], 0.0, 1e-14 * expected) << l;
    }
}

TEST(UVtoDivgVort, WindsFromRandomDivergenceAndVorticityGiveThemBack) {
    // Divergence and vorticity -> coefficients of U = u cos and V = v cos -> grid -> u, v -> back.
    const int M = 21;
    SetUpGrid(M);
    const int levels = 2;
    const int savedKmax = ip::kmax;
    ip::kmax = levels;
    const double scale = 1e-5;
    std::vector<double> div = RandomMajor(M, levels, 31), vort = RandomMajor(M, levels, 32);
    for (double& x : div) x *= scale;
    for (double& x : vort) x *= scale;
    for (int k = 0; k < levels; ++k) {  // the global mean of a divergence or vorticity is 0
        // Position k*mnwv2 is the real (0,0) coefficient of level k.
        div[static_cast<std::size_t>(k * ip::mnwv2)] = 0.0;
        vort[static_cast<std::size_t>(k * ip::mnwv2)] = 0.0;
    }
    const std::vector<double> divIn = div, vortIn = vort;
    // The coefficients of U and V take mnwv3 values per level.
    std::vector<double> uc(static_cast<std::size_t>(ip::mnwv3 * levels)), vc(uc.size());
    Recomposition::InitRecomposition(M, ip::imax, ip::jmax);
    Recomposition::DivgVortToUV(levels, div, vort, uc, vc);
    std::vector<double> u = Grid(levels), v = Grid(levels);
    Recomposition::RecompositionVector(levels, uc, u);
    Recomposition::RecompositionVector(levels, vc, v);
    Recomposition::ClsMemRecomposition();
    for (int k = 1; k <= levels; ++k) {
        for (int j = 1; j <= ip::jmax; ++j) {
            const int north = j <= ip::jmaxhf ? j : ip::jmax + 1 - j;
            const double coslat = std::sin(Legendre::colrad(north));
            for (int i = 1; i <= ip::imax; ++i) {
                // Recomposition gives u cos(latitude) and v cos(latitude); dividing by
                // cos(latitude) recovers the winds that UVtoDivgVort takes.
                At(u, i, j, k) /= coslat;
                At(v, i, j, k) /= coslat;
            }
        }
    }
    std::vector<double> qdiv = Coefficients(levels), qrot = Coefficients(levels);
    dc::UVtoDivgVort(u, v, qdiv, qrot);
    ip::kmax = savedKmax;
    dc::TransSpherHarm(levels, qdiv, 1);
    dc::TransSpherHarm(levels, qrot, 1);
    for (std::size_t i = 0; i < qdiv.size(); ++i) {
        EXPECT_NEAR(qdiv[i], divIn[i], 1e-11 * scale) << i;
        EXPECT_NEAR(qrot[i], vortIn[i], 1e-11 * scale) << i;
    }
}

// With kmax set to 0, neither output is touched.
TEST(UVtoDivgVort, NoLevelsChangeNothing) {
    SetUpGrid(21);
    const int savedKmax = ip::kmax;
    ip::kmax = 0;
    std::vector<double> u = Grid(1), v = Grid(1), qdiv = Coefficients(1), qrot = Coefficients(1);
    for (double& x : qdiv) x = 2.0;
    for (double& x : qrot) x = 3.0;
    dc::UVtoDivgVort(u, v, qdiv, qrot);
    ip::kmax = savedKmax;
    for (double x : qdiv) EXPECT_EQ(x, 2.0);
    for (double x : qrot) EXPECT_EQ(x, 3.0);
}

// Sets up for 21, then 42, then 21 again after ClsMemDecomposition has released the previous
// set-up. Each time a constant 1 field must give sqrt(2) as its mean.
TEST(Decomposition, SetUpAgainForAnotherGridAndAfterRelease) {
    for (int M : {21, 42, 21}) {
        SetUpGrid(M);
        std::vector<double> f = Grid(1), q = Coefficients(1);
        for (int j = 1; j <= ip::jmax; ++j) {
            for (int i = 1; i <= ip::imax; ++i) At(f, i, j, 1) = 1.0;
        }
        dc::DecToSpherHarm(f, q, 1);
        EXPECT_NEAR(q[0], std::sqrt(2.0), 1e-11) << "M " << M;
        dc::ClsMemDecomposition();
    }
}

}  // namespace
