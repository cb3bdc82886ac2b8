// Legendre: analysis tables (set-up and release) and the per-latitude steps of the analysis.
#include "transforms/Legendre.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "transforms/InputParameters.h"
#include "transforms/spectral_tables.h"

namespace Legendre {

common::Array<int, 2> la0;
common::Array<int, 2> la1;
common::Array<double, 1> colrad;
common::Array<double, 1> rcs2;
common::Array<double, 1> eps;
common::Array<double, 2> qlns;
common::Array<double, 2> qlnw;
common::Array<double, 2> qder;
common::Array<double, 2> qplnwcs;
common::Array<double, 2> qlnv;
common::Array<double, 1> wgt;
common::Array<double, 1> pln;
common::Array<double, 1> der;
common::Array<double, 1> plnwcs;

common::Array<double, 1> xpln;
common::Array<double, 1> ypln;
double rthf = 0.0;

namespace {

namespace ip = InputParameters;
using idx = std::ptrdiff_t;

// First-call flags of InitLegendre, PLN2 and PLNDER.
int ifpInitLegendre = 1;
int ifpPLN2 = 1;
int ifpPLNDER = 1;

// Total wavenumbers 0 .. M+1 as reals (position k holds k-1), kept by PLNDER.
common::Array<double, 1> wavenumber;

// Loops of fixed length 8 with a scalar tail: the fixed-length part is what the vectoriser takes.
constexpr idx kBlock = 8;

idx Size(int n) { return static_cast<idx>(n); }

// True when the tables exist with the extents the current sizes ask for.
bool TablesMatchSizes() {
    return la0.allocated() && la0.extent(1) == ip::mend1 && la1.extent(2) == ip::mend2 &&
           colrad.extent(1) == ip::jmaxhf && eps.extent(1) == ip::mnwv1 && qlns.extent(1) == ip::mnwv2 &&
           qlns.extent(2) == ip::jmaxhf && qlnv.extent(1) == ip::mnwv3 && der.extent(1) == ip::mnwv0;
}

// f(r) = q(r) * s(r) + f(r): the quadrature step, product rounded before the sum.
inline void AddProducts(idx count, const double* __restrict q, const double* __restrict s, double* __restrict f) {
    idx r = 0;
    for (; r + kBlock <= count; r += kBlock) {
        for (idx w = 0; w < kBlock; ++w) f[r + w] = q[r + w] * s[r + w] + f[r + w];
    }
    for (; r < count; ++r) f[r] = q[r] * s[r] + f[r];
}

// Both terms of the wind steps for one group: first f = qd * sd + f (derivative term), then
// f = sw * qw + f with sw the wavenumber source turned by -i (turn = -1: (x, y) -> (y, -x)) or by
// i (turn = +1: (x, y) -> (-y, x)).  count is the number of reals (pairs times 2).
template <int Turn>
inline void AddWindTerms(idx count, const double* __restrict qd, const double* __restrict sd,
                         const double* __restrict qw, const double* __restrict sw, double* __restrict f) {
    for (idx r = 0; r < count; r += 2) {
        double re = qd[r] * sd[r] + f[r];
        double im = qd[r + 1] * sd[r + 1] + f[r + 1];
        const double swr = Turn < 0 ? sw[r + 1] : 0.0 - sw[r + 1];
        const double swi = Turn < 0 ? 0.0 - sw[r] : sw[r];
        re = swr * qw[r] + re;
        im = swi * qw[r + 1] + im;
        f[r] = re;
        f[r + 1] = im;
    }
}

// Adds one row pair's wind terms to fln for kmax levels.  derivEven / derivOdd are the sources of the
// derivative term for even and odd n-m, waveEven / waveOdd those of the wavenumber term.
template <int Turn>
void AddWindPair(std::span<const double> derivEven, std::span<const double> derivOdd,
                 std::span<const double> waveEven, std::span<const double> waveOdd, std::span<double> fln, int lat) {
    const int levels = ip::kmax;
    const idx mend1 = ip::mend1, imx = ip::imx, mnwv2 = ip::mnwv2;
    const double* qd = &qder(1, lat);
    const double* qw = &qplnwcs(1, lat);
    idx offset = 0;
    for (idx d = 0; d < mend1; ++d) {
        const idx count = 2 * (mend1 - d);
        const bool even = d % 2 == 0;
        const double* deriv = even ? derivEven.data() : derivOdd.data();
        const double* wave = even ? waveEven.data() : waveOdd.data();
        for (idx k = 0; k < levels; ++k) {
            AddWindTerms<Turn>(count, qd + offset, deriv + k * imx, qw + offset, wave + k * imx,
                               fln.data() + k * mnwv2 + offset);
        }
        offset += count;
    }
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Set-up
// ------------------------------------------------------------------------------------------------

void SetMemLegendre() {
    la0.resize(ip::mend1, ip::mend1);
    la1.resize(ip::mend1, ip::mend2);
    colrad.resize(ip::jmaxhf);
    rcs2.resize(ip::jmaxhf);
    eps.resize(ip::mnwv1);
    qlns.resize(ip::mnwv2, ip::jmaxhf);
    qlnw.resize(ip::mnwv2, ip::jmaxhf);
    qder.resize(ip::mnwv2, ip::jmaxhf);
    qplnwcs.resize(ip::mnwv2, ip::jmaxhf);
    qlnv.resize(ip::mnwv3, ip::jmaxhf);
    wgt.resize(ip::jmaxhf);
    pln.resize(ip::mnwv1);
    der.resize(ip::mnwv0);
    plnwcs.resize(ip::mnwv0);
}

void ClsMemLegendre() {
    la0.release();
    la1.release();
    colrad.release();
    rcs2.release();
    eps.release();
    qlns.release();
    qlnw.release();
    qder.release();
    qplnwcs.release();
    qlnv.release();
    wgt.release();
    pln.release();
    der.release();
    plnwcs.release();
}

void InitLegendre() {
    // The tables are created at the first call; a set-up after ClsMemLegendre or for other sizes
    // creates them again for the sizes of this moment.
    if (ifpInitLegendre == 1 || !TablesMatchSizes()) SetMemLegendre();
    ifpInitLegendre = 0;

    spectral_tables::IndexTables(ip::mend1, la0, la1);
    EPSLON();
    GLATS();

    const int mnwv0 = ip::mnwv0, mnwv2 = ip::mnwv2;
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        PLN2(j);
        spectral_tables::PairedColumns(ip::mend1, la1, pln.data(), &qlns(1, j), &qlnv(1, j));
        const double w = wgt(j);
        for (int i = 1; i <= mnwv2; ++i) qlnw(i, j) = w * qlns(i, j);
        PLNDER(rcs2(j), wgt(j));
        spectral_tables::Duplicate(mnwv0, der.data(), &qder(1, j));
        spectral_tables::Duplicate(mnwv0, plnwcs.data(), &qplnwcs(1, j));
    }
}

void EPSLON() { spectral_tables::EpsilonValues(ip::mend1, eps); }

void GLATS() {
    const double prec = 2.220446049250313e-14;
    const int jmax = ip::jmax;
    const double scale = 2.0 / (static_cast<double>(jmax) * static_cast<double>(jmax));
    const double dradz = std::atan(1.0) / jmax;
    double theta = 0.0;
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        // The search of the synthesis tables with a tolerance ten times coarser.
        theta = spectral_tables::NextZero(POLY, jmax, theta, dradz, prec);
        colrad(j) = theta;
        double p = 0.0;
        POLY(jmax - 1, theta, p);
        wgt(j) = ((1.0 - std::cos(theta) * std::cos(theta)) * scale) / (p * p);
        rcs2(j) = 1.0 / (std::sin(theta) * std::sin(theta));
    }
}

// The grid latitudes and the synthesis tables use the same polynomial (recurrence, rearranged form
// and the degree-1 case): one implementation serves all three.
void POLY(int n, double rad, double& p) { InputParameters::LegendrePolynomial(n, rad, p); }

void PLN2(int lat) {
    const int mend1 = ip::mend1;
    // The factors depend on k only; they are computed again only for a longer truncation.
    if (ifpPLN2 == 1 || xpln.extent(1) != mend1) {
        ifpPLN2 = 0;
        xpln.resize(mend1);
        ypln.resize(mend1);
        spectral_tables::FactorVectors(mend1, xpln, ypln);
        rthf = 0.7071067811865476;
    }
    spectral_tables::AssociatedFunctions(mend1, colrad(lat), la1, eps, xpln.data(), ypln.data(), rthf, pln.data());
}

void PLNDER(double rcs2l, double wgtl) {
    const int mend1 = ip::mend1, mend2 = ip::mend2, mend3 = ip::mend3;
    if (ifpPLNDER == 1 || wavenumber.extent(1) != mend2) {
        ifpPLNDER = 0;
        wavenumber.resize(mend2);
        for (int k = 1; k <= mend2; ++k) wavenumber(k) = k - 1;
    }
    const common::Array<double, 1>& t = wavenumber;
    const double wcsa = (wgtl * rcs2l) * ip::emrad1;

    std::vector<double> nvStore(static_cast<std::size_t>(ip::mnwv1));
    double* nv = nvStore.data() - 1;  // nv[l]: total wavenumber at vector diagonal position l
    int l = 0;
    for (int mm = 1; mm <= mend1; ++mm) {
        l = l + 1;
        nv[l] = t(mm);
    }
    for (int nn = 2; nn <= mend2; ++nn) {
        for (int mm = 1; mm <= mend3 - nn; ++mm) {
            l = l + 1;
            nv[l] = t(nn + mm - 1);
        }
    }

    l = mend1;
    for (int nn = 2; nn <= mend1; ++nn) {
        for (int mm = 1; mm <= mend2 - nn; ++mm) {
            l = l + 1;
            const int lm = la1(mm, nn - 1);
            const int l0 = la1(mm, nn);
            const int lp = la1(mm, nn + 1);
            der(l) = (eps(l0) * nv[lp]) * pln(lm) - (eps(lp) * nv[l0]) * pln(lp);
        }
    }
    for (int mm = 1; mm <= mend1; ++mm) der(mm) = 0.0 - (eps(mend1 + mm) * nv[mm]) * pln(mend1 + mm);
    for (l = 1; l <= ip::mnwv0; ++l) der(l) = wcsa * der(l);

    l = 0;
    for (int nn = 1; nn <= mend1; ++nn) {
        for (int mm = 1; mm <= mend2 - nn; ++mm) {
            l = l + 1;
            plnwcs(l) = t(mm) * pln(la1(mm, nn));
        }
    }
    for (l = 1; l <= ip::mnwv0; ++l) plnwcs(l) = wcsa * plnwcs(l);
}

// ------------------------------------------------------------------------------------------------
// Per-latitude steps
// ------------------------------------------------------------------------------------------------

void SymAsy(std::span<double> a, std::span<double> b, int ldim) {
    const idx imax = ip::imax, imx = ip::imx;
    for (idx k = 0; k < ldim; ++k) {
        double* __restrict ak = a.data() + k * imx;
        double* __restrict bk = b.data() + k * imx;
        for (idx i = 0; i < imax; ++i) {
            const double t = ak[i];
            ak[i] = bk[i] + t;
            bk[i] = t - bk[i];
        }
    }
}

void FourierToSpecCoef(std::span<const double> fp, std::span<const double> fm, std::span<double> fln, int ldim,
                       int lat) {
    const idx mend1 = ip::mend1, imx = ip::imx, mnwv2 = ip::mnwv2;
    const double* q = &qlnw(1, lat);
    // Group by group, all levels of a group before the next: the table's stretch for the group
    // stays in cache while the levels pass.  Each value sees the same operations in the same order.
    idx offset = 0;
    for (idx d = 0; d < mend1; ++d) {
        const idx count = 2 * (mend1 - d);
        const double* source = (d % 2 == 0) ? fp.data() : fm.data();
        for (idx k = 0; k < ldim; ++k) {
            AddProducts(count, q + offset, source + k * imx, fln.data() + k * mnwv2 + offset);
        }
        offset += count;
    }
}

void GetConv(std::span<const double> am, std::span<const double> ap, std::span<const double> bm,
             std::span<const double> bp, std::span<double> fln, int lat) {
    // Derivative term from V (difference rows for n-m even), wavenumber term -i m U.
    AddWindPair<-1>(bm, bp, ap, am, fln, lat);
}

void GetVort(std::span<const double> am, std::span<const double> ap, std::span<const double> bm,
             std::span<const double> bp, std::span<double> fln, int lat) {
    // Derivative term from U, wavenumber term +i m V.
    AddWindPair<+1>(am, ap, bp, bm, fln, lat);
}

namespace {

// Synthesis of the two rows of pair lat from one column: s = fln * table, then the groups folded
// onto group 0 (n-m even) and group 1 (n-m odd); groupCount groups, group d holding
// 2*(groupLength - d) reals for d >= 1 (group 0: 2*mend1); oddTerms reals of group 1 reach the rows.
void FourierOfPair(const double* column, const double* table, idx length, idx groupCount, idx groupLength,
                   idx oddTerms, double* north, double* south) {
    const idx mend1 = ip::mend1;
    std::vector<double> sStore(static_cast<std::size_t>(length));
    double* s = sStore.data() - 1;  // s[i], i = 1 .. length
    for (idx i = 1; i <= length; ++i) s[i] = column[i - 1] * table[i - 1];
    idx l = 2 * mend1 + 2 * (groupLength - 1);  // end of group 1
    for (idx d = 2; d < groupCount; ++d) {
        const idx mstr = (d % 2 == 0) ? 0 : 2 * mend1;
        for (idx r = 1; r <= 2 * (groupLength - d); ++r) {
            l = l + 1;
            s[mstr + r] = s[l] + s[mstr + r];
        }
    }
    for (idx r = 1; r <= 2 * mend1; ++r) {
        north[r - 1] = s[r];
        south[r - 1] = s[r];
    }
    for (idx r = 1; r <= oddTerms; ++r) {
        north[r - 1] = s[2 * mend1 + r] + north[r - 1];
        south[r - 1] = south[r - 1] - s[2 * mend1 + r];
    }
}

}  // namespace

void SpecCoefToFourierScal(std::span<const double> fln, std::span<double> ap, std::span<double> am, int ldim,
                           int lat) {
    const idx mnwv2 = ip::mnwv2, imx = ip::imx, mend1 = ip::mend1;
    for (idx k = 0; k < ldim; ++k) {
        // Groups d = 0 .. M of M+1-d coefficients; group 1 reaches wavenumbers 0 .. M-1.
        FourierOfPair(fln.data() + k * mnwv2, &qlns(1, lat), mnwv2, mend1, mend1, 2 * Size(ip::mend),
                      ap.data() + k * imx, am.data() + k * imx);
    }
}

void SpecCoefToFourierVect(std::span<const double> fln, std::span<double> ap, std::span<double> am, int ldim,
                           int lat) {
    const idx mnwv3 = ip::mnwv3, imx = ip::imx, mend1 = ip::mend1;
    for (idx k = 0; k < ldim; ++k) {
        // Groups d = 0 .. M+1, group d >= 1 of M+2-d coefficients; group 1 reaches every wavenumber.
        FourierOfPair(fln.data() + k * mnwv3, &qlnv(1, lat), mnwv3, mend1 + 1, mend1 + 1, 2 * mend1,
                      ap.data() + k * imx, am.data() + k * imx);
    }
}

}  // namespace Legendre
