// Decomposition: the grid-to-spectral analysis, row pair by row pair.
#include "transforms/Decomposition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "transforms/Fourier.h"
#include "transforms/InputParameters.h"
#include "transforms/Legendre.h"

namespace Decomposition {

namespace {

namespace ip = InputParameters;
using idx = std::ptrdiff_t;

std::size_t Size(idx n) { return static_cast<std::size_t>(n); }

// Row j of every level of a grid field (imax, jmax, levels), times factor when given, into the
// columns of a row buffer (imx, levels), with 0 in the two places after the grid values.
void TakeRow(const double* field, int j, int levels, double* buffer, const double* factor) {
    // Level k of row j starts at (k*jmax + j-1)*imax in the field, and its buffer column starts at
    // k*imx. Places imax..imx-1 are zeroed so the transform sees no stale values there.
    const idx imax = ip::imax, jmax = ip::jmax, imx = ip::imx;
    for (idx k = 0; k < levels; ++k) {
        const double* __restrict from = field + (k * jmax + (j - 1)) * imax;
        double* __restrict to = buffer + k * imx;
        if (factor != nullptr) {
            const double c = *factor;
            for (idx i = 0; i < imax; ++i) to[i] = from[i] * c;
        } else {
            for (idx i = 0; i < imax; ++i) to[i] = from[i];
        }
        for (idx i = imax; i < imx; ++i) to[i] = 0.0;
    }
}

}  // namespace

void InitDecomposition() {
    Fourier::InitFFT();
    Legendre::InitLegendre();
}

void ClsMemDecomposition() {
    Fourier::ClsMemFFT();
    Legendre::ClsMemLegendre();
}

// Does nothing for ldim <= 0, not even clearing qf. Otherwise qf is cleared, and each j up to
// jmaxhf takes row j and its mirror jmax+1-j together. With jmax = 64, for example, j = 1 pairs
// rows 1 and 64. Each pair is transformed and handed to the Legendre step with its index j.
void DecToSpherHarm(std::span<const double> f, std::span<double> qf, int ldim) {
    if (ldim <= 0) return;
    const idx imx = ip::imx, jmax = ip::jmax;
    std::fill_n(qf.begin(), Size(ip::mnwv2) * Size(ldim), 0.0);

    std::vector<double> fn(Size(imx * ldim)), fs(fn.size()), gn(fn.size()), gs(fn.size());
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        TakeRow(f.data(), j, ldim, fn.data(), nullptr);
        TakeRow(f.data(), static_cast<int>(jmax) + 1 - j, ldim, fs.data(), nullptr);
        // FFT991 runs with inc 1 and jump imx, so each level's column is one sequence of imax
        // values; fn and fs are transformed in place.
        Fourier::FFT991(fn.data(), gn.data(), 1, ip::imx, ip::imax, ldim, ip::icaserec);
        Fourier::FFT991(fs.data(), gs.data(), 1, ip::imx, ip::imax, ldim, ip::icaserec);
        Legendre::SymAsy(fn, fs, ldim);
        Legendre::FourierToSpecCoef(fn, fs, qf, ldim, j);
    }
}

// Returns early for kmax <= 0. Each wind row is scaled by coslat = sin(colrad(j)) while it is
// copied, and both rows of a pair share the factor of row j.
void UVtoDivgVort(std::span<const double> u, std::span<const double> v, std::span<double> qdiv,
                  std::span<double> qrot) {
    const int kmax = ip::kmax;
    if (kmax <= 0) return;
    const idx imx = ip::imx, jmax = ip::jmax;
    const std::size_t coefficients = Size(ip::mnwv2) * Size(kmax);
    std::fill_n(qrot.begin(), coefficients, 0.0);
    std::fill_n(qdiv.begin(), coefficients, 0.0);

    std::vector<double> coslat(Size(ip::jmaxhf));
    for (int j = 1; j <= ip::jmaxhf; ++j) coslat[Size(j - 1)] = std::sin(Legendre::colrad(j));

    std::vector<double> un(Size(imx * kmax)), us(un.size()), vn(un.size()), vs(un.size()), gw(un.size());
    for (int j = 1; j <= ip::jmaxhf; ++j) {
        const double* c = &coslat[Size(j - 1)];
        const int south = static_cast<int>(jmax) + 1 - j;
        TakeRow(u.data(), j, kmax, un.data(), c);
        TakeRow(u.data(), south, kmax, us.data(), c);
        TakeRow(v.data(), j, kmax, vn.data(), c);
        TakeRow(v.data(), south, kmax, vs.data(), c);
        // The four buffers take turns on the one work buffer gw, which FFT991 uses only during
        // each call.
        for (std::vector<double>* row : {&un, &us, &vn, &vs}) {
            Fourier::FFT991(row->data(), gw.data(), 1, ip::imx, ip::imax, kmax, ip::icaserec);
        }
        Legendre::SymAsy(un, us, kmax);
        Legendre::SymAsy(vn, vs, kmax);
        Legendre::GetConv(us, un, vs, vn, qdiv, j);
        Legendre::GetVort(us, un, vs, vn, qrot, j);
    }
    // The steps add up the convergence; its opposite is the divergence.
    for (std::size_t i = 0; i < coefficients; ++i) qdiv[i] = 0.0 - qdiv[i];
}

// Counts l over the triangle mm = 1..mend1, nn = 1..mend2-mm in wavenumber-major order and asks
// la0 for the matching place lx. Pair l lives at 2l-2 and 2l-1, so l = 3 sits at 4 and 5. With
// icase 1, column[lx] is gathered into qwork[l]; any other value scatters back. The column is then
// overwritten from qwork.
void TransSpherHarm(int ldim, std::span<double> qcoef, int icase) {
    const idx mnwv2 = ip::mnwv2;
    std::vector<double> qwork(Size(mnwv2), 0.0);
    for (idx k = 0; k < ldim; ++k) {
        double* column = qcoef.data() + k * mnwv2;
        int l = 0;
        for (int mm = 1; mm <= ip::mend1; ++mm) {
            for (int nn = 1; nn <= ip::mend2 - mm; ++nn) {
                l = l + 1;
                const int lx = Legendre::la0(mm, nn);
                if (icase == 1) {
                    qwork[Size(2 * l - 2)] = column[2 * lx - 2];
                    qwork[Size(2 * l - 1)] = column[2 * lx - 1];
                } else {
                    qwork[Size(2 * lx - 2)] = column[2 * l - 2];
                    qwork[Size(2 * lx - 1)] = column[2 * l - 1];
                }
            }
        }
        std::copy(qwork.begin(), qwork.end(), column);
    }
}

}  // namespace Decomposition
