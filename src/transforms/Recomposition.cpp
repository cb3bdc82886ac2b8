// Recomposition: module state, set-up and release, and the two order switches.
#include "transforms/Recomposition.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "transforms/InputParameters.h"
#include "transforms/spectral_tables.h"

namespace Recomposition {

int mend = 0;
int imax = 0;
int jmax = 0;
int jmaxhf = 0;
int mend1 = 0;
int mend2 = 0;
int mend3 = 0;
int mends = 0;
int mendv = 0;
int mnwv2 = 0;
int mnwv3 = 0;
int mnwv1 = 0;
int mnwv0 = 0;
int ifp = 0;

common::Array<int, 2> la0;
common::Array<int, 2> la1;
common::Array<double, 1> colrad;
common::Array<double, 1> eps;
common::Array<double, 1> pln;
common::Array<double, 1> xpln;
common::Array<double, 1> ypln;
common::Array<double, 2> qlns;
common::Array<double, 2> qlnv;
common::Array<double, 2> coskx;
common::Array<double, 2> sinkx;
common::Array<double, 3> foucoefa;
common::Array<double, 3> foucoefb;

namespace {

// Kept by PLN2 between calls, set at its first call after each set-up.
double rthf = 0.0;

}  // namespace

void InitRecomposition(int mendi, int imaxi, int jmaxi) {
    ifp = 1;

    // Subtle: the table sizes are formed in std::ptrdiff_t and the tables created before the
    // module's int sizes are set, so that a truncation too large for the memory ends at the
    // allocation, with its diagnostic, instead of wrapping around in int arithmetic.
    using idx = std::ptrdiff_t;
    const idx m1 = idx{mendi} + 1;
    const idx scalarReals = InputParameters::ScalarFieldReals(mendi);
    const idx vectorReals = 2 * m1 + scalarReals;
    const idx rowPairs = jmaxi / 2;
    la0.resize(m1, m1);
    la1.resize(m1, m1 + 1);
    eps.resize(vectorReals / 2);
    colrad.resize(rowPairs);
    xpln.resize(m1);
    ypln.resize(m1);
    pln.resize(vectorReals / 2);
    qlns.resize(scalarReals, rowPairs);
    qlnv.resize(vectorReals, rowPairs);
    coskx.resize(imaxi, mendi);
    sinkx.resize(imaxi, mendi);

    mend = mendi;
    imax = imaxi;
    jmax = jmaxi;
    jmaxhf = jmax / 2;
    mend1 = mend + 1;
    mend2 = mend + 2;
    mend3 = mend + 3;
    mends = 2 * mend1;
    mendv = 2 * mend1;
    mnwv2 = static_cast<int>(scalarReals);
    mnwv3 = static_cast<int>(vectorReals);
    mnwv0 = mnwv2 / 2;
    mnwv1 = mnwv3 / 2;

    InitLegendre();
    InitFourier();
}

void ClsMemRecomposition() {
    la0.release();
    la1.release();
    eps.release();
    colrad.release();
    xpln.release();
    ypln.release();
    pln.release();
    qlns.release();
    qlnv.release();
    coskx.release();
    sinkx.release();
}

void InitLegendre() {
    spectral_tables::IndexTables(mend1, la0, la1);
    EPSLON();
    GLATS();
    for (int j = 1; j <= jmaxhf; ++j) {
        PLN2(j);
        spectral_tables::PairedColumns(mend1, la1, pln.data(), &qlns(1, j), &qlnv(1, j));
    }
}

void EPSLON() { spectral_tables::EpsilonValues(mend1, eps); }

void GLATS() {
    // The finest step is a tenth of the analysis tables' (Legendre::GLATS).
    const double prec = 2.220446049250313e-15;
    const double dradz = std::atan(1.0) / jmax;
    double rad = 0.0;
    for (int j = 1; j <= jmaxhf; ++j) {
        // Subtle: unlike the latitude search of InputParameters, the point kept is the first
        // one past the zero, and the next search starts right there.
        rad = spectral_tables::NextZero(POLY, jmax, rad, dradz, prec);
        colrad(j) = rad;
    }
}

// The grid latitudes use the same polynomial (recurrence, rearranged form and the seeds
// of the low degrees): one implementation serves both.
void POLY(int n, double rad, double& p) { InputParameters::LegendrePolynomial(n, rad, p); }

void PLN2(int lat) {
    if (ifp == 1) {
        ifp = 0;
        spectral_tables::FactorVectors(mend1, xpln, ypln);
        rthf = std::sqrt(0.5);
    }
    spectral_tables::AssociatedFunctions(mend1, colrad(lat), la1, eps, xpln.data(), ypln.data(), rthf, pln.data());
}

void InitFourier() {
    const double ri2pi = (std::atan(1.0) * 8.0) / imax;
    for (int m = 1; m <= mend; ++m) {
        for (int i = 1; i <= imax; ++i) {
            // Subtle: the angle comes from the integer product (i-1)*m and is not reduced
            // modulo 2 pi; a reduced angle would round differently in the last bits.  The
            // product is formed in 8 bytes (exact in a double) so a large grid cannot wrap it.
            const double angle = static_cast<double>(static_cast<std::int64_t>(i - 1) * m) * ri2pi;
            coskx(i, m) = std::cos(angle);
            sinkx(i, m) = std::sin(angle);
        }
    }
}

namespace {

// Moves the pairs of each column between the two orders through one work vector.
// table(mm, nn) is the diagonal position of (m, n) = (mm-1, nn+mm-2); the walk visits
// the wavenumber-major positions 1, 2, ... in turn.
void Reorder(int kdim, std::span<double> qcoef, int icase, const common::Array<int, 2>& table, int length,
             int nnBound) {
    assert(kdim <= 0 || qcoef.size() >= static_cast<std::size_t>(length) * static_cast<std::size_t>(kdim));
    std::vector<double> qwork(static_cast<std::size_t>(length));
    for (int k = 1; k <= kdim; ++k) {
        double* column = qcoef.data() + static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(length);
        int l = 0;
        for (int mm = 1; mm <= mend1; ++mm) {
            for (int nn = 1; nn <= nnBound - mm; ++nn) {
                l = l + 1;
                const int lx = table(mm, nn);
                const std::size_t to = icase == 1 ? 2 * static_cast<std::size_t>(l - 1)
                                                  : 2 * static_cast<std::size_t>(lx - 1);
                const std::size_t from = icase == 1 ? 2 * static_cast<std::size_t>(lx - 1)
                                                    : 2 * static_cast<std::size_t>(l - 1);
                qwork[to] = column[from];
                qwork[to + 1] = column[from + 1];
            }
        }
        for (std::size_t r = 0; r < qwork.size(); ++r) column[r] = qwork[r];
    }
}

}  // namespace

void TransScalar(int kdim, std::span<double> qcoef, int icase) { Reorder(kdim, qcoef, icase, la0, mnwv2, mend2); }

void TransVector(int kdim, std::span<double> qcoef, int icase) { Reorder(kdim, qcoef, icase, la1, mnwv3, mend3); }

}  // namespace Recomposition
