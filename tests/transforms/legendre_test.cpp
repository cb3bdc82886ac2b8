/*
 * Tests the Legendre set-up tables and the per-latitude transform steps against long double
 * references and plain rewrites. `SetUpGrid` runs `InitParameters` and then `InitLegendre`, whose
 * tables are sized from the InputParameters globals. Nodes, weights, associated functions,
 * derivative terms and wavenumber terms are checked both to tolerance and bit for bit against
 * `plain_tables`. The steps are checked by round trips, series sums, plain loops and
 * single-coefficient wind cases: `SymAsy`, `FourierToSpecCoef`, `SpecCoefToFourierScal`/`Vect`,
 * `GetConv` and `GetVort`. `GetConv` and `GetVort` take no level count and follow the global
 * `ip::kmax`, so tests that change it save and restore it.
 */
#include "transforms/Legendre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "gauss_legendre_reference.h"
#include "plain_tables.h"
#include "spectral_positions.h"
#include "transforms/InputParameters.h"

namespace {

namespace ip = InputParameters;
namespace lg = Legendre;

using cplx = std::complex<double>;

// ---------------------------------------------------------------------------------------------
// Independent references, in long double.

using gauss_legendre_reference::GaussLegendre;
using gauss_legendre_reference::Quadrature;

// Unit-normalised P_n^m(x), n = m .. top, without the alternating sign: p[n - m].
std::vector<long double> Associated(int m, int top, long double x) {
    const long double s = std::sqrt(1.0L - x * x);
    // Starting from P_0^0 = sqrt(0.5) makes each function square-integrate to 1 over x in [-1, 1].
    long double pmm = std::sqrt(0.5L);
    // Each factor sqrt((2k+1)/(2k)) * sin raises the order by one, giving P_m^m.
    for (int k = 1; k <= m; ++k) pmm *= std::sqrt((2.0L * k + 1.0L) / (2.0L * k)) * s;
    std::vector<long double> p{pmm};
    // The first step off the diagonal: P_(m+1)^m = sqrt(2m+3) x P_m^m.
    if (top > m) p.push_back(std::sqrt(2.0L * m + 3.0L) * x * pmm);
    for (int n = m + 2; n <= top; ++n) {
        // Three-term recurrence. For m = 0, n = 2: a = sqrt(15/4) and b = sqrt(1/3), so P_2 =
        // sqrt(15)/2 (sqrt(1.5) x^2 - sqrt(1/6)), which equals sqrt(5/8)(3x^2 - 1), the closed
        // form used later.
        const long double a = std::sqrt((4.0L * n * n - 1.0L) / (1.0L * n * n - 1.0L * m * m));
        const long double b = std::sqrt(((n - 1.0L) * (n - 1.0L) - 1.0L * m * m) / (4.0L * (n - 1.0L) * (n - 1.0L) - 1.0L));
        p.push_back(a * (x * p[static_cast<std::size_t>(n - 1 - m)] - b * p[static_cast<std::size_t>(n - 2 - m)]));
    }
    return p;
}

// Builds the whole column up to n and returns its last entry.
long double P(int m, int n, long double x) { return Associated(m, n, x)[static_cast<std::size_t>(n - m)]; }

// (1 - x^2) dP_n^m/dx by the identity -n x P_n^m + sqrt((2n+1)(n^2-m^2)/(2n-1)) P_(n-1)^m.
long double SinSquaredDerivative(int m, int n, long double x) {
    const std::vector<long double> p = Associated(m, n, x);
    long double value = -n * x * p[static_cast<std::size_t>(n - m)];
    // For n = m the P_(n-1)^m term does not exist, so only -n x P_n^m remains.
    if (n > m) {
        value += std::sqrt((2.0L * n + 1.0L) * (1.0L * n * n - 1.0L * m * m) / (2.0L * n - 1.0L)) *
                 p[static_cast<std::size_t>(n - 1 - m)];
    }
    return value;
}

using spectral_positions::ScalarDiagonal;
using spectral_positions::VectorDiagonal;

// The order matters: the Legendre tables take their sizes from the globals `InitParameters` sets.
void SetUpGrid(int M) {
    ip::InitParameters(M);
    lg::InitLegendre();
}

// The cosine of a stored colatitude is the Gaussian node mu for that row.
double Mu(int j) { return std::cos(lg::colrad(j)); }

// ---------------------------------------------------------------------------------------------
// Tables

TEST(LegendreTables, TwoRows) {
    // M = 1 gives jmax 2: the node is 1/sqrt(3), the half-sphere weight is 1, and rcs2 = 1/(1 -
    // 1/3) = 1.5. `POLY` of degree 1 must equal cos exactly.
    SetUpGrid(1);
    ASSERT_EQ(ip::jmax, 2);
    EXPECT_NEAR(Mu(1), 1.0 / std::sqrt(3.0), 1e-13);
    EXPECT_NEAR(lg::wgt(1), 1.0, 1e-13);
    EXPECT_NEAR(lg::rcs2(1), 1.5, 1e-13);
    double p = 0.0;
    lg::POLY(1, 0.7, p);
    EXPECT_EQ(p, std::cos(0.7));
}

// M = 2 gives jmax 4.
TEST(LegendreTables, FourRows) {
    SetUpGrid(2);
    ASSERT_EQ(ip::jmax, 4);
    EXPECT_NEAR(Mu(1), 0.8611363115940526, 1e-13);
    EXPECT_NEAR(Mu(2), 0.3399810435848563, 1e-13);
    EXPECT_NEAR(lg::wgt(1), 0.3478548451374538, 1e-13);
    EXPECT_NEAR(lg::wgt(2), 0.6521451548625461, 1e-13);
    // Epsilon values of truncation 2, vector diagonal order.
    const double expected[] = {0, 0, 0, std::sqrt(1.0 / 3), std::sqrt(1.0 / 5), std::sqrt(1.0 / 7),
                               std::sqrt(4.0 / 15), std::sqrt(8.0 / 35), std::sqrt(9.0 / 35)};
    // The vector set has (M+1)(M+4)/2 = 9 entries. The diagonal n-m = 0 has M+1 = 3 entries, each
    // with epsilon 0. Diagonal d = 1 has 3 entries and diagonal 2 has 2. Diagonal 3 holds only
    // (0,3). Each value is sqrt((n^2-m^2)/(4n^2-1)); for example (1,3) gives 8/35.
    ASSERT_EQ(lg::eps.size(), 9);
    for (int l = 1; l <= 9; ++l) EXPECT_NEAR(lg::eps(l), expected[l - 1], 1e-16) << l;
}

// Only the northern half is stored, so its weights must sum to 1, half of the full-sphere total of
// 2. Colatitudes must rise strictly between 0 and pi/2.
TEST(LegendreTables, NodesAndWeightsAreGaussLegendre) {
    for (int M : {21, 62}) {
        SetUpGrid(M);
        const Quadrature q = GaussLegendre(ip::jmax);
        double sum = 0.0;
        for (int j = 1; j <= ip::jmaxhf; ++j) {
            EXPECT_NEAR(Mu(j), static_cast<double>(q.node[static_cast<std::size_t>(j - 1)]), 1e-13) << "M " << M;
            EXPECT_NEAR(lg::wgt(j), static_cast<double>(q.weight[static_cast<std::size_t>(j - 1)]), 1e-13)
                << "M " << M << " row " << j;
            EXPECT_NEAR(lg::rcs2(j), 1.0 / (1.0 - Mu(j) * Mu(j)), 1e-12 * lg::rcs2(j));
            EXPECT_GT(lg::colrad(j), 0.0);
            EXPECT_LT(lg::colrad(j), std::acos(0.0));
            if (j > 1) {
                EXPECT_GT(lg::colrad(j), lg::colrad(j - 1));
            }
            sum += lg::wgt(j);
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << "M " << M;
    }
}

TEST(LegendreTables, FunctionsAgainstClosedFormsAndReference) {
    SetUpGrid(21);
    const int M = 21;
    for (int j : {1, 7, 16}) {
        const double x = Mu(j), s = std::sin(lg::colrad(j));
        // Real slot 2l-1 and imaginary slot 2l of each pair hold the same value.
        auto scalar = [&](int m, int n) { return lg::qlns(2 * ScalarDiagonal(M, m, n) - 1, j); };
        EXPECT_NEAR(scalar(0, 0), std::sqrt(0.5), 1e-16);
        EXPECT_NEAR(scalar(0, 1), std::sqrt(1.5) * x, 1e-15);
        EXPECT_NEAR(scalar(1, 1), std::sqrt(3.0) / 2 * s, 1e-15);
        EXPECT_NEAR(scalar(0, 2), std::sqrt(5.0 / 8) * (3 * x * x - 1), 1e-15);
        EXPECT_NEAR(scalar(1, 2), std::sqrt(15.0) / 2 * x * s, 1e-15);
        EXPECT_NEAR(scalar(2, 2), std::sqrt(15.0) / 4 * s * s, 1e-15);
        // `qlnv` runs one degree further, to M+1, in vector diagonal order. Up to M it must equal
        // `qlns` exactly, and `qlnw` must be exactly `wgt` times `qlns`.
        for (int m = 0; m <= M; ++m) {
            const std::vector<long double> ref = Associated(m, M + 1, x);
            for (int n = m; n <= M + 1; ++n) {
                const double expected = static_cast<double>(ref[static_cast<std::size_t>(n - m)]);
                const int lv = VectorDiagonal(M, m, n);
                EXPECT_NEAR(lg::qlnv(2 * lv - 1, j), expected, 1e-13) << m << " " << n;
                EXPECT_EQ(lg::qlnv(2 * lv, j), lg::qlnv(2 * lv - 1, j));
                if (n <= M) {
                    const int ls = ScalarDiagonal(M, m, n);
                    EXPECT_EQ(lg::qlns(2 * ls - 1, j), lg::qlnv(2 * lv - 1, j));
                    EXPECT_EQ(lg::qlns(2 * ls, j), lg::qlns(2 * ls - 1, j));
                    EXPECT_EQ(lg::qlnw(2 * ls - 1, j), lg::wgt(j) * lg::qlns(2 * ls - 1, j));
                    EXPECT_EQ(lg::qlnw(2 * ls, j), lg::qlnw(2 * ls - 1, j));
                }
            }
        }
        EXPECT_EQ(lg::qlnw(1, j), lg::wgt(j) * std::sqrt(0.5));
    }
}

TEST(LegendreTables, OrthonormalUnderTheQuadrature) {
    SetUpGrid(21);
    const int M = 21;
    for (int m = 0; m <= M; ++m) {
        for (int n = m; n <= M; ++n) {
            for (int n2 = n; n2 <= M; n2 += 2) {  // n - n2 odd is zero by parity over both hemispheres
                double sum = 0.0;
                for (int j = 1; j <= ip::jmaxhf; ++j) {
                    sum += lg::wgt(j) * lg::qlns(2 * ScalarDiagonal(M, m, n) - 1, j) *
                           lg::qlns(2 * ScalarDiagonal(M, m, n2) - 1, j);
                }
                // Only northern rows are summed; with n-n2 even the southern half adds the same
                // amount, hence the factor 2.
                EXPECT_NEAR(2.0 * sum, n == n2 ? 1.0 : 0.0, 1e-11) << "m " << m << " n " << n << " n2 " << n2;
            }
        }
    }
}

TEST(LegendreTables, DerivativeAndWavenumberTerms) {
    SetUpGrid(21);
    const int M = 21;
    const double a = ip::emrad;
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        const double x = Mu(j);
        // Dividing `qder` by `wcsa` = wgt * rcs2 / a should leave (1-x^2) dP/dx. The tolerance
        // grows with n because the terms grow with n.
        const double wcsa = (lg::wgt(j) * lg::rcs2(j)) * ip::emrad1;
        for (int m = 0; m <= M; ++m) {
            for (int n = m; n <= M; ++n) {
                const int l = ScalarDiagonal(M, m, n);
                const double unweighted = lg::qder(2 * l - 1, j) / wcsa;
                const double exact = static_cast<double>(SinSquaredDerivative(m, n, x));
                EXPECT_NEAR(unweighted, exact, 1e-12 * (n + 1)) << "row " << j << " m " << m << " n " << n;
                EXPECT_EQ(lg::qder(2 * l, j), lg::qder(2 * l - 1, j));
                // w m P / (a cos^2)
                const double wave = lg::wgt(j) * m * static_cast<double>(P(m, n, x)) / (a * (1.0 - x * x));
                EXPECT_NEAR(lg::qplnwcs(2 * l - 1, j), wave, 1e-13 * std::fabs(wcsa) * (m + 1));
                if (m == 0) {
                    EXPECT_EQ(lg::qplnwcs(2 * l - 1, j), 0.0);
                }
            }
        }
        EXPECT_EQ(lg::qder(1, j), 0.0);  // (0, 0): the derivative of a constant
    }
}

TEST(LegendreTables, DerivativeAgreesWithAFiniteDifference) {
    SetUpGrid(21);
    const int M = 21;
    const int j = 9;
    // `PLN2` and `PLNDER` are called for row 9 so that `der` holds that row rather than the last
    // one set up.
    lg::PLN2(j);
    lg::PLNDER(lg::rcs2(j), lg::wgt(j));
    const double wcsa = (lg::wgt(j) * lg::rcs2(j)) * ip::emrad1;
    const double x = Mu(j), h = 1e-6;
    std::vector<double> up(static_cast<std::size_t>(ip::mnwv1)), down(up.size());
    // Evaluates the vector-order functions at x+h and x-h through their colatitudes. Scaling the
    // central difference by 1-x^2 matches the table's derivative.
    lg::AssociatedFunctions(ip::mend1, std::acos(x + h), lg::la1, lg::eps, lg::xpln.data(), lg::ypln.data(), lg::rthf,
                            up.data());
    lg::AssociatedFunctions(ip::mend1, std::acos(x - h), lg::la1, lg::eps, lg::xpln.data(), lg::ypln.data(), lg::rthf,
                            down.data());
    for (int m = 0; m <= M; ++m) {
        for (int n = m; n <= M; ++n) {
            const std::size_t lv = static_cast<std::size_t>(VectorDiagonal(M, m, n) - 1);
            const double difference = (1.0 - x * x) * (up[lv] - down[lv]) / (2 * h);
            // `der` is in scalar order while `up` and `down` are in vector order, hence the two
            // different index maps.
            const double fromTable = lg::der(ScalarDiagonal(M, m, n)) / wcsa;
            EXPECT_NEAR(fromTable, difference, 1e-6 * (1.0 + std::fabs(difference))) << m << " " << n;
        }
    }
}

TEST(LegendreTables, SecondSetUpIsBitForBitTheSame) {
    SetUpGrid(21);
    const std::vector<double> qlns(lg::qlns.begin(), lg::qlns.end());
    const std::vector<double> qder(lg::qder.begin(), lg::qder.end());
    const std::vector<double> qlnv(lg::qlnv.begin(), lg::qlnv.end());
    lg::InitLegendre();
    EXPECT_EQ(std::memcmp(qlns.data(), lg::qlns.data(), qlns.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(qder.data(), lg::qder.data(), qder.size() * sizeof(double)), 0);
    // Another grid, a release and the first grid again: the same tables as before.
    SetUpGrid(42);
    // For M = 42: rows of 43*44 = mnwv2 entries, and 32 columns because imax 128 gives jmax 64 and
    // jmaxhf 32.
    EXPECT_EQ(lg::qlns.extent(1), 43 * 44);
    EXPECT_EQ(lg::qlns.extent(2), 32);
    // After release the tables report unallocated. Rebuilding T21 must reproduce the saved bits.
    lg::ClsMemLegendre();
    EXPECT_FALSE(lg::qlns.allocated());
    SetUpGrid(21);
    ASSERT_EQ(static_cast<std::size_t>(lg::qlns.size()), qlns.size());
    EXPECT_EQ(std::memcmp(qlns.data(), lg::qlns.data(), qlns.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(qder.data(), lg::qder.data(), qder.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(qlnv.data(), lg::qlnv.data(), qlnv.size() * sizeof(double)), 0);
}

bool SameBits(const double* got, const std::vector<double>& want) {
    // Compares `want.size()` doubles starting at `got`, so `got` must have at least that many.
    return std::memcmp(got, want.data(), want.size() * sizeof(double)) == 0;
}

// Every table of the set-up against its plain per-element construction: the colatitudes of the
// search with the tolerance 2.220446049250313e-14, the weight ((1 - x x) 2/(N N)) / (P_(N-1) P_(N-1)),
// 1/(sin sin), the functions, and the derivative and wavenumber terms, each value formed as the
// set-up forms it, bit for bit.
TEST(LegendreTables, EveryValueAsThePlainConstructionFormsIt) {
    using spectral_positions::VectorDiagonal;
    for (int M : {0, 1, 5, 21, 42}) {
        SetUpGrid(M);
        const int jmax = ip::jmax;
        const std::vector<double> colrad = plain_tables::ZeroColatitudes(jmax, 2.220446049250313e-14);
        const std::vector<double> eps = plain_tables::Epsilon(M);
        ASSERT_TRUE(SameBits(lg::colrad.data(), colrad)) << "M " << M;
        ASSERT_TRUE(SameBits(lg::eps.data(), eps)) << "M " << M;
        // The operand grouping below follows the set-up, since the check is on exact bits.
        const double scale = 2.0 / (static_cast<double>(jmax) * static_cast<double>(jmax));
        const double a1 = 1.0 / 6370000.0;
        for (int j = 1; j <= ip::jmaxhf; ++j) {
            const double theta = colrad[static_cast<std::size_t>(j - 1)];
            const double p = plain_tables::Polynomial(jmax - 1, theta);
            // Weight ((1 - x^2) 2/N^2) / P_(N-1)^2, with N = jmax.
            const double w = ((1.0 - std::cos(theta) * std::cos(theta)) * scale) / (p * p);
            const double rcs2 = 1.0 / (std::sin(theta) * std::sin(theta));
            ASSERT_EQ(std::memcmp(&lg::wgt(j), &w, sizeof w), 0) << "M " << M << " row " << j;
            ASSERT_EQ(std::memcmp(&lg::rcs2(j), &rcs2, sizeof rcs2), 0) << "M " << M << " row " << j;
            const std::vector<double> pln = plain_tables::Associated(M, theta, eps);
            auto P = [&](int m, int n) { return pln[static_cast<std::size_t>(VectorDiagonal(M, m, n) - 1)]; };
            auto E = [&](int m, int n) { return eps[static_cast<std::size_t>(VectorDiagonal(M, m, n) - 1)]; };
            const double wcsa = (w * rcs2) * a1;
            std::vector<double> qlns, qlnw, qder, qplnwcs, qlnv(2 * pln.size());
            // Walking d = n-m outward and then m reproduces scalar diagonal order. Each value is
            // pushed twice, once for its real slot and once for its imaginary slot.
            for (int d = 0; d <= M; ++d) {
                for (int m = 0; m <= M - d; ++m) {
                    const int n = m + d;
                    // (n+1) eps_n P_(n-1) - n eps_(n+1) P_(n+1), the first term absent for n = m.
                    const double der = n == m ? 0.0 - (E(m, n + 1) * n) * P(m, n + 1)
                                              : (E(m, n) * (n + 1)) * P(m, n - 1) - (E(m, n + 1) * n) * P(m, n + 1);
                    const double wave = wcsa * (static_cast<double>(m) * P(m, n));
                    for (int twice = 0; twice < 2; ++twice) {
                        qlns.push_back(P(m, n));
                        qlnw.push_back(w * P(m, n));
                        qder.push_back(wcsa * der);
                        qplnwcs.push_back(wave);
                    }
                }
            }
            for (std::size_t l = 0; l < pln.size(); ++l) qlnv[2 * l] = qlnv[2 * l + 1] = pln[l];
            EXPECT_TRUE(SameBits(&lg::qlns(1, j), qlns)) << "qlns, M " << M << " row " << j;
            EXPECT_TRUE(SameBits(&lg::qlnw(1, j), qlnw)) << "qlnw, M " << M << " row " << j;
            EXPECT_TRUE(SameBits(&lg::qlnv(1, j), qlnv)) << "qlnv, M " << M << " row " << j;
            EXPECT_TRUE(SameBits(&lg::qder(1, j), qder)) << "qder, M " << M << " row " << j;
            EXPECT_TRUE(SameBits(&lg::qplnwcs(1, j), qplnwcs)) << "qplnwcs, M " << M << " row " << j;
            // The first function of every row is sqrt(0.5) exactly, its weighted value wgt sqrt(0.5).
            EXPECT_EQ(lg::qlns(1, j), std::sqrt(0.5));
            EXPECT_EQ(lg::qlnw(1, j), lg::wgt(j) * std::sqrt(0.5));
            EXPECT_EQ(lg::qlnw(2, j), lg::qlnw(1, j));
        }
        // pln, der and plnwcs hold the last row the set-up built.
        const int last = ip::jmaxhf;
        const std::vector<double> pln = plain_tables::Associated(M, colrad[static_cast<std::size_t>(last - 1)], eps);
        EXPECT_TRUE(SameBits(lg::pln.data(), pln)) << "M " << M;
        EXPECT_EQ(lg::pln(1), std::sqrt(0.5));
        for (int l = 1; l <= ip::mnwv0; ++l) {
            EXPECT_EQ(lg::der(l), lg::qder(2 * l, last));
            EXPECT_EQ(lg::plnwcs(l), lg::qplnwcs(2 * l, last));
        }
        for (int n = 0; n <= M; ++n) EXPECT_EQ(lg::plnwcs(ScalarDiagonal(M, 0, n)), 0.0) << "M " << M << " n " << n;
    }
}

// ---------------------------------------------------------------------------------------------
// Per-latitude steps

std::vector<double> Rows(int levels) { return std::vector<double>(static_cast<std::size_t>(ip::imx * levels), 0.0); }

// `SymAsy` maps (a, b) to (b+a, a-b). Applying it twice gives (2a, 2b), since (a+b)+(a-b) = 2a and
// (a+b)-(a-b) = 2b. Spare entries must keep their exact values.
TEST(SymAsy, TwiceDoublesAndLeavesTheSpareSlots) {
    SetUpGrid(21);
    const int levels = 3;
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> a = Rows(levels), b = Rows(levels);
    for (double& v : a) v = uniform(rng);
    for (double& v : b) v = uniform(rng);
    const std::vector<double> a0 = a, b0 = b;
    lg::SymAsy(a, b, levels);
    for (int k = 0; k < levels; ++k) {
        for (int i = 0; i < ip::imax; ++i) {
            const std::size_t p = static_cast<std::size_t>(k * ip::imx + i);
            EXPECT_EQ(a[p], b0[p] + a0[p]);
            EXPECT_EQ(b[p], a0[p] - b0[p]);
        }
    }
    lg::SymAsy(a, b, levels);
    for (std::size_t p = 0; p < a.size(); ++p) {
        const bool spare = static_cast<int>(p) % ip::imx >= ip::imax;
        EXPECT_NEAR(a[p], spare ? a0[p] : 2 * a0[p], 1e-15);
        EXPECT_NEAR(b[p], spare ? b0[p] : 2 * b0[p], 1e-15);
        if (spare) {
            EXPECT_EQ(a[p], a0[p]);
            EXPECT_EQ(b[p], b0[p]);
        }
    }
}

TEST(FourierToSpecCoef, ZeroRowsChangeNothingAndOneMeanFeedsTheEvenZonalTerms) {
    SetUpGrid(21);
    const int M = 21, levels = 2, lat = 5;
    std::vector<double> fp = Rows(levels), fm = Rows(levels);
    std::vector<double> fln(static_cast<std::size_t>(ip::mnwv2 * levels));
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : fln) v = uniform(rng);
    const std::vector<double> before = fln;
    // With all-zero rows only zero products are added, so `fln` must stay bit-identical.
    lg::FourierToSpecCoef(fp, fm, fln, levels, lat);
    EXPECT_EQ(std::memcmp(before.data(), fln.data(), fln.size() * sizeof(double)), 0);

    std::fill(fln.begin(), fln.end(), 0.0);
    const double c = 1.75;
    // `fp` is the sum row. A value in its real m = 0 slot reaches only the zonal terms with even
    // n-m. `fm` is zero, so odd n stays 0 and so do all imaginary parts.
    fp[static_cast<std::size_t>(ip::imx)] = c;  // real part of wavenumber 0, level 2
    lg::FourierToSpecCoef(fp, fm, fln, levels, lat);
    for (int k = 0; k < levels; ++k) {
        for (int l = 1; l <= ip::mnwv0; ++l) {
            double expectedReal = 0.0;
            if (k == 1) {
                for (int n = 0; n <= M; n += 2) {
                    if (l == ScalarDiagonal(M, 0, n)) expectedReal = lg::qlnw(2 * l - 1, lat) * c;
                }
            }
            EXPECT_EQ(fln[static_cast<std::size_t>(k * ip::mnwv2 + 2 * l - 2)], expectedReal) << l;
            EXPECT_EQ(fln[static_cast<std::size_t>(k * ip::mnwv2 + 2 * l - 1)], 0.0) << l;
        }
    }
}

TEST(LegendreSteps, SynthesisThenAnalysisOverAllPairsReturnsTheCoefficients) {
    SetUpGrid(21);
    const int levels = 3;
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> fln(static_cast<std::size_t>(ip::mnwv2 * levels)), back(fln.size(), 0.0);
    for (double& v : fln) v = uniform(rng);
    std::vector<double> north = Rows(levels), south = Rows(levels);
    // Each latitude pair is synthesised into north and south rows, turned by `SymAsy` into the sum
    // and difference rows analysis expects, and accumulated. Orthonormality under the quadrature
    // brings the coefficients back.
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        lg::SpecCoefToFourierScal(fln, north, south, levels, j);
        lg::SymAsy(north, south, levels);
        lg::FourierToSpecCoef(north, south, back, levels, j);
    }
    for (std::size_t i = 0; i < fln.size(); ++i) EXPECT_NEAR(back[i], fln[i], 1e-11) << i;
}

// North is sum c P. South uses P_n^m(-x) = (-1)^(n-m) P_n^m(x), so terms with odd n-m change sign.
// Rows are prefilled with 9.0 so that writes past entry 2(M+1) would show.
TEST(LegendreSteps, SynthesisMatchesTheSeriesAtBothRows) {
    SetUpGrid(7);
    const int M = 7, j = 3;
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> scalar(static_cast<std::size_t>(ip::mnwv2)), vector(static_cast<std::size_t>(ip::mnwv3));
    for (double& v : scalar) v = uniform(rng);
    for (double& v : vector) v = uniform(rng);
    std::vector<double> north = Rows(1), south = Rows(1);
    for (double& v : north) v = 9.0;
    for (double& v : south) v = 9.0;
    const double x = Mu(j);
    for (int pass = 0; pass < 2; ++pass) {
        const bool isVector = pass == 1;
        if (isVector) {
            lg::SpecCoefToFourierVect(vector, north, south, 1, j);
        } else {
            lg::SpecCoefToFourierScal(scalar, north, south, 1, j);
        }
        for (int m = 0; m <= M; ++m) {
            cplx sumNorth = 0.0, sumSouth = 0.0;
            for (int n = m; n <= M + (isVector ? 1 : 0); ++n) {
                const int l = isVector ? VectorDiagonal(M, m, n) : ScalarDiagonal(M, m, n);
                const std::vector<double>& q = isVector ? vector : scalar;
                const cplx coefficient(q[static_cast<std::size_t>(2 * l - 2)], q[static_cast<std::size_t>(2 * l - 1)]);
                const double p = static_cast<double>(P(m, n, x));
                sumNorth += coefficient * p;
                sumSouth += coefficient * p * (((n - m) % 2 == 0) ? 1.0 : -1.0);
            }
            EXPECT_NEAR(north[static_cast<std::size_t>(2 * m)], sumNorth.real(), 1e-13) << pass << " m " << m;
            EXPECT_NEAR(north[static_cast<std::size_t>(2 * m + 1)], sumNorth.imag(), 1e-13) << pass << " m " << m;
            EXPECT_NEAR(south[static_cast<std::size_t>(2 * m)], sumSouth.real(), 1e-13) << pass << " m " << m;
            EXPECT_NEAR(south[static_cast<std::size_t>(2 * m + 1)], sumSouth.imag(), 1e-13) << pass << " m " << m;
        }
        for (int r = 2 * (M + 1); r < ip::imx; ++r) {  // beyond the truncation: untouched
            EXPECT_EQ(north[static_cast<std::size_t>(r)], 9.0);
            EXPECT_EQ(south[static_cast<std::size_t>(r)], 9.0);
        }
    }
}

// M = 0 has a single scalar coefficient, so north and south are equal.
TEST(LegendreSteps, TruncationZero) {
    SetUpGrid(0);
    const double p00 = lg::qlns(1, 1);
    std::vector<double> north = Rows(1), south = Rows(1);
    const std::vector<double> scalar{0.5, -0.25};
    lg::SpecCoefToFourierScal(scalar, north, south, 1, 1);
    EXPECT_EQ(north[0], 0.5 * p00);
    EXPECT_EQ(north[1], -0.25 * p00);
    EXPECT_EQ(south[0], north[0]);
    EXPECT_EQ(south[1], north[1]);
    // Vector set: (0, 0) then (0, 1); the odd term goes up north and down south.
    const std::vector<double> vector{0.5, -0.25, 2.0, 3.0};
    lg::SpecCoefToFourierVect(vector, north, south, 1, 1);
    const double p01 = lg::qlnv(3, 1);
    EXPECT_NEAR(p01, std::sqrt(1.5) * Mu(1), 1e-15);
    EXPECT_EQ(north[0], 2.0 * p01 + 0.5 * p00);
    EXPECT_EQ(north[1], 3.0 * p01 + -0.25 * p00);
    EXPECT_EQ(south[0], 0.5 * p00 - 2.0 * p01);
    EXPECT_EQ(south[1], -0.25 * p00 - 3.0 * p01);
}

// The per-latitude steps written as plain loops over whole columns: gather the diagonal-order
// vector from the sum and difference rows, then one product and one sum per value; the synthesis
// steps as product, folding of the groups onto groups 0 and 1 in ascending n-m, and S + A, S - A.
// The steps run their loops group by group and must still give these values bit for bit.
std::vector<double> Gather(const double* even, const double* odd, int M) {
    std::vector<double> s;
    for (int d = 0; d <= M; ++d) {
        const double* source = d % 2 == 0 ? even : odd;
        for (int r = 0; r < 2 * (M + 1 - d); ++r) s.push_back(source[r]);
    }
    return s;
}

// The wavenumber source turned by -i (turn -1) or by i (turn +1), coefficient by coefficient.
std::vector<double> GatherTurned(const double* even, const double* odd, int M, int turn) {
    std::vector<double> s;
    for (int d = 0; d <= M; ++d) {
        const double* source = d % 2 == 0 ? even : odd;
        for (int m = 0; m <= M - d; ++m) {
            // Multiplying (re, im) by -i gives (im, -re) and by i gives (-im, re). Negation is
            // written as 0.0 minus, to match the step's bits.
            s.push_back(turn < 0 ? source[2 * m + 1] : 0.0 - source[2 * m + 1]);
            s.push_back(turn < 0 ? 0.0 - source[2 * m] : source[2 * m]);
        }
    }
    return s;
}

void PlainSynthesisPair(const double* column, const double* table, int length, int M, bool vectorSet,
                        double* north, double* south) {
    std::vector<double> s(static_cast<std::size_t>(length));
    // Products table * column in storage order, then diagonals 2 and up are folded onto group 0
    // (even d) or group 1 (odd d), in ascending d.
    for (int i = 0; i < length; ++i) s[static_cast<std::size_t>(i)] = column[i] * table[i];
    const int top = vectorSet ? M + 1 : M;        // last group n-m
    const int group1 = vectorSet ? M + 1 : M;     // coefficients of group 1
    // The fold reads start past group 0 (M+1 coefficients) and group 1 (M for scalars, M+1 for
    // vectors).
    std::size_t l = static_cast<std::size_t>(2 * (M + 1) + 2 * group1);
    for (int d = 2; d <= top; ++d) {
        const std::size_t base = d % 2 == 0 ? 0 : static_cast<std::size_t>(2 * (M + 1));
        const int count = vectorSet ? M + 2 - d : M + 1 - d;
        // The sum is written s[l] + s[base+r] because operand order shows in the bits.
        for (std::size_t r = 0; r < static_cast<std::size_t>(2 * count); ++r, ++l) s[base + r] = s[l] + s[base + r];
    }
    // North = S + A and south = S - A. Only the first 2*group1 entries have an A part; entries
    // past 2(M+1) keep their prefilled value.
    for (int r = 0; r < 2 * (M + 1); ++r) north[r] = south[r] = s[static_cast<std::size_t>(r)];
    for (int r = 0; r < 2 * group1; ++r) {
        const double a = s[static_cast<std::size_t>(2 * (M + 1) + r)];
        north[r] = a + north[r];
        south[r] = south[r] - a;
    }
}

TEST(LegendreSteps, EveryValueAsThePlainLoopsFormIt) {
    for (int M : {0, 1, 6, 21}) {
        SetUpGrid(M);
        const int savedKmax = ip::kmax;
        const int levels = 3;
        // `GetConv` and `GetVort` loop over `ip::kmax` levels, so it is set to the three levels
        // built here.
        ip::kmax = levels;
        const std::size_t imx = static_cast<std::size_t>(ip::imx), mnwv2 = static_cast<std::size_t>(ip::mnwv2);
        const std::size_t mnwv3 = static_cast<std::size_t>(ip::mnwv3);
        std::mt19937_64 rng(40 + static_cast<unsigned>(M));
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        auto randomVector = [&](std::size_t size) {
            std::vector<double> v(size);
            for (double& x : v) x = uniform(rng);
            return v;
        };
        const std::vector<double> ap = randomVector(imx * levels), am = randomVector(imx * levels);
        const std::vector<double> bp = randomVector(imx * levels), bm = randomVector(imx * levels);
        // Earlier pairs' sums of the size of one pair's wind terms (about w/a), so that the order of
        // the two additions of a wind step shows in the last bits.
        std::vector<double> start = randomVector(mnwv2 * levels);
        for (std::size_t i = mnwv2; i < start.size(); ++i) start[i] *= 1e-7;
        // memcmp tells -0.0 from +0.0, so the sign of the first sum also has to match.
        start[0] = -0.0;
        const int j = ip::jmaxhf;  // the pair nearest the equator
        std::vector<double> fln = start, conv = start, vort = start;
        lg::FourierToSpecCoef(ap, am, fln, levels, j);
        lg::GetConv(am, ap, bm, bp, conv, j);
        lg::GetVort(am, ap, bm, bp, vort, j);
        for (std::size_t k = 0; k < static_cast<std::size_t>(levels); ++k) {
            const std::vector<double> sq = Gather(&ap[k * imx], &am[k * imx], M);
            // The derivative changes parity, so for convergence the even diagonals take the
            // difference row (`bm`) and the odd ones the sum row.
            const std::vector<double> sConvDer = Gather(&bm[k * imx], &bp[k * imx], M);
            // Convergence's wavenumber term uses the `a` rows turned by -i; vorticity's uses the
            // `b` rows turned by +i.
            const std::vector<double> sConvWave = GatherTurned(&ap[k * imx], &am[k * imx], M, -1);
            const std::vector<double> sVortDer = Gather(&am[k * imx], &ap[k * imx], M);
            const std::vector<double> sVortWave = GatherTurned(&bp[k * imx], &bm[k * imx], M, +1);
            std::vector<double> wantF(mnwv2), wantC(mnwv2), wantV(mnwv2);
            for (std::size_t i = 0; i < mnwv2; ++i) {
                const double f0 = start[k * mnwv2 + i];
                const int row = static_cast<int>(i) + 1;
                // Each value is table * source plus the previous sum. The wind steps then add the
                // wavenumber term as source * table plus that, in that order.
                wantF[i] = lg::qlnw(row, j) * sq[i] + f0;
                wantC[i] = lg::qder(row, j) * sConvDer[i] + f0;
                wantC[i] = sConvWave[i] * lg::qplnwcs(row, j) + wantC[i];
                wantV[i] = lg::qder(row, j) * sVortDer[i] + f0;
                wantV[i] = sVortWave[i] * lg::qplnwcs(row, j) + wantV[i];
            }
            EXPECT_TRUE(SameBits(&fln[k * mnwv2], wantF)) << "FourierToSpecCoef, M " << M << " level " << k;
            EXPECT_TRUE(SameBits(&conv[k * mnwv2], wantC)) << "GetConv, M " << M << " level " << k;
            EXPECT_TRUE(SameBits(&vort[k * mnwv2], wantV)) << "GetVort, M " << M << " level " << k;
        }

        const std::vector<double> scalar = randomVector(mnwv2 * levels), vector = randomVector(mnwv3 * levels);
        for (int pass = 0; pass < 2; ++pass) {
            const bool vectorSet = pass == 1;
            // Rows are prefilled with 5.0, so any write outside the synthesis range shows in the
            // comparison.
            std::vector<double> north(imx * levels, 5.0), south(imx * levels, 5.0);
            if (vectorSet) {
                lg::SpecCoefToFourierVect(vector, north, south, levels, j);
            } else {
                lg::SpecCoefToFourierScal(scalar, north, south, levels, j);
            }
            for (std::size_t k = 0; k < static_cast<std::size_t>(levels); ++k) {
                std::vector<double> wantN(imx, 5.0), wantS(imx, 5.0);
                const std::size_t length = vectorSet ? mnwv3 : mnwv2;
                PlainSynthesisPair((vectorSet ? vector : scalar).data() + k * length,
                                   vectorSet ? &lg::qlnv(1, j) : &lg::qlns(1, j), static_cast<int>(length), M,
                                   vectorSet, wantN.data(), wantS.data());
                EXPECT_TRUE(SameBits(&north[k * imx], wantN)) << "north, vector " << vectorSet << " M " << M;
                EXPECT_TRUE(SameBits(&south[k * imx], wantS)) << "south, vector " << vectorSet << " M " << M;
            }
        }
        ip::kmax = savedKmax;
    }
}

// The wind of one streamfunction coefficient psi at (m, n), or of one velocity-potential coefficient
// chi, as Fourier rows of U = u cos(latitude) and V = v cos(latitude); then the steps over all pairs.
struct WindCase {
    int m, n;
    bool streamfunction;
};

class WindSteps : public ::testing::TestWithParam<WindCase> {};

// For one coefficient the winds are built exactly on both hemispheres. Streamfunction: U =
// -(psi/a)(1-x^2)dP/dx and V = i m psi P / a. Potential: U = i m chi P / a and V =
// (chi/a)(1-x^2)dP/dx. The winds are turned into sum and difference rows and accumulated over all
// pairs.
TEST_P(WindSteps, AccumulateMinusLaplacianTimesThePotential) {
    const WindCase c = GetParam();
    SetUpGrid(21);
    const int M = 21;
    const int savedKmax = ip::kmax;
    ip::kmax = 1;
    const double a = ip::emrad;
    // The size a^2 * 0.8 keeps the winds near a. Zonal cases get a real potential.
    const cplx potential = c.m == 0 ? cplx(a * a * 0.8, 0.0) : cplx(a * a * 0.8, -a * a * 0.35);
    std::vector<double> qdiv(static_cast<std::size_t>(ip::mnwv2), 0.0), qrot(qdiv.size(), 0.0);
    std::vector<double> un = Rows(1), us = Rows(1), vn = Rows(1), vs = Rows(1);
    const cplx i(0.0, 1.0);
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        std::fill(un.begin(), un.end(), 0.0);
        std::fill(us.begin(), us.end(), 0.0);
        std::fill(vn.begin(), vn.end(), 0.0);
        std::fill(vs.begin(), vs.end(), 0.0);
        for (int hemisphere = 0; hemisphere < 2; ++hemisphere) {
            // The southern row uses -mu; P and its derivative are evaluated there directly.
            const long double x = hemisphere == 0 ? Mu(j) : -Mu(j);
            const cplx p = static_cast<double>(P(c.m, c.n, x));
            const cplx dp = static_cast<double>(SinSquaredDerivative(c.m, c.n, x));
            cplx U, V;
            if (c.streamfunction) {
                U = -(potential / a) * dp;
                V = i * static_cast<double>(c.m) * (potential / a) * p;
            } else {
                U = i * static_cast<double>(c.m) * (potential / a) * p;
                V = (potential / a) * dp;
            }
            std::vector<double>& ur = hemisphere == 0 ? un : us;
            std::vector<double>& vr = hemisphere == 0 ? vn : vs;
            ur[static_cast<std::size_t>(2 * c.m)] = U.real();
            ur[static_cast<std::size_t>(2 * c.m + 1)] = U.imag();
            vr[static_cast<std::size_t>(2 * c.m)] = V.real();
            vr[static_cast<std::size_t>(2 * c.m + 1)] = V.imag();
        }
        lg::SymAsy(un, us, 1);
        lg::SymAsy(vn, vs, 1);
        // After `SymAsy`, `un` holds the sum and `us` the difference, so the difference row comes
        // first in the call.
        lg::GetConv(us, un, vs, vn, qdiv, j);
        lg::GetVort(us, un, vs, vn, qrot, j);
    }
    ip::kmax = savedKmax;
    // Tolerances scale with n(n+1)|potential|/a^2. For n = 1 that is 1.6, so the bound is 1.6e-11.
    const double scale = c.n * (c.n + 1.0) * std::abs(potential) / (a * a);
    const cplx laplacian = -static_cast<double>(c.n * (c.n + 1)) * potential / (a * a);
    const int target = ScalarDiagonal(M, c.m, c.n);
    // Streamfunction: vorticity = Laplacian psi, convergence 0.  Velocity potential: divergence =
    // Laplacian chi, so the convergence is its opposite, and the vorticity 0.
    const std::vector<double>& live = c.streamfunction ? qrot : qdiv;
    const std::vector<double>& still = c.streamfunction ? qdiv : qrot;
    const cplx expected = c.streamfunction ? laplacian : -laplacian;
    for (int l = 1; l <= ip::mnwv0; ++l) {
        const cplx got(live[static_cast<std::size_t>(2 * l - 2)], live[static_cast<std::size_t>(2 * l - 1)]);
        const cplx want = l == target ? expected : cplx(0.0, 0.0);
        EXPECT_NEAR(got.real(), want.real(), 1e-11 * scale) << "l " << l;
        EXPECT_NEAR(got.imag(), want.imag(), 1e-11 * scale) << "l " << l;
        EXPECT_NEAR(still[static_cast<std::size_t>(2 * l - 2)], 0.0, 1e-11 * scale) << "l " << l;
        EXPECT_NEAR(still[static_cast<std::size_t>(2 * l - 1)], 0.0, 1e-11 * scale) << "l " << l;
    }
}

// The cases cover zonal (m = 0), n = m, the highest degree 21 and the highest order 21, for both
// potentials.
INSTANTIATE_TEST_SUITE_P(Cases, WindSteps,
                         ::testing::Values(WindCase{0, 1, true}, WindCase{3, 3, true}, WindCase{2, 9, true},
                                           WindCase{5, 21, true}, WindCase{0, 4, false}, WindCase{1, 1, false},
                                           WindCase{4, 12, false}, WindCase{21, 21, false}));

TEST(LegendreSteps, WindStepsWithoutLevelsChangeNothing) {
    SetUpGrid(21);
    const int savedKmax = ip::kmax;
    // With `kmax` 0 the wind steps must leave every coefficient at exactly 0.5.
    ip::kmax = 0;
    std::vector<double> rows = Rows(1);
    for (double& v : rows) v = 1.0;
    std::vector<double> fln(static_cast<std::size_t>(ip::mnwv2), 0.5);
    lg::GetConv(rows, rows, rows, rows, fln, 1);
    lg::GetVort(rows, rows, rows, rows, fln, 1);
    for (double v : fln) EXPECT_EQ(v, 0.5);
    ip::kmax = savedKmax;
}

}  // namespace
