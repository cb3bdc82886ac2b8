// Recomposition: spectral coefficients to the Gaussian grid.
//
// The Legendre step works per latitude pair on the diagonal order: the coefficient
// column times the tabulated P_n^m, summed separately over even and odd n-m, gives
// the symmetric part S and the antisymmetric part A of every zonal wavenumber; the
// northern row takes S + A and its mirror S - A.  The Fourier step is the direct sum
// over m for every longitude.  Both keep, for every value, the order of operations
// of the plain per-element formulation; the loops are only arranged so that inner
// work runs over contiguous memory in fixed-length blocks the vectoriser takes.
#include <algorithm>
#include <cassert>
#include <cstddef>

#include "transforms/InputParameters.h"
#include "transforms/Recomposition.h"

namespace Recomposition {

namespace {

constexpr int kBlock = 8;

std::size_t Size(int n) { return static_cast<std::size_t>(n); }

// into(r) = from1(r) * from2(r), r = 0 .. count-1.
void Product(int count, const double* from1, const double* from2, double* into) {
    int r = 0;
    for (; r + kBlock <= count; r += kBlock) {
        double block[kBlock];
        for (int w = 0; w < kBlock; ++w) block[w] = from1[r + w] * from2[r + w];
        for (int w = 0; w < kBlock; ++w) into[r + w] = block[w];
    }
    for (; r < count; ++r) into[r] = from1[r] * from2[r];
}

// into(r) = into(r) + from1(r) * from2(r): the product is rounded before it is added.
void AddProduct(int count, const double* from1, const double* from2, double* into) {
    int r = 0;
    for (; r + kBlock <= count; r += kBlock) {
        double block[kBlock];
        for (int w = 0; w < kBlock; ++w) block[w] = into[r + w] + from1[r + w] * from2[r + w];
        for (int w = 0; w < kBlock; ++w) into[r + w] = block[w];
    }
    for (; r < count; ++r) into[r] = into[r] + from1[r] * from2[r];
}

// S in north, A in the first countA reals of south on entry; north = A + S and
// south = S - A on exit (north = S past countA).
void SplitHemispheres(int countS, int countA, double* north, double* south) {
    int r = 0;
    for (; r + kBlock <= countA; r += kBlock) {
        double a[kBlock];
        double s[kBlock];
        for (int w = 0; w < kBlock; ++w) {
            a[w] = south[r + w];
            s[w] = north[r + w];
        }
        for (int w = 0; w < kBlock; ++w) {
            north[r + w] = a[w] + s[w];
            south[r + w] = s[w] - a[w];
        }
    }
    for (; r < countA; ++r) {
        const double a = south[r];
        const double s = north[r];
        north[r] = a + s;
        south[r] = s - a;
    }
    for (r = countA; r < countS; ++r) south[r] = north[r];
}

// Legendre synthesis of one level at one latitude pair.  column and table are one
// coefficient column and one table column in diagonal order; group0 reals make up
// group n-m = 0, group1 reals group 1, and group nn (from 3) holds 2*(bound-nn) reals.
//
// Subtle: the products of group 0 and group 1 are the starting values of S and A, and
// the higher groups are added in ascending n-m; a sum that started at 0 would round
// differently wherever a product is -0.
void LegendrePair(const double* column, const double* table, int group0, int group1, int lastGroup, int bound,
                  double* north, double* south) {
    Product(group0, column, table, north);
    Product(group1, column + group0, table + group0, south);
    std::size_t l = Size(group0) + Size(group1);
    for (int nn = 3; nn <= lastGroup; ++nn) {
        const int count = 2 * (bound - nn);
        double* into = nn % 2 == 1 ? north : south;
        AddProduct(count, column + l, table + l, into);
        l += Size(count);
    }
    SplitHemispheres(group0, group1, north, south);
}

void RecLegendre(int kdim, std::span<const double> qcoef, const common::Array<double, 2>& table, int length,
                 int group0, int group1, int lastGroup, int bound) {
    assert(kdim <= 0 || qcoef.size() >= Size(length) * Size(kdim));
    // A few rows at a time, the levels inside: each coefficient column then serves
    // several table columns, and each table column every level, while they are cached.
    constexpr int kRows = 4;
    for (int j0 = 1; j0 <= jmaxhf; j0 += kRows) {
        const int j1 = std::min(jmaxhf, j0 + kRows - 1);
        for (int k = 1; k <= kdim; ++k) {
            const double* column = qcoef.data() + Size(k - 1) * Size(length);
            for (int j = j0; j <= j1; ++j) {
                LegendrePair(column, &table(1, j), group0, group1, lastGroup, bound, &foucoefa(1, j, k),
                             &foucoefb(1, j, k));
            }
        }
    }
}

// Fourier synthesis of W neighbouring longitudes of one latitude pair.  cosk and sink
// point at coskx(i0, 1) and sinkx(i0, 1); the W running sums live in a local block
// (registers or first-level cache) across m and reach the grid once, at the end.
template <int W>
void FourierBlock(const double* cosk, const double* sink, const double* fa, const double* fb, double* north,
                  double* south) {
    double an[W];
    double as[W];
    for (int w = 0; w < W; ++w) {
        an[w] = fa[0];
        as[w] = fb[0];
    }
    for (int m = 1; m <= mend; ++m) {
        const double* c = cosk + Size(m - 1) * Size(imax);
        const double* s = sink + Size(m - 1) * Size(imax);
        const double ar = fa[2 * m];
        const double ai = fa[2 * m + 1];
        const double br = fb[2 * m];
        const double bi = fb[2 * m + 1];
        for (int w = 0; w < W; ++w) {
            an[w] = 2.0 * (c[w] * ar - s[w] * ai) + an[w];
            as[w] = 2.0 * (c[w] * br - s[w] * bi) + as[w];
        }
    }
    for (int w = 0; w < W; ++w) {
        north[w] = an[w];
        south[w] = as[w];
    }
}

}  // namespace

void RecFourier(int kdim, std::span<double> ggrid) {
    assert(kdim <= 0 || ggrid.size() >= Size(imax) * Size(jmax) * Size(kdim));
    const int rows = foucoefa.extent(1);
    // Longitudes go in blocks of kWide whose sums stay in the first-level cache across
    // m, and in tiles whose slice of the cosine and sine tables (2 * tile * mend reals)
    // stays in the second-level cache while every row of a level passes over it.
    constexpr int kWide = 32;
    const int tableBudget = 16384;
    int tile = mend > 0 ? tableBudget / mend : imax;
    tile = std::max(kWide, tile / kWide * kWide);
    for (int k = 1; k <= kdim; ++k) {
        for (int i0 = 1; i0 <= imax; i0 += tile) {
            const int i1 = std::min(imax, i0 + tile - 1);
            for (int j = 1; j <= jmaxhf; ++j) {
                const int jj = jmax + 1 - j;
                const double* fa = foucoefa.data() + Size(rows) * (Size(j - 1) + Size(jmaxhf) * Size(k - 1));
                const double* fb = foucoefb.data() + Size(rows) * (Size(j - 1) + Size(jmaxhf) * Size(k - 1));
                double* north = ggrid.data() + Size(imax) * (Size(j - 1) + Size(jmax) * Size(k - 1));
                double* south = ggrid.data() + Size(imax) * (Size(jj - 1) + Size(jmax) * Size(k - 1));
                // Offsets from 0 along a row: longitude i sits at offset i - 1.
                std::size_t r = Size(i0 - 1);
                const std::size_t end = Size(i1);
                for (; r + kWide <= end; r += kWide) {
                    FourierBlock<kWide>(coskx.data() + r, sinkx.data() + r, fa, fb, north + r, south + r);
                }
                for (; r + kBlock <= end; r += kBlock) {
                    FourierBlock<kBlock>(coskx.data() + r, sinkx.data() + r, fa, fb, north + r, south + r);
                }
                for (; r < end; ++r) FourierBlock<1>(coskx.data() + r, sinkx.data() + r, fa, fb, north + r, south + r);
            }
        }
    }
}

void RecLegendreScalar(int kdim, std::span<const double> qcoef) {
    RecLegendre(kdim, qcoef, qlns, mnwv2, 2 * mend1, 2 * mend, mend1, mend2);
}

void RecLegendreVector(int kdim, std::span<const double> qcoef) {
    RecLegendre(kdim, qcoef, qlnv, mnwv3, 2 * mend1, 2 * mend1, mend2, mend3);
}

namespace {

using OrderSwitch = void (*)(int kdim, std::span<double> qcoef, int icase);
using LegendreStep = void (*)(int kdim, std::span<const double> qcoef);

// The synthesis of either index set: the columns into diagonal order, the Legendre step into
// Fourier coefficients of rowLength reals a row (which exist only during the call), the Fourier
// step, and the columns back into wavenumber-major order.
void Synthesis(int kdim, std::span<double> qcoef, std::span<double> ggrid, int rowLength, OrderSwitch trans,
               LegendreStep legendre) {
    foucoefa.resize(rowLength, jmaxhf, kdim);
    foucoefb.resize(rowLength, jmaxhf, kdim);
    trans(kdim, qcoef, InputParameters::icaserec);
    legendre(kdim, qcoef);
    RecFourier(kdim, ggrid);
    trans(kdim, qcoef, InputParameters::icasedec);
    foucoefa.release();
    foucoefb.release();
}

}  // namespace

void RecompositionScalar(int kdim, std::span<double> qcoef, std::span<double> ggrid) {
    Synthesis(kdim, qcoef, ggrid, mends, TransScalar, RecLegendreScalar);
}

void RecompositionVector(int kdim, std::span<double> qcoef, std::span<double> ggrid) {
    Synthesis(kdim, qcoef, ggrid, mendv, TransVector, RecLegendreVector);
}

}  // namespace Recomposition
