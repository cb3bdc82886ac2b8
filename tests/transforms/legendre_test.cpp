#include "transforms/Legendre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "gauss_legendre_reference.h"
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
    long double pmm = std::sqrt(0.5L);
    for (int k = 1; k <= m; ++k) pmm *= std::sqrt((2.0L * k + 1.0L) / (2.0L * k)) * s;
    std::vector<long double> p{pmm};
    if (top > m) p.push_back(std::sqrt(2.0L * m + 3.0L) * x * pmm);
    for (int n = m + 2; n <= top; ++n) {
        const long double a = std::sqrt((4.0L * n * n - 1.0L) / (1.0L * n * n - 1.0L * m * m));
        const long double b = std::sqrt(((n - 1.0L) * (n - 1.0L) - 1.0L * m * m) / (4.0L * (n - 1.0L) * (n - 1.0L) - 1.0L));
        p.push_back(a * (x * p[static_cast<std::size_t>(n - 1 - m)] - b * p[static_cast<std::size_t>(n - 2 - m)]));
    }
    return p;
}

long double P(int m, int n, long double x) { return Associated(m, n, x)[static_cast<std::size_t>(n - m)]; }

// (1 - x^2) dP_n^m/dx by the identity -n x P_n^m + sqrt((2n+1)(n^2-m^2)/(2n-1)) P_(n-1)^m.
long double SinSquaredDerivative(int m, int n, long double x) {
    const std::vector<long double> p = Associated(m, n, x);
    long double value = -n * x * p[static_cast<std::size_t>(n - m)];
    if (n > m) {
        value += std::sqrt((2.0L * n + 1.0L) * (1.0L * n * n - 1.0L * m * m) / (2.0L * n - 1.0L)) *
                 p[static_cast<std::size_t>(n - 1 - m)];
    }
    return value;
}

using spectral_positions::ScalarDiagonal;
using spectral_positions::VectorDiagonal;

void SetUpGrid(int M) {
    ip::InitParameters(M);
    lg::InitLegendre();
}

double Mu(int j) { return std::cos(lg::colrad(j)); }

// ---------------------------------------------------------------------------------------------
// Tables

TEST(LegendreTables, TwoRows) {
    SetUpGrid(1);
    ASSERT_EQ(ip::jmax, 2);
    EXPECT_NEAR(Mu(1), 1.0 / std::sqrt(3.0), 1e-13);
    EXPECT_NEAR(lg::wgt(1), 1.0, 1e-13);
    EXPECT_NEAR(lg::rcs2(1), 1.5, 1e-13);
    double p = 0.0;
    lg::POLY(1, 0.7, p);
    EXPECT_EQ(p, std::cos(0.7));
}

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
    ASSERT_EQ(lg::eps.size(), 9);
    for (int l = 1; l <= 9; ++l) EXPECT_NEAR(lg::eps(l), expected[l - 1], 1e-16) << l;
}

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
        auto scalar = [&](int m, int n) { return lg::qlns(2 * ScalarDiagonal(M, m, n) - 1, j); };
        EXPECT_NEAR(scalar(0, 0), std::sqrt(0.5), 1e-16);
        EXPECT_NEAR(scalar(0, 1), std::sqrt(1.5) * x, 1e-15);
        EXPECT_NEAR(scalar(1, 1), std::sqrt(3.0) / 2 * s, 1e-15);
        EXPECT_NEAR(scalar(0, 2), std::sqrt(5.0 / 8) * (3 * x * x - 1), 1e-15);
        EXPECT_NEAR(scalar(1, 2), std::sqrt(15.0) / 2 * x * s, 1e-15);
        EXPECT_NEAR(scalar(2, 2), std::sqrt(15.0) / 4 * s * s, 1e-15);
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
    lg::PLN2(j);
    lg::PLNDER(lg::rcs2(j), lg::wgt(j));
    const double wcsa = (lg::wgt(j) * lg::rcs2(j)) * ip::emrad1;
    const double x = Mu(j), h = 1e-6;
    std::vector<double> up(static_cast<std::size_t>(ip::mnwv1)), down(up.size());
    lg::AssociatedFunctions(ip::mend1, std::acos(x + h), lg::la1, lg::eps, lg::xpln.data(), lg::ypln.data(), lg::rthf,
                            up.data());
    lg::AssociatedFunctions(ip::mend1, std::acos(x - h), lg::la1, lg::eps, lg::xpln.data(), lg::ypln.data(), lg::rthf,
                            down.data());
    for (int m = 0; m <= M; ++m) {
        for (int n = m; n <= M; ++n) {
            const std::size_t lv = static_cast<std::size_t>(VectorDiagonal(M, m, n) - 1);
            const double difference = (1.0 - x * x) * (up[lv] - down[lv]) / (2 * h);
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
    EXPECT_EQ(lg::qlns.extent(1), 43 * 44);
    EXPECT_EQ(lg::qlns.extent(2), 32);
    lg::ClsMemLegendre();
    EXPECT_FALSE(lg::qlns.allocated());
    SetUpGrid(21);
    ASSERT_EQ(static_cast<std::size_t>(lg::qlns.size()), qlns.size());
    EXPECT_EQ(std::memcmp(qlns.data(), lg::qlns.data(), qlns.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(qder.data(), lg::qder.data(), qder.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(qlnv.data(), lg::qlnv.data(), qlnv.size() * sizeof(double)), 0);
}

// ---------------------------------------------------------------------------------------------
// Per-latitude steps

std::vector<double> Rows(int levels) { return std::vector<double>(static_cast<std::size_t>(ip::imx * levels), 0.0); }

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
    lg::FourierToSpecCoef(fp, fm, fln, levels, lat);
    EXPECT_EQ(std::memcmp(before.data(), fln.data(), fln.size() * sizeof(double)), 0);

    std::fill(fln.begin(), fln.end(), 0.0);
    const double c = 1.75;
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
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        lg::SpecCoefToFourierScal(fln, north, south, levels, j);
        lg::SymAsy(north, south, levels);
        lg::FourierToSpecCoef(north, south, back, levels, j);
    }
    for (std::size_t i = 0; i < fln.size(); ++i) EXPECT_NEAR(back[i], fln[i], 1e-11) << i;
}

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

// The wind of one streamfunction coefficient psi at (m, n), or of one velocity-potential coefficient
// chi, as Fourier rows of U = u cos(latitude) and V = v cos(latitude); then the steps over all pairs.
struct WindCase {
    int m, n;
    bool streamfunction;
};

class WindSteps : public ::testing::TestWithParam<WindCase> {};

TEST_P(WindSteps, AccumulateMinusLaplacianTimesThePotential) {
    const WindCase c = GetParam();
    SetUpGrid(21);
    const int M = 21;
    const int savedKmax = ip::kmax;
    ip::kmax = 1;
    const double a = ip::emrad;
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
        lg::GetConv(us, un, vs, vn, qdiv, j);
        lg::GetVort(us, un, vs, vn, qrot, j);
    }
    ip::kmax = savedKmax;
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

INSTANTIATE_TEST_SUITE_P(Cases, WindSteps,
                         ::testing::Values(WindCase{0, 1, true}, WindCase{3, 3, true}, WindCase{2, 9, true},
                                           WindCase{5, 21, true}, WindCase{0, 4, false}, WindCase{1, 1, false},
                                           WindCase{4, 12, false}, WindCase{21, 21, false}));

TEST(LegendreSteps, WindStepsWithoutLevelsChangeNothing) {
    SetUpGrid(21);
    const int savedKmax = ip::kmax;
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
