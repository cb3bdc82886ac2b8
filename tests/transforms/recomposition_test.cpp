/*
 * Checks the Recomposition module against quantities computed here independently: index tables,
 * array sizes, epsilon values, Gauss colatitudes, Legendre and Fourier tables, the order switches
 * between wavenumber-major and diagonal coefficient order, grid synthesis, and the step from
 * divergence and vorticity to wind coefficients. The module keeps all its tables as shared
 * namespace state. InitRecomposition builds that state and ClsMemRecomposition frees it, and every
 * test pairs each initialisation with a release. The reference helpers sum Legendre series and
 * spectral sums in long double straight from their definitions. PlainSynthesis repeats the
 * module's table-driven synthesis in its plainest loop order, and the bit-for-bit tests compare
 * against it.
 */
#include "transforms/Recomposition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "gauss_legendre_reference.h"
#include "plain_tables.h"
#include "spectral_positions.h"
#include "transforms/InputParameters.h"

namespace {

namespace rc = Recomposition;

// Used only by FourierTables as a long double reference angle, independent of the double step that
// the module and TableAngle derive from atan.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// ---------------------------------------------------------------------------------
// Independent reference quantities.

using spectral_positions::ScalarDiagonal;
using spectral_positions::ScalarMajor;
using spectral_positions::VectorDiagonal;
using spectral_positions::VectorMajor;

// Plain product 2·3·…·n in long double. For any n below 2 the loop never runs and the result is 1.
long double Factorial(int n) {
    long double f = 1.0L;
    for (int i = 2; i <= n; ++i) f *= i;
    return f;
}

// Example: Binomial(4, 2) = 24 / (2 · 2) = 6.
long double Binomial(int n, int k) { return Factorial(n) / (Factorial(k) * Factorial(n - k)); }

// Unit-normalised P_n^m(mu) without the alternating sign, from the explicit power
// series of P_n differentiated m times; for the low degrees the tests use.  sine is
// sqrt(1 - mu^2), passed in so that a point given by its colatitude keeps both values.
long double NormalisedLegendre(int n, int m, long double mu, long double sine) {
    // Worked case n = 1, m = 0: only k = 0 contributes, with power 1 and coefficient
    // 1·C(1,0)·C(2,1) = 2. The series is 2mu, halved to mu, then scaled by sqrt(1.5 · 1/1) to give
    // sqrt(1.5)·mu. That matches the (0,1) entry written by hand in
    // LegendreTablesAgainstClosedForms.
    long double series = 0.0L;
    for (int k = 0; 2 * k <= n; ++k) {
        const int power = n - 2 * k;
        // Differentiating mu^power m times leaves nothing when power < m, so these terms are
        // dropped before the factorial ratio would see a negative argument.
        if (power < m) continue;
        const long double coefficient = ((k % 2 == 0) ? 1.0L : -1.0L) * Binomial(n, k) * Binomial(2 * n - 2 * k, n);
        series += coefficient * Factorial(power) / Factorial(power - m) * std::pow(mu, static_cast<long double>(power - m));
    }
    // The 2^n divisor from Rodrigues' formula. The norm on the next line gives P_n^m unit integral
    // of its square over mu in [-1, 1].
    series /= std::pow(2.0L, static_cast<long double>(n));
    const long double norm = std::sqrt((2 * n + 1) / 2.0L * Factorial(n - m) / Factorial(n + m));
    return norm * std::pow(sine, static_cast<long double>(m)) * series;
}

using gauss_legendre_reference::GaussLegendre;
using gauss_legendre_reference::Quadrature;

// m lambda_i as a table of cos(m lambda) holds it: rounded to a double angle, which at
// large m (i-1) moves the result by far more than the rest of the synthesis does.
long double TableAngle(int i, int m, int imax) {
    // Built exactly as the module's Fourier table is: 2 pi is taken as atan(1)·8 in double, and
    // the integer product (i-1)·m is formed before the cast. The rounding therefore agrees with
    // coskx and sinkx. Example: i = 3, m = 2, imax = 8 gives 4 · (pi/4) = pi.
    const double step = (std::atan(1.0) * 8.0) / imax;
    return static_cast<double>((i - 1) * m) * step;
}

// Grid value of the spectral sum at longitude index i and mu, straight from the
// definition: sum over n of a_n^0 P_n^0 + 2 sum over m >= 1, n of P_n^m (a cos - b sin).
long double DirectSynthesis(int M, int nExtra, const double* column, int i, int imax, long double mu,
                            long double sine) {
    long double value = 0.0L;
    for (int m = 0; m <= M; ++m) {
        for (int n = m; n <= M + nExtra; ++n) {
            // The column is in wavenumber-major order. nExtra picks the scalar triangle (n up to
            // M) or the vector set (n up to M+1), and l is 1-based, so pair l sits at 2(l-1) and
            // 2(l-1)+1.
            const int l = nExtra == 0 ? ScalarMajor(M, m, n) : VectorMajor(M, m, n);
            const long double a = column[2 * (l - 1)];
            const long double b = column[2 * (l - 1) + 1];
            const long double p = NormalisedLegendre(n, m, mu, sine);
            // For m = 0 the second value of the pair never enters, so the imaginary part of a
            // zonal coefficient is ignored.
            if (m == 0) {
                value += a * p;
            } else {
                const long double angle = TableAngle(i, m, imax);
                value += 2.0L * p * (a * std::cos(angle) - b * std::sin(angle));
            }
        }
    }
    return value;
}

// Seeded Mersenne Twister, so each seed gives the same values on every run. Each test uses its own
// seeds, which keeps scalar and vector inputs unrelated.
std::vector<double> RandomValues(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(count);
    for (double& v : values) v = uniform(generator);
    return values;
}

// Compares raw bytes rather than values. A -0.0 therefore differs from 0.0, and results must agree
// exactly, not just numerically.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Every test leaves the module released, as it found it.
class RecompositionTest : public ::testing::Test {
protected:
    // A test calls this overload itself with its own truncation and grid. ready_ records that it
    // ran, so TearDown knows there is something to release.
    void SetUp(int M, int imax, int jmax) {
        rc::InitRecomposition(M, imax, jmax);
        ready_ = true;
    }
    // Tests that call InitRecomposition directly in a loop release every grid themselves and leave
    // ready_ false, so nothing is released twice.
    void TearDown() override {
        if (ready_) rc::ClsMemRecomposition();
    }
    // Sizes of kdim stacked levels. ScalarSize(k-1) is also the offset of level k in a stacked
    // column array, and the same holds for VectorSize and GridSize.
    std::size_t ScalarSize(int kdim) const { return static_cast<std::size_t>(rc::mnwv2) * kdim; }
    std::size_t VectorSize(int kdim) const { return static_cast<std::size_t>(rc::mnwv3) * kdim; }
    std::size_t GridSize(int kdim) const { return static_cast<std::size_t>(rc::imax) * rc::jmax * kdim; }
    // Grid layout has i fastest, then j, then level k, all 1-based. Example with imax 8, jmax 4: i
    // = 2, j = 1, k = 2 is element 1 + 8·(0 + 4·1) = 33.
    double Grid(const std::vector<double>& g, int i, int j, int k = 1) const {
        return g[static_cast<std::size_t>((i - 1) + rc::imax * ((j - 1) + rc::jmax * (k - 1)))];
    }
    // The point of row j as the tables see it: cosine and sine of its colatitude.
    long double Mu(int j) const {
        // Only northern rows have colatitudes. A southern row j uses its mirror jmax+1-j with mu
        // negated, so for jmax = 4, row 3 gets -cos(colrad(2)). Sine is the same on both rows of a
        // mirrored pair.
        return j <= rc::jmaxhf ? std::cos(rc::colrad(j)) : -std::cos(rc::colrad(rc::jmax + 1 - j));
    }
    long double Sine(int j) const { return std::sin(rc::colrad(j <= rc::jmaxhf ? j : rc::jmax + 1 - j)); }
    // Largest distance between the kdim levels of grid and the series summed straight from the
    // wavenumber-major columns (nExtra 0: scalar triangle, 1: vector index set).
    double WorstAgainstTheSeries(int nExtra, const std::vector<double>& columns, const std::vector<double>& grid,
                                 int kdim) const {
        // Every level occupies one full column, of mnwv2 values for the scalar triangle or mnwv3
        // for the vector set. Levels follow one another in that order.
        const std::size_t length = nExtra == 0 ? ScalarSize(1) : VectorSize(1);
        double worst = 0.0;
        for (int k = 1; k <= kdim; ++k) {
            const double* column = columns.data() + length * static_cast<std::size_t>(k - 1);
            for (int j = 1; j <= rc::jmax; ++j) {
                for (int i = 1; i <= rc::imax; ++i) {
                    // Each grid point re-evaluates the whole series in long double, so this costs
                    // O(imax·jmax·M²) per level and is kept to small grids.
                    const long double exact = DirectSynthesis(rc::mend, nExtra, column, i, rc::imax, Mu(j), Sine(j));
                    worst = std::max(worst, std::fabs(Grid(grid, i, j, k) - static_cast<double>(exact)));
                }
            }
        }
        return worst;
    }

    // Set only by the SetUp overload and cleared by tests that release the module themselves.
    bool ready_ = false;
};

// ---------------------------------------------------------------------------------
// Index sets, sizes and epsilon.

TEST_F(RecompositionTest, PositionsForTruncationTwo) {
    // Row fields are m, n, the scalar and vector positions in wavenumber-major order, and la0 and
    // la1, the diagonal positions. A zero in la0 marks n = 3, which lies outside the scalar
    // triangle of truncation two.
    SetUp(2, 8, 4);
    struct Row {
        int m, n, scalarMajor, la0, vectorMajor, la1;
    };
    const Row rows[] = {
        {0, 0, 1, 1, 1, 1}, {0, 1, 2, 4, 2, 4}, {0, 2, 3, 6, 3, 7}, {0, 3, 0, 0, 4, 9}, {1, 1, 4, 2, 5, 2},
        {1, 2, 5, 5, 6, 5}, {1, 3, 0, 0, 7, 8}, {2, 2, 6, 3, 8, 3}, {2, 3, 0, 0, 9, 6},
    };
    for (const Row& r : rows) {
        if (r.la0 != 0) {
            // la0 and la1 are indexed by m+1 and n-m+1, so (1,2) is looked up as la0(2, 2).
            EXPECT_EQ(rc::la0(r.m + 1, r.n - r.m + 1), r.la0) << r.m << "," << r.n;
            EXPECT_EQ(ScalarMajor(2, r.m, r.n), r.scalarMajor);
        }
        EXPECT_EQ(rc::la1(r.m + 1, r.n - r.m + 1), r.la1) << r.m << "," << r.n;
        EXPECT_EQ(VectorMajor(2, r.m, r.n), r.vectorMajor);
    }
}

TEST_F(RecompositionTest, IndexTablesMatchTheDiagonalPositions) {
    // Starts from truncation zero, where each table has a single column.
    for (int M : {0, 1, 4, 21}) {
        rc::InitRecomposition(M, 2 * M + 4, 2 * M + 2);
        for (int m = 0; m <= M; ++m) {
            for (int n = m; n <= M; ++n) EXPECT_EQ(rc::la0(m + 1, n - m + 1), ScalarDiagonal(M, m, n));
            for (int n = m; n <= M + 1; ++n) EXPECT_EQ(rc::la1(m + 1, n - m + 1), VectorDiagonal(M, m, n));
        }
        // In diagonal order the highest-degree zonal entry comes last, so its position equals the
        // count of pairs: mnwv0 for the scalar triangle and mnwv1 for the vector set.
        EXPECT_EQ(rc::la0(1, M + 1), rc::mnwv0);
        EXPECT_EQ(rc::la1(1, M + 2), rc::mnwv1);
        rc::ClsMemRecomposition();
    }
}

TEST_F(RecompositionTest, EpsilonForTruncationTwo) {
    SetUp(2, 8, 4);
    // eps at diagonal position l is sqrt((n²-m²)/(4n²-1)). It is zero on the three diagonal
    // entries n = m. Worked values: (1,2) gives sqrt(3/15) = sqrt(1/5), (2,3) gives sqrt(5/35) =
    // sqrt(1/7), and (0,3) at position 9 gives sqrt(9/35).
    const double expected[] = {0.0,
                               0.0,
                               0.0,
                               std::sqrt(1.0 / 3.0),
                               std::sqrt(1.0 / 5.0),
                               std::sqrt(1.0 / 7.0),
                               std::sqrt(4.0 / 15.0),
                               std::sqrt(8.0 / 35.0),
                               std::sqrt(9.0 / 35.0)};
    // eps covers the whole vector set, 9 entries for truncation two.
    ASSERT_EQ(rc::eps.size(), 9);
    for (int l = 1; l <= 9; ++l) EXPECT_NEAR(rc::eps(l), expected[l - 1], 1e-16) << l;
}

TEST_F(RecompositionTest, SizesOfTruncationZero) {
    // The smallest truncation: one scalar pair (0,0), two vector pairs (0,0) and (0,1), and the m2
    // counts are twice those for the real and imaginary values.
    SetUp(0, 2, 2);
    EXPECT_EQ(rc::mnwv2, 2);
    EXPECT_EQ(rc::mnwv3, 4);
    EXPECT_EQ(rc::mnwv0, 1);
    EXPECT_EQ(rc::mnwv1, 2);
    EXPECT_EQ(rc::mends, 2);
    EXPECT_EQ(rc::mendv, 2);
    EXPECT_EQ(rc::la0(1, 1), 1);
    EXPECT_EQ(rc::la1(1, 1), 1);
    EXPECT_EQ(rc::la1(1, 2), 2);
    // With no wavenumber m ≥ 1 the Fourier tables have zero columns.
    EXPECT_EQ(rc::coskx.extent(1), 2);
    EXPECT_EQ(rc::coskx.extent(2), 0);
    EXPECT_EQ(rc::sinkx.extent(2), 0);
    // With a single pair both orders coincide, so the switch must leave the column untouched.
    std::vector<double> column = {0.25, -3.5};
    rc::TransScalar(1, column, -1);
    EXPECT_EQ(column, (std::vector<double>{0.25, -3.5}));
}

TEST_F(RecompositionTest, SizesOfTruncationSixtyTwo) {
    // Worked sizes: the scalar triangle has 63·64/2 = 2016 pairs, the vector set adds the 63
    // entries with n = M+1 for 2079, and doubling for real and imaginary values gives 4032 and
    // 4158.
    SetUp(62, 192, 96);
    EXPECT_EQ(rc::mend, 62);
    EXPECT_EQ(rc::mend1, 63);
    EXPECT_EQ(rc::mend2, 64);
    EXPECT_EQ(rc::mend3, 65);
    EXPECT_EQ(rc::jmaxhf, 48);
    EXPECT_EQ(rc::mnwv2, 4032);
    EXPECT_EQ(rc::mnwv3, 4158);
    EXPECT_EQ(rc::mnwv0, 2016);
    EXPECT_EQ(rc::mnwv1, 2079);
    EXPECT_EQ(rc::mends, 126);
    // Legendre tables keep one column per northern row, jmaxhf = 48; the southern rows follow by
    // parity.
    EXPECT_EQ(rc::qlns.extent(1), 4032);
    EXPECT_EQ(rc::qlns.extent(2), 48);
    EXPECT_EQ(rc::qlnv.extent(1), 4158);
    EXPECT_EQ(rc::coskx.extent(1), 192);
    EXPECT_EQ(rc::coskx.extent(2), 62);
}

// A truncation whose tables no memory holds ends the process at its first table with
// the out-of-memory diagnostic; no size wraps around in int arithmetic on the way there.
TEST(RecompositionDeathTest, TruncationBeyondTheMemoryEndsWithItsDiagnostic) {
    // mend+1 = 2147483645 per side. The expected message shows that the byte count is formed in a
    // type wide enough to hold the full product rather than a wrapped int.
    const int mend = std::numeric_limits<int>::max() - 3;  // mend + 3 is still an int
    // la0 holds (mend+1)^2 4-byte values: 2147483645^2 * 4 = 18446744022169944100 bytes.
    EXPECT_EXIT(rc::InitRecomposition(mend, 8, 4), testing::ExitedWithCode(127),
                "^transforms_tests: out of memory: could not allocate 18446744022169944100 bytes for an array of "
                "2147483645 x 2147483645 4-byte values\n$");
}

// ---------------------------------------------------------------------------------
// Order switches.

TEST_F(RecompositionTest, TransScalarExampleOfTruncationTwo) {
    // Direction -1 goes from wavenumber-major to diagonal order, taking
    // (0,0),(0,1),(0,2),(1,1),(1,2),(2,2) to (0,0),(1,1),(2,2),(0,1),(1,2),(0,2). Direction 1
    // restores the original order.
    SetUp(2, 8, 4);
    // Pairs of (0,0), (0,1), (0,2), (1,1), (1,2), (2,2), tagged 10m+n and -(10m+n).
    std::vector<double> column = {0, -0.5, 1, -1, 2, -2, 11, -11, 12, -12, 22, -22};
    rc::TransScalar(1, column, -1);
    EXPECT_EQ(column, (std::vector<double>{0, -0.5, 11, -11, 22, -22, 1, -1, 12, -12, 2, -2}));
    rc::TransScalar(1, column, 1);
    EXPECT_EQ(column, (std::vector<double>{0, -0.5, 1, -1, 2, -2, 11, -11, 12, -12, 22, -22}));
}

TEST_F(RecompositionTest, TransPutsEveryPairAtItsDiagonalPosition) {
    // Tags encode level, m and n as 1000k + 10m + n, and the imaginary slot carries the negated
    // tag, so a misplaced or swapped value shows which entry went where.
    const int M = 7;
    const int kdim = 3;
    SetUp(M, 24, 12);
    std::vector<double> scalar(ScalarSize(kdim));
    std::vector<double> vector(VectorSize(kdim));
    for (int k = 1; k <= kdim; ++k) {
        for (int m = 0; m <= M; ++m) {
            for (int n = m; n <= M + 1; ++n) {
                const double tag = 1000.0 * k + 10.0 * m + n;
                if (n <= M) {
                    const std::size_t at = ScalarSize(k - 1) + 2 * (ScalarMajor(M, m, n) - 1);
                    scalar[at] = tag;
                    scalar[at + 1] = -tag;
                }
                const std::size_t at = VectorSize(k - 1) + 2 * (VectorMajor(M, m, n) - 1);
                vector[at] = tag;
                vector[at + 1] = -tag;
            }
        }
    }
    rc::TransScalar(kdim, scalar, -1);
    rc::TransVector(kdim, vector, -1);
    for (int k = 1; k <= kdim; ++k) {
        for (int m = 0; m <= M; ++m) {
            for (int n = m; n <= M + 1; ++n) {
                const double tag = 1000.0 * k + 10.0 * m + n;
                if (n <= M) {
                    const std::size_t at = ScalarSize(k - 1) + 2 * (ScalarDiagonal(M, m, n) - 1);
                    EXPECT_EQ(scalar[at], tag);
                    EXPECT_EQ(scalar[at + 1], -tag);
                }
                const std::size_t at = VectorSize(k - 1) + 2 * (VectorDiagonal(M, m, n) - 1);
                EXPECT_EQ(vector[at], tag);
                EXPECT_EQ(vector[at + 1], -tag);
            }
        }
    }
}

// The first permutation must change the random column, or the exact-return check below would prove
// nothing. The second must undo it for every level at once.
TEST_F(RecompositionTest, TransRoundTripsAreExact) {
    const int M = 11;
    const int kdim = 4;
    SetUp(M, 36, 18);
    const std::vector<double> scalar = RandomValues(ScalarSize(kdim), 1);
    const std::vector<double> vector = RandomValues(VectorSize(kdim), 2);
    struct Pair {
        int first, second;
    };
    // Directions 0 and 7 behave as -1. Doing 1 first and then -1 or 0 also restores the column.
    for (const Pair p : {Pair{-1, 1}, Pair{0, 1}, Pair{7, 1}, Pair{1, -1}, Pair{1, 0}}) {
        std::vector<double> s = scalar;
        std::vector<double> v = vector;
        rc::TransScalar(kdim, s, p.first);
        rc::TransVector(kdim, v, p.first);
        EXPECT_FALSE(SameBits(s, scalar));
        rc::TransScalar(kdim, s, p.second);
        rc::TransVector(kdim, v, p.second);
        EXPECT_TRUE(SameBits(s, scalar)) << p.first << " then " << p.second;
        EXPECT_TRUE(SameBits(v, vector)) << p.first << " then " << p.second;
    }
    // Any direction other than 1 is the same permutation.
    std::vector<double> minusOne = scalar;
    std::vector<double> seven = scalar;
    rc::TransScalar(kdim, minusOne, -1);
    rc::TransScalar(kdim, seven, 7);
    EXPECT_TRUE(SameBits(minusOne, seven));
    std::vector<double> vectorMinusOne = vector;
    std::vector<double> vectorZero = vector;
    rc::TransVector(kdim, vectorMinusOne, -1);
    rc::TransVector(kdim, vectorZero, 0);
    EXPECT_TRUE(SameBits(vectorMinusOne, vectorZero));
}

// ---------------------------------------------------------------------------------
// Colatitudes and Legendre tables.

TEST_F(RecompositionTest, ColatitudesAreGaussNodes) {
    // For four rows the northern nodes are the two positive 4-point Gauss–Legendre nodes, and for
    // jmax 2 the single node is 1/sqrt(3).
    SetUp(2, 8, 4);
    EXPECT_NEAR(std::cos(rc::colrad(1)), 0.8611363115940526, 1e-15);
    EXPECT_NEAR(std::cos(rc::colrad(2)), 0.3399810435848563, 1e-15);
    rc::ClsMemRecomposition();
    rc::InitRecomposition(0, 2, 2);
    EXPECT_NEAR(std::cos(rc::colrad(1)), 1.0 / std::sqrt(3.0), 1e-15);
    rc::ClsMemRecomposition();
    // For larger grids the colatitudes must match the reference nodes in order and rise strictly
    // from the pole toward the equator.
    for (int jmax : {32, 96, 192}) {
        rc::InitRecomposition(3, 10, jmax);
        const Quadrature q = GaussLegendre(jmax);
        for (int j = 1; j <= jmax / 2; ++j) {
            const long double exact = std::acos(q.node[static_cast<std::size_t>(j - 1)]);
            EXPECT_NEAR(static_cast<double>(rc::colrad(j) - exact), 0.0, 1e-14) << jmax << " " << j;
            if (j > 1) {
                EXPECT_GT(rc::colrad(j), rc::colrad(j - 1));
            }
        }
        // jmax is even here, so no node falls on the equator and the last northern colatitude
        // stays below pi/2.
        EXPECT_LT(rc::colrad(jmax / 2), std::acos(0.0));
        rc::ClsMemRecomposition();
    }
}

// Entries are checked against hand-written closed forms, then against the power-series reference
// for every (m,n) of the vector set.
TEST_F(RecompositionTest, LegendreTablesAgainstClosedForms) {
    const int M = 6;
    SetUp(M, 20, 10);
    const double rthf = std::sqrt(0.5);
    for (int j = 1; j <= rc::jmaxhf; ++j) {
        const long double mu = Mu(j);
        const long double c = Sine(j);
        // A few written out by hand.
        const long double hand[][3] = {
            {0, 0, std::sqrt(0.5L)},
            {0, 1, std::sqrt(1.5L) * mu},
            {1, 1, std::sqrt(0.75L) * c},
            {0, 2, std::sqrt(5.0L / 8.0L) * (3 * mu * mu - 1)},
            {1, 2, std::sqrt(15.0L / 4.0L) * mu * c},
            {2, 2, std::sqrt(15.0L / 16.0L) * c * c},
            {0, 3, std::sqrt(7.0L / 8.0L) * (5 * mu * mu * mu - 3 * mu)},
        };
        for (const auto& h : hand) {
            const int m = static_cast<int>(h[0]);
            const int n = static_cast<int>(h[1]);
            const int l = VectorDiagonal(M, m, n);
            // Each function is stored twice, in slots 2l-1 and 2l, one for the real and one for
            // the imaginary value of the coefficient it multiplies.
            EXPECT_NEAR(rc::qlnv(2 * l - 1, j), static_cast<double>(h[2]), 1e-15) << m << "," << n;
        }
        for (int m = 0; m <= M; ++m) {
            for (int n = m; n <= M + 1; ++n) {
                const double expected = static_cast<double>(NormalisedLegendre(n, m, mu, c));
                const int lv = VectorDiagonal(M, m, n);
                EXPECT_NEAR(rc::qlnv(2 * lv - 1, j), expected, 2e-15) << m << "," << n << " row " << j;
                EXPECT_EQ(rc::qlnv(2 * lv, j), rc::qlnv(2 * lv - 1, j));
                if (n <= M) {
                    const int ls = ScalarDiagonal(M, m, n);
                    // The scalar table holds the same values as the vector table, taken at the
                    // scalar diagonal positions.
                    EXPECT_EQ(rc::qlns(2 * ls - 1, j), rc::qlnv(2 * lv - 1, j));
                    EXPECT_EQ(rc::qlns(2 * ls, j), rc::qlnv(2 * lv - 1, j));
                }
            }
        }
        // P_0^0 is sqrt(0.5) on every row.
        EXPECT_EQ(rc::qlns(1, j), rthf);
        EXPECT_EQ(rc::qlns(2, j), rthf);
    }
    // pln holds the last row given to PLN2.
    rc::PLN2(1);
    EXPECT_EQ(rc::pln(1), rthf);
    for (int l = 1; l <= rc::mnwv1; ++l) EXPECT_EQ(rc::pln(l), rc::qlnv(2 * l, 1));
}

// The tables against their plain construction, bit for bit: the colatitudes of the search with
// the tolerance 2.220446049250313e-15, the epsilon values, the functions of every row each twice,
// and cos and sin of the angle (integer (i-1) m) times 2 pi/imax.
TEST_F(RecompositionTest, TablesAsThePlainConstructionFormsThem) {
    // The test expects every table to match these independent builds exactly, with no tolerance,
    // so any change in operation order shows.
    struct Grid {
        int M, imax, jmax;
    };
    for (const Grid g : {Grid{0, 2, 2}, Grid{2, 8, 4}, Grid{21, 64, 32}, Grid{30, 90, 48}}) {
        rc::InitRecomposition(g.M, g.imax, g.jmax);
        const std::vector<double> colrad = plain_tables::ZeroColatitudes(g.jmax, 2.220446049250313e-15);
        const std::vector<double> eps = plain_tables::Epsilon(g.M);
        const std::vector<double> got(rc::colrad.begin(), rc::colrad.end());
        EXPECT_TRUE(SameBits(got, colrad)) << "M " << g.M;
        EXPECT_TRUE(SameBits(std::vector<double>(rc::eps.begin(), rc::eps.end()), eps)) << "M " << g.M;
        for (int j = 1; j <= g.jmax / 2; ++j) {
            // The scalar table is built by diagonals d = n-m, taking from the vector-order values
            // only those with n ≤ M, which drops the n = M+1 entry of each diagonal.
            const std::vector<double> pln = plain_tables::Associated(g.M, colrad[static_cast<std::size_t>(j - 1)], eps);
            std::vector<double> qlns, qlnv;
            for (int d = 0; d <= g.M; ++d) {
                for (int m = 0; m <= g.M - d; ++m) {
                    const double p = pln[static_cast<std::size_t>(VectorDiagonal(g.M, m, m + d) - 1)];
                    qlns.insert(qlns.end(), {p, p});
                }
            }
            for (double p : pln) qlnv.insert(qlnv.end(), {p, p});
            const std::vector<double> gotS(&rc::qlns(1, j), &rc::qlns(1, j) + rc::mnwv2);
            const std::vector<double> gotV(&rc::qlnv(1, j), &rc::qlnv(1, j) + rc::mnwv3);
            EXPECT_TRUE(SameBits(gotS, qlns)) << "M " << g.M << " row " << j;
            EXPECT_TRUE(SameBits(gotV, qlnv)) << "M " << g.M << " row " << j;
        }
        // The expected Fourier values are formed the same way as TableAngle, so exact equality
        // with std::cos and std::sin is expected.
        const double step = (std::atan(1.0) * 8.0) / g.imax;
        for (int m = 1; m <= g.M; ++m) {
            for (int i = 1; i <= g.imax; ++i) {
                const double angle = static_cast<double>((i - 1) * m) * step;
                EXPECT_EQ(rc::coskx(i, m), std::cos(angle)) << i << " " << m;
                EXPECT_EQ(rc::sinkx(i, m), std::sin(angle)) << i << " " << m;
            }
        }
        rc::ClsMemRecomposition();
    }
}

// Gauss quadrature with jmax nodes integrates the product of two functions of degree up to M+1
// exactly, so with unit normalisation the sums must give the identity to rounding.
TEST_F(RecompositionTest, LegendreTablesAreOrthonormalUnderGaussQuadrature) {
    struct Grid {
        int M, imax, jmax;
    };
    for (const Grid g : {Grid{10, 32, 12}, Grid{21, 64, 32}, Grid{42, 128, 64}}) {
        rc::InitRecomposition(g.M, g.imax, g.jmax);
        const Quadrature q = GaussLegendre(g.jmax);
        double worst = 0.0;
        for (int m = 0; m <= g.M; ++m) {
            for (int n1 = m; n1 <= g.M + 1; ++n1) {
                for (int n2 = n1; n2 <= g.M + 1; ++n2) {
                    const int l1 = VectorDiagonal(g.M, m, n1);
                    const int l2 = VectorDiagonal(g.M, m, n2);
                    // The southern rows follow from the northern ones by the parity of n-m.
                    const long double mirror = (n1 + n2) % 2 == 0 ? 2.0L : 0.0L;
                    long double sum = 0.0L;
                    for (int j = 1; j <= g.jmax / 2; ++j) {
                        sum += q.weight[static_cast<std::size_t>(j - 1)] * rc::qlnv(2 * l1, j) * rc::qlnv(2 * l2, j);
                    }
                    sum *= mirror;
                    const double error = std::fabs(static_cast<double>(sum - (n1 == n2 ? 1.0L : 0.0L)));
                    worst = std::max(worst, error);
                }
            }
        }
        EXPECT_LT(worst, 1e-13) << "M " << g.M;
        rc::ClsMemRecomposition();
    }
}

TEST_F(RecompositionTest, FourierTables) {
    // Compared with a long double angle rather than the double-rounded one, so 1e-14 also covers
    // the rounding of the table's angle.
    SetUp(5, 18, 8);
    for (int m = 1; m <= 5; ++m) {
        for (int i = 1; i <= 18; ++i) {
            const long double angle = 2.0L * kPi * (i - 1) * m / 18;
            EXPECT_NEAR(rc::coskx(i, m), static_cast<double>(std::cos(angle)), 1e-14);
            EXPECT_NEAR(rc::sinkx(i, m), static_cast<double>(std::sin(angle)), 1e-14);
        }
    }
}

TEST_F(RecompositionTest, SetUpAfterReleaseRebuildsTheSameTables) {
    // Every table, flattened in one fixed order, so two builds can be compared bit for bit.
    auto snapshot = [] {
        std::vector<double> all;
        for (const common::Array<double, 1>* a : {&rc::colrad, &rc::eps, &rc::pln, &rc::xpln, &rc::ypln}) {
            all.insert(all.end(), a->begin(), a->end());
        }
        for (const common::Array<double, 2>* a : {&rc::qlns, &rc::qlnv, &rc::coskx, &rc::sinkx}) {
            all.insert(all.end(), a->begin(), a->end());
        }
        for (const common::Array<int, 2>* a : {&rc::la0, &rc::la1}) {
            for (int v : *a) all.push_back(v);
        }
        return all;
    };
    rc::InitRecomposition(9, 30, 16);
    const std::vector<double> first = snapshot();
    rc::ClsMemRecomposition();
    // Release frees the arrays but keeps the truncation scalars such as mend.
    EXPECT_FALSE(rc::qlns.allocated());
    EXPECT_FALSE(rc::coskx.allocated());
    EXPECT_EQ(rc::mend, 9);
    for (int cycle = 0; cycle < 3; ++cycle) {
        // A different truncation is built in between, so a rebuild that reused stale contents
        // would show in the comparison.
        rc::InitRecomposition(21, 64, 32);
        EXPECT_EQ(rc::xpln.size(), 22);
        EXPECT_EQ(rc::xpln(22), std::sqrt(45.0));
        rc::ClsMemRecomposition();
        rc::InitRecomposition(9, 30, 16);
        EXPECT_TRUE(SameBits(snapshot(), first)) << "cycle " << cycle;
        rc::ClsMemRecomposition();
    }
}

// ---------------------------------------------------------------------------------
// Synthesis.

struct GridCase {
    int M, imax, jmax;
};
// Grids whose longitude counts are and are not multiples of the vector block.
const GridCase kGrids[] = {{0, 2, 2}, {3, 10, 6}, {5, 16, 8}, {5, 21, 6}, {21, 64, 32}};

TEST_F(RecompositionTest, OnlyTheMeanGivesAConstant) {
    for (const GridCase g : kGrids) {
        rc::InitRecomposition(g.M, g.imax, g.jmax);
        std::vector<double> q(ScalarSize(1), 0.0);
        q[0] = 2.5;
        q[1] = -7.0;  // the imaginary part of a zonal coefficient takes no part
        // Filled with -99 so that any grid point the synthesis fails to write stands out.
        std::vector<double> grid(GridSize(1), -99.0);
        rc::RecompositionScalar(1, q, grid);
        // Only the (0,0) coefficient is set, and P_0^0 = sqrt(0.5), so every point must be exactly
        // 2.5·sqrt(0.5). ASSERT stops at the first difference.
        for (double v : grid) ASSERT_EQ(v, 2.5 * std::sqrt(0.5)) << "M " << g.M;
        rc::ClsMemRecomposition();
    }
}

TEST_F(RecompositionTest, FirstZonalHarmonicOnFourRows) {
    SetUp(2, 8, 4);
    std::vector<double> q(ScalarSize(1), 0.0);
    q[2 * (ScalarMajor(2, 0, 1) - 1)] = 1.0;
    std::vector<double> grid(GridSize(1));
    rc::RecompositionScalar(1, q, grid);
    // Positive northern nodes for jmax 4. The southern rows carry the opposite sign because n - m
    // = 1 is odd.
    const double mu1 = 0.8611363115940526;
    const double mu2 = 0.3399810435848563;
    const double rows[] = {std::sqrt(1.5) * mu1, std::sqrt(1.5) * mu2, -std::sqrt(1.5) * mu2, -std::sqrt(1.5) * mu1};
    EXPECT_NEAR(rows[0], 1.0546722811938847, 1e-15);
    EXPECT_NEAR(rows[1], 0.41639003950091225, 1e-15);
    for (int j = 1; j <= 4; ++j) {
        for (int i = 1; i <= 8; ++i) EXPECT_NEAR(Grid(grid, i, j), rows[j - 1], 2e-15) << i << "," << j;
    }
}

TEST_F(RecompositionTest, SectoralHarmonics) {
    // Only (m, m) = (a, b): 2 P_m^m(mu) (a cos m lambda - b sin m lambda), with
    // P_m^m = sqrt(0.5) prod_k sqrt((2k+1)/(2k)) cos^m(latitude), equal on mirrored rows.
    // The large truncation splits the longitudes into several cache tiles.
    struct Case {
        int M, imax, jmax, m;
    };
    const double a = 0.75;
    const double b = -1.25;
    for (const Case c : {Case{4, 15, 8, 1}, Case{4, 15, 8, 4}, Case{300, 150, 8, 1}, Case{300, 150, 8, 37}}) {
        rc::InitRecomposition(c.M, c.imax, c.jmax);
        std::vector<double> q(ScalarSize(1), 0.0);
        q[2 * (ScalarMajor(c.M, c.m, c.m) - 1)] = a;
        q[2 * (ScalarMajor(c.M, c.m, c.m) - 1) + 1] = b;
        std::vector<double> grid(GridSize(1));
        rc::RecompositionScalar(1, q, grid);
        long double factor = std::sqrt(0.5L);
        // factor is P_m^m at sine 1. It grows with m, so the tolerance on the expectation below
        // scales with it.
        for (int k = 1; k <= c.m; ++k) factor *= std::sqrt((2.0L * k + 1.0L) / (2.0L * k));
        for (int j = 1; j <= c.jmax; ++j) {
            const long double pmm = factor * std::pow(Sine(j), static_cast<long double>(c.m));
            for (int i = 1; i <= c.imax; ++i) {
                const long double angle = TableAngle(i, c.m, c.imax);
                const long double expected = 2.0L * pmm * (a * std::cos(angle) - b * std::sin(angle));
                EXPECT_NEAR(Grid(grid, i, j), static_cast<double>(expected), static_cast<double>(1e-14L * (1.0L + factor)))
                    << "M " << c.M << " m " << c.m << " at " << i << "," << j;
                // n - m = 0 is even, so mirrored rows must agree exactly, not just within
                // tolerance.
                EXPECT_EQ(Grid(grid, i, j), Grid(grid, i, c.jmax + 1 - j));
            }
        }
        rc::ClsMemRecomposition();
    }
}

TEST_F(RecompositionTest, ScalarSynthesisMatchesTheSeriesAndRestoresTheInput) {
    for (const GridCase g : {GridCase{5, 16, 8}, GridCase{5, 21, 6}, GridCase{5, 40, 12}}) {
        rc::InitRecomposition(g.M, g.imax, g.jmax);
        const int kdim = 3;
        const std::vector<double> original = RandomValues(ScalarSize(kdim), 11);
        std::vector<double> q = original;
        std::vector<double> grid(GridSize(kdim));
        rc::RecompositionScalar(kdim, q, grid);
        // The coefficient column passed in must come back bit for bit, so a caller can keep using
        // it after the synthesis.
        EXPECT_TRUE(SameBits(q, original));
        EXPECT_LT(WorstAgainstTheSeries(0, original, grid, kdim), 1e-14) << "imax " << g.imax << " jmax " << g.jmax;
        rc::ClsMemRecomposition();
    }
}

TEST_F(RecompositionTest, VectorSynthesisMatchesTheSeriesAndRestoresTheInput) {
    SetUp(5, 16, 8);
    const int kdim = 2;
    const std::vector<double> original = RandomValues(VectorSize(kdim), 12);
    std::vector<double> q = original;
    std::vector<double> grid(GridSize(kdim));
    rc::RecompositionVector(kdim, q, grid);
    EXPECT_TRUE(SameBits(q, original));
    EXPECT_LT(WorstAgainstTheSeries(1, original, grid, kdim), 1e-14);
}

// The synthesis written as plain per-element loops over the module's tables: the
// column times the table column, the groups folded onto groups 0 and 1 in ascending
// n-m, then for every grid value the sum over ascending m.  The synthesis arranges
// its loops for speed and must still give these values bit for bit.
std::vector<double> PlainSynthesis(int kdim, const std::vector<double>& major, bool vectorSet) {
    // d1 is the length of the n = m diagonal, (M+1) pairs. a1 is the length of the n - m = 1
    // diagonal, M pairs for the scalar triangle or M+1 for the vector set. lastGroup and bound set
    // how many diagonals there are and how long each is.
    const int M = rc::mend;
    const int length = vectorSet ? rc::mnwv3 : rc::mnwv2;
    const int d1 = 2 * rc::mend1;
    const int a1 = vectorSet ? 2 * rc::mend1 : 2 * rc::mend;
    const int lastGroup = vectorSet ? rc::mend2 : rc::mend1;
    const int bound = vectorSet ? rc::mend3 : rc::mend2;
    const common::Array<double, 2>& table = vectorSet ? rc::qlnv : rc::qlns;
    std::vector<double> grid(static_cast<std::size_t>(rc::imax) * rc::jmax * kdim);
    auto g = [&](int i, int j, int k) -> double& {
        return grid[static_cast<std::size_t>((i - 1) + rc::imax * ((j - 1) + rc::jmax * (k - 1)))];
    };
    std::vector<double> diagonal(static_cast<std::size_t>(length));
    std::vector<double> sum(static_cast<std::size_t>(length));
    std::vector<double> north(static_cast<std::size_t>(d1));
    std::vector<double> south(static_cast<std::size_t>(d1));
    for (int k = 1; k <= kdim; ++k) {
        const double* column = major.data() + static_cast<std::size_t>(length) * (k - 1);
        for (int m = 0; m <= M; ++m) {
            for (int n = m; n <= M + (vectorSet ? 1 : 0); ++n) {
                const int from = vectorSet ? VectorMajor(M, m, n) : ScalarMajor(M, m, n);
                const int to = vectorSet ? VectorDiagonal(M, m, n) : ScalarDiagonal(M, m, n);
                diagonal[2 * (to - 1)] = column[2 * (from - 1)];
                diagonal[2 * (to - 1) + 1] = column[2 * (from - 1) + 1];
            }
        }
        for (int j = 1; j <= rc::jmaxhf; ++j) {
            // Each table value is multiplied in place, slot by slot, before any summing.
            for (int r = 1; r <= length; ++r) sum[r - 1] = diagonal[r - 1] * table(r, j);
            // l starts just past the first two diagonals. Example for M = 2 scalar: d1 = 6, a1 =
            // 4, l = 10, bound = 4, and the single group nn = 3 (n - m = 2) adds sum[10] and
            // sum[11] onto sum[0] and sum[1].
            int l = d1 + a1;
            for (int nn = 3; nn <= lastGroup; ++nn) {
                // Diagonals with even n - m fold onto the first one and odd ones onto the second.
                // Within a diagonal the entries ascend in m, so entry r of every diagonal belongs
                // to the same wavenumber.
                const int base = nn % 2 == 1 ? 0 : d1;
                for (int r = 1; r <= 2 * (bound - nn); ++r) {
                    l = l + 1;
                    sum[base + r - 1] = sum[base + r - 1] + sum[l - 1];
                }
            }
            // Odd n - m changes sign between mirrored rows, so the northern row takes even + odd
            // and the southern row takes even - odd.
            for (int r = 1; r <= d1; ++r) north[r - 1] = south[r - 1] = sum[r - 1];
            for (int r = 1; r <= a1; ++r) {
                north[r - 1] = sum[d1 + r - 1] + north[r - 1];
                south[r - 1] = south[r - 1] - sum[d1 + r - 1];
            }
            const int jj = rc::jmax + 1 - j;
            for (int i = 1; i <= rc::imax; ++i) {
                // Slots 0 and 1 hold m = 0, whose imaginary part is skipped. Wavenumber m uses
                // slots 2m and 2m+1, added in ascending m.
                g(i, j, k) = north[0];
                g(i, jj, k) = south[0];
                for (int m = 1; m <= M; ++m) {
                    g(i, j, k) = 2.0 * (rc::coskx(i, m) * north[2 * m] - rc::sinkx(i, m) * north[2 * m + 1]) + g(i, j, k);
                    g(i, jj, k) = 2.0 * (rc::coskx(i, m) * south[2 * m] - rc::sinkx(i, m) * south[2 * m + 1]) + g(i, jj, k);
                }
            }
        }
    }
    return grid;
}

TEST_F(RecompositionTest, SynthesisKeepsThePlainEvaluationOrder) {
    // Longitude counts that do and do not fill the wide and narrow blocks, and a
    // truncation large enough to split the longitudes into several cache tiles.
    for (const GridCase g : {GridCase{5, 21, 6}, GridCase{21, 64, 32}, GridCase{40, 75, 20}, GridCase{300, 150, 8}}) {
        rc::InitRecomposition(g.M, g.imax, g.jmax);
        const int kdim = 2;
        std::vector<double> scalar = RandomValues(ScalarSize(kdim), 61);
        std::vector<double> vector = RandomValues(VectorSize(kdim), 62);
        // A negative zero among the inputs, so the bit comparison also checks the sign bit of that
        // value.
        scalar[2] = -0.0;
        vector[2] = -0.0;
        std::vector<double> grid(GridSize(kdim));
        rc::RecompositionScalar(kdim, scalar, grid);
        EXPECT_TRUE(SameBits(grid, PlainSynthesis(kdim, scalar, false))) << "scalar, M " << g.M;
        // The grid is reused for the vector case. The comparison covers every point, so leftovers
        // from the scalar run would show.
        rc::RecompositionVector(kdim, vector, grid);
        EXPECT_TRUE(SameBits(grid, PlainSynthesis(kdim, vector, true))) << "vector, M " << g.M;
        rc::ClsMemRecomposition();
    }
}

// Two levels in one call must give, bit for bit, the grids of each level synthesised alone.
TEST_F(RecompositionTest, LevelsAreIndependent) {
    SetUp(7, 24, 12);
    const std::vector<double> both = RandomValues(ScalarSize(2), 21);
    std::vector<double> q = both;
    std::vector<double> grid(GridSize(2));
    rc::RecompositionScalar(2, q, grid);
    for (int k = 1; k <= 2; ++k) {
        std::vector<double> one(both.begin() + static_cast<std::ptrdiff_t>(ScalarSize(k - 1)),
                                both.begin() + static_cast<std::ptrdiff_t>(ScalarSize(k)));
        std::vector<double> alone(GridSize(1));
        rc::RecompositionScalar(1, one, alone);
        const std::vector<double> part(grid.begin() + static_cast<std::ptrdiff_t>(GridSize(k - 1)),
                                       grid.begin() + static_cast<std::ptrdiff_t>(GridSize(k)));
        EXPECT_TRUE(SameBits(part, alone)) << "level " << k;
    }
}

// With zero levels neither routine may touch the coefficients or the grid, even though both are
// far shorter than one level.
TEST_F(RecompositionTest, ZeroLevelsTouchNothing) {
    SetUp(3, 10, 6);
    std::vector<double> q = {1.0, 2.0};
    std::vector<double> grid = {3.0};
    rc::RecompositionScalar(0, q, grid);
    rc::RecompositionVector(0, q, grid);
    EXPECT_EQ(q, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(grid, (std::vector<double>{3.0}));
}

// Only the top vector degree (0, M+1) is set. Its mirrored rows must differ by exactly (-1)^(M+1),
// and M 2 and 3 test both signs.
TEST_F(RecompositionTest, VectorTopDegreeHasTheParityOfItsDegree) {
    for (int M : {2, 3}) {
        rc::InitRecomposition(M, 3 * M + 2, 2 * M + 2);
        std::vector<double> q(VectorSize(1), 0.0);
        q[2 * (VectorMajor(M, 0, M + 1) - 1)] = 1.0;
        std::vector<double> grid(GridSize(1));
        rc::RecompositionVector(1, q, grid);
        const double parity = (M + 1) % 2 == 0 ? 1.0 : -1.0;
        for (int j = 1; j <= rc::jmax; ++j) {
            const double expected = static_cast<double>(NormalisedLegendre(M + 1, 0, Mu(j), Sine(j)));
            for (int i = 1; i <= rc::imax; ++i) EXPECT_NEAR(Grid(grid, i, j), expected, 1e-14) << j;
            if (j <= rc::jmaxhf) {
                for (int i = 1; i <= rc::imax; ++i) EXPECT_EQ(Grid(grid, i, rc::jmax + 1 - j), parity * Grid(grid, i, j));
            }
        }
        rc::ClsMemRecomposition();
    }
}

// ---------------------------------------------------------------------------------
// Divergence and vorticity to winds.

class DivgVortTest : public RecompositionTest {
protected:
    // InputParameters is initialised with the same truncation, and its grid sizes are then used
    // for the module.
    void SetUpWinds(int M) {
        InputParameters::InitParameters(M);
        SetUp(M, InputParameters::imax, InputParameters::jmax);
    }
};

// Only vorticity (0,1) is set. The closed form gives u(0,0) = a·eps(0,1) = a·sqrt(1/3) ≈
// 3677721.21 and u(0,2) = -a·eps(0,2)/2 = -a/sqrt(15) ≈ -1644726.93, and v stays zero.
TEST_F(DivgVortTest, SolidBodyRotationFromVorticity) {
    SetUpWinds(2);
    const double a = 6370000.0;
    std::vector<double> divg(ScalarSize(1), 0.0);
    std::vector<double> vort(ScalarSize(1), 0.0);
    vort[2 * (ScalarMajor(2, 0, 1) - 1)] = 1.0;
    std::vector<double> u(VectorSize(1), -1.0);
    std::vector<double> v(VectorSize(1), -1.0);
    rc::DivgVortToUV(1, divg, vort, u, v);
    EXPECT_NEAR(u[0], 3677721.214737916, 1e-8);
    EXPECT_NEAR(u[2 * (VectorMajor(2, 0, 2) - 1)], -1644726.927689416, 1e-8);
    EXPECT_NEAR(u[0], a * std::sqrt(1.0 / 3.0), 1e-8);
    for (std::size_t r = 0; r < u.size(); ++r) {
        if (r != 0 && r != 2 * static_cast<std::size_t>(VectorMajor(2, 0, 2) - 1)) {
            EXPECT_EQ(u[r], 0.0) << r;
        }
        EXPECT_EQ(v[r], 0.0) << r;
    }
    // On the grid this is u cos(latitude) of a rigid rotation whose vorticity
    // sqrt(1.5) mu is twice the angular velocity times mu.
    std::vector<double> grid(GridSize(1));
    rc::RecompositionVector(1, u, grid);
    for (int j = 1; j <= rc::jmax; ++j) {
        const long double mu = Mu(j);
        // Worked check: a/sqrt(6) from P_0^0 minus (a/sqrt(15))·sqrt(5/8)(3mu²-1) from P_2^0
        // simplifies to a·sqrt(3/8)(1 - mu²).
        const double expected = static_cast<double>(a * std::sqrt(3.0L / 8.0L) * (1.0L - mu * mu));
        for (int i = 1; i <= rc::imax; ++i) EXPECT_NEAR(Grid(grid, i, j), expected, 1e-8) << j;
    }
}

TEST_F(DivgVortTest, TruncationZero) {
    // Only the pair (0,0) exists. The n = 0 entry gets nothing, because f1 is zero and (0,1) lies
    // outside the triangle. The (0,1) entry gets -a·sqrt(1/3)·2 ≈ -7355442.43 for u from vorticity
    // and a·sqrt(1/3)·1 ≈ 3677721.21 for v from divergence.
    SetUpWinds(0);
    std::vector<double> divg = {1.0, 0.0};
    std::vector<double> vort = {2.0, 0.0};
    std::vector<double> u(4, 5.0);
    std::vector<double> v(4, 5.0);
    rc::DivgVortToUV(1, divg, vort, u, v);
    EXPECT_EQ(u[0], 0.0);
    EXPECT_EQ(u[1], 0.0);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_NEAR(u[2], -7355442.429475832, 1e-8);
    EXPECT_EQ(u[3], 0.0);
    EXPECT_NEAR(v[2], 3677721.214737916, 1e-8);
    EXPECT_EQ(v[3], 0.0);
}

// The closed form with long double epsilons; terms whose n lies outside m..M drop out.
void ExpectClosedForm(int M, const double* d, const double* z, const double* u, const double* v) {
    const long double a = 6370000.0L;
    // eps(m, n) = sqrt((n²-m²)/(4n²-1)) in long double. It is zero for n = m, which silences the
    // downward term on the diagonal.
    auto eps = [](int m, int n) { return std::sqrt(static_cast<long double>(n * n - m * m) / (4.0L * n * n - 1.0L)); };
    auto coefficient = [M](const double* column, int m, int n) {
        if (n < m || n > M) return std::pair<long double, long double>{0.0L, 0.0L};
        const int l = ScalarMajor(M, m, n);
        // Zonal coefficients count as real.
        return std::pair<long double, long double>{column[2 * (l - 1)], m == 0 ? 0.0L : column[2 * (l - 1) + 1]};
    };
    for (int m = 0; m <= M; ++m) {
        for (int n = m; n <= M + 1; ++n) {
            // f1 couples the imaginary and real parts of the same (m,n) and is zero for n = 0. fUp
            // reaches n+1 and fDown reaches n-1.
            const long double f1 = n == 0 ? 0.0L : m * a / (n * (n + 1.0L));
            const long double fUp = a * eps(m, n + 1) / (n + 1);
            const long double fDown = n == m ? 0.0L : a * eps(m, n) / n;
            const auto [dr, di] = coefficient(d, m, n);
            const auto [zr, zi] = coefficient(z, m, n);
            const auto [dur, dui] = coefficient(d, m, n + 1);
            const auto [zur, zui] = coefficient(z, m, n + 1);
            const auto [ddr, ddi] = coefficient(d, m, n - 1);
            const auto [zdr, zdi] = coefficient(z, m, n - 1);
            const long double ur = f1 * di + fUp * zur - fDown * zdr;
            const long double ui = -f1 * dr + fUp * zui - fDown * zdi;
            const long double vr = f1 * zi - fUp * dur + fDown * ddr;
            const long double vi = -f1 * zr - fUp * dui + fDown * ddi;
            const int l = VectorMajor(M, m, n);
            // Coefficients are of order a, so the tolerance is a relative 1e-14 scaled by a and by
            // the up to four terms summed.
            const double tolerance = 1e-14 * a * 4;
            EXPECT_NEAR(u[2 * (l - 1)], static_cast<double>(ur), tolerance) << m << "," << n;
            EXPECT_NEAR(u[2 * (l - 1) + 1], static_cast<double>(ui), tolerance) << m << "," << n;
            EXPECT_NEAR(v[2 * (l - 1)], static_cast<double>(vr), tolerance) << m << "," << n;
            EXPECT_NEAR(v[2 * (l - 1) + 1], static_cast<double>(vi), tolerance) << m << "," << n;
        }
    }
}

TEST_F(DivgVortTest, RandomCoefficientsFollowTheClosedFormAndInputsComeBack) {
    for (int M : {1, 2, 4, 9}) {
        SetUpWinds(M);
        const int kdim = 2;
        const std::vector<double> divg0 = RandomValues(ScalarSize(kdim), 31);
        const std::vector<double> vort0 = RandomValues(ScalarSize(kdim), 32);
        std::vector<double> divg = divg0;
        std::vector<double> vort = vort0;
        std::vector<double> u(VectorSize(kdim), 9.0);
        std::vector<double> v(VectorSize(kdim), 9.0);
        rc::DivgVortToUV(kdim, divg, vort, u, v);
        for (int k = 1; k <= kdim; ++k) {
            ExpectClosedForm(M, divg0.data() + ScalarSize(k - 1), vort0.data() + ScalarSize(k - 1),
                             u.data() + VectorSize(k - 1), v.data() + VectorSize(k - 1));
            // Real parts come back unchanged. The first mend1 pairs, the zonal ones in
            // wavenumber-major order, must have their imaginary parts set to +0.0, not -0.0. The
            // others come back unchanged.
            for (int l = 1; l <= rc::mnwv0; ++l) {
                const std::size_t re = ScalarSize(k - 1) + 2 * static_cast<std::size_t>(l - 1);
                EXPECT_EQ(divg[re], divg0[re]);
                EXPECT_EQ(vort[re], vort0[re]);
                const double expectedDi = l <= rc::mend1 ? 0.0 : divg0[re + 1];
                const double expectedZi = l <= rc::mend1 ? 0.0 : vort0[re + 1];
                EXPECT_EQ(divg[re + 1], expectedDi) << l;
                EXPECT_EQ(vort[re + 1], expectedZi) << l;
                if (l <= rc::mend1) {
                    EXPECT_FALSE(std::signbit(divg[re + 1]));
                }
            }
        }
        // Released here because the loop initialises again. ready_ is cleared so that TearDown
        // does not release a second time.
        rc::ClsMemRecomposition();
        ready_ = false;
    }
}

// Zero levels must leave the inputs bit for bit as they were and leave u and v at their fill
// value.
TEST_F(DivgVortTest, ZeroLevelsChangeNothing) {
    SetUpWinds(3);
    std::vector<double> divg = RandomValues(ScalarSize(1), 41);
    std::vector<double> vort = RandomValues(ScalarSize(1), 42);
    const std::vector<double> divg0 = divg;
    const std::vector<double> vort0 = vort;
    std::vector<double> u(VectorSize(1), 4.0);
    std::vector<double> v(VectorSize(1), 4.0);
    rc::DivgVortToUV(0, divg, vort, u, v);
    EXPECT_TRUE(SameBits(divg, divg0));
    EXPECT_TRUE(SameBits(vort, vort0));
    for (double x : u) EXPECT_EQ(x, 4.0);
    for (double x : v) EXPECT_EQ(x, 4.0);
}

// The radius is restored right after the call, so later tests see its original value whatever the
// checks below find.
TEST_F(DivgVortTest, WithoutEarthRadiusEverythingIsZero) {
    SetUp(3, 10, 6);
    const double saved = InputParameters::emrad;
    InputParameters::emrad = 0.0;
    std::vector<double> divg = RandomValues(ScalarSize(2), 51);
    std::vector<double> vort = RandomValues(ScalarSize(2), 52);
    std::vector<double> u(VectorSize(2), 4.0);
    std::vector<double> v(VectorSize(2), 4.0);
    rc::DivgVortToUV(2, divg, vort, u, v);
    InputParameters::emrad = saved;
    for (double x : u) EXPECT_EQ(x, 0.0);
    for (double x : v) EXPECT_EQ(x, 0.0);
}

}  // namespace
