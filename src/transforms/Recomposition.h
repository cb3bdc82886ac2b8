// Synthesis side of the spectral transform package: spherical harmonics to the
// Gaussian grid, and divergence/vorticity to wind coefficients.
//
// Conventions, fixed once for the whole package:
// - Truncation M = mend, triangular.  The scalar triangle holds (m, n) with
//   0 <= m <= n <= M; the vector index set has one more total wavenumber per m,
//   m <= n <= M+1.  Every coefficient is two reals, real part first.
// - Callers hold coefficients in wavenumber-major order (m = 0..M, within it n
//   ascending).  Tables and inner work use the diagonal order (groups n-m = 0, 1, ...,
//   within a group m ascending); la0 / la1 give the diagonal position of (m, n) at
//   la0(m+1, n-m+1) / la1(m+1, n-m+1).  TransScalar / TransVector switch orders:
//   icase = 1 (InputParameters::icasedec) diagonal to wavenumber-major, any other
//   value wavenumber-major to diagonal.
// - P_n^m is normalised to unit integral of its square over mu = sin(latitude) in
//   [-1, 1] (P_0^0 = sqrt(0.5)), without the alternating sign factor.
// - Grid fields are ggrid(i, j, k): imax longitudes from 0 eastward (fastest), jmax
//   Gaussian rows north to south, kdim levels.  Only the northern rows are tabulated;
//   row jmax+1-j mirrors row j through P_n^m(-mu) = (-1)^(n-m) P_n^m(mu).
// - Fourier synthesis is the direct sum Re C_0 + 2 sum_m (Re C_m cos m lambda -
//   Im C_m sin m lambda); no FFT, any number of longitudes works.
//
// State is process-wide: InitRecomposition builds every table from its three sizes,
// ClsMemRecomposition frees them, and the pair may be repeated with any sizes.
// Nothing is checked and nothing is reported.
//
// Array arguments are contiguous spans of reals laid out as their extents say, one
// level per column: (mnwv2, kdim), (mnwv3, kdim) or (imax, jmax, kdim).
#pragma once

#include <span>

#include "common/array.h"

namespace Recomposition {

// Sizes of the last set-up.
extern int mend;    // truncation M
extern int imax;    // longitudes
extern int jmax;    // Gaussian latitudes (even)
extern int jmaxhf;  // rows per hemisphere
extern int mend1;   // M+1
extern int mend2;   // M+2
extern int mend3;   // M+3
extern int mends;   // reals of one row of Fourier coefficients, scalar synthesis
extern int mendv;   // the same for the vector synthesis
extern int mnwv2;   // reals of one scalar field
extern int mnwv3;   // reals of one field of the vector index set
extern int mnwv1;   // coefficients of the vector index set
extern int mnwv0;   // coefficients of the scalar triangle
extern int ifp;     // 1 until PLN2 has filled xpln, ypln after a set-up

extern common::Array<int, 2> la0;         // (mend1, mend1) scalar diagonal positions
extern common::Array<int, 2> la1;         // (mend1, mend2) vector diagonal positions
extern common::Array<double, 1> colrad;   // (jmaxhf) colatitudes of the northern rows, radians
extern common::Array<double, 1> eps;      // (mnwv1) eps_n^m, vector diagonal order
extern common::Array<double, 1> pln;      // (mnwv1) P_n^m at the row last given to PLN2
extern common::Array<double, 1> xpln;     // (mend1) sqrt(2k+1)
extern common::Array<double, 1> ypln;     // (mend1) sqrt(1+0.5/k)
extern common::Array<double, 2> qlns;     // (mnwv2, jmaxhf) scalar P_n^m, each value twice
extern common::Array<double, 2> qlnv;     // (mnwv3, jmaxhf) vector P_n^m, each value twice
extern common::Array<double, 2> coskx;    // (imax, mend) cos(m lambda_i)
extern common::Array<double, 2> sinkx;    // (imax, mend) sin(m lambda_i)
extern common::Array<double, 3> foucoefa; // Fourier coefficients of the northern rows, one call
extern common::Array<double, 3> foucoefb; // the same for the southern rows

// Set-up and release.
void InitRecomposition(int mendi, int imaxi, int jmaxi);
void ClsMemRecomposition();

// Steps of the set-up, called only in its course.
void InitLegendre();
void EPSLON();
void GLATS();
void POLY(int n, double rad, double& p);
void PLN2(int lat);
void InitFourier();

// Order switches, column by column, in place.
void TransScalar(int kdim, std::span<double> qcoef, int icase);
void TransVector(int kdim, std::span<double> qcoef, int icase);

// Synthesis: qcoef (mnwv2 or mnwv3, kdim) in wavenumber-major order, reordered during
// the call and restored bit for bit; ggrid (imax, jmax, kdim) overwritten.
void RecompositionScalar(int kdim, std::span<double> qcoef, std::span<double> ggrid);
void RecompositionVector(int kdim, std::span<double> qcoef, std::span<double> ggrid);

// Steps of the synthesis: diagonal-order coefficients to foucoefa / foucoefb, and
// foucoefa / foucoefb to the grid.
void RecLegendreScalar(int kdim, std::span<const double> qcoef);
void RecLegendreVector(int kdim, std::span<const double> qcoef);
void RecFourier(int kdim, std::span<double> ggrid);

// Divergence and vorticity (2, mnwv0, kdim) to the coefficients of u cos(latitude) and
// v cos(latitude) (2, mnwv1, kdim), all in wavenumber-major order.  The imaginary parts
// of the m = 0 inputs are set to 0; every other input value comes back unchanged.
void DivgVortToUV(int kdim, std::span<double> qdivg, std::span<double> qvort, std::span<double> quvel,
                  std::span<double> qvvel);

}  // namespace Recomposition
