// Grid-to-spectral analysis: Gaussian grid fields to spherical-harmonic coefficients.
//
// Conventions (those of the whole package):
// - Grid fields f(i, j, k): imax longitudes from 0 eastward (fastest), jmax Gaussian rows north to
//   south, levels slowest.  Row jmax+1-j mirrors row j.
// - Coefficients q(l, k): per level mnwv2 reals, one (real, imaginary) pair per (m, n) of the scalar
//   triangle, in the package's diagonal order (n-m = 0 .. M, within that m ascending); apply
//   TransSpherHarm with icase = 1 for the wavenumber-major order.
// - Normalisation: the field is sum over (m, n) of q_n^m P_n^m(sin latitude) exp(i m longitude),
//   negative m being the complex conjugates, with P_n^m of unit square integral over [-1, 1]
//   (a constant c gives q_0^0 = c sqrt(2)).  Gaussian quadrature over the jmax rows is exact for
//   fields of the truncation; longitudinal wavenumbers above M are dropped.
// - Winds: u eastward, v northward; the outputs are the coefficients of the divergence and of the
//   vorticity, in 1/s with the Earth radius InputParameters::emrad.
//
// Sizes come from InputParameters at every call: InitParameters, then InitDecomposition, then any
// number of analyses, then ClsMemDecomposition.  InitDecomposition may be called again (after a
// release or after InitParameters for another truncation); it then builds the tables for the grid of
// that moment.  Nothing is checked and nothing is reported.
//
// Array arguments are contiguous spans laid out as their extents say.
#pragma once

#include <span>

namespace Decomposition {

// Builds the FFT tables and the Legendre tables for the current grid.
void InitDecomposition();
// Releases them.
void ClsMemDecomposition();

// qf (mnwv2, ldim) = coefficients of the ldim levels of f (imax, jmax, ldim), diagonal order.
void DecToSpherHarm(std::span<const double> f, std::span<double> qf, int ldim);
// qdiv, qrot (mnwv2, kmax) = coefficients of the divergence and the vorticity of the wind u, v
// (imax, jmax, kmax), diagonal order; kmax is InputParameters::kmax.
void UVtoDivgVort(std::span<const double> u, std::span<const double> v, std::span<double> qdiv,
                  std::span<double> qrot);
// Reorders each of the ldim columns of qcoef (mnwv2, ldim) in place: icase = 1 diagonal to
// wavenumber-major order, any other value wavenumber-major to diagonal.
void TransSpherHarm(int ldim, std::span<double> qcoef, int icase);

}  // namespace Decomposition
