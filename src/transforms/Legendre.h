// Analysis side of the Legendre transform: tables and per-latitude steps.
//
// Conventions (those of the whole package):
// - Truncation M = InputParameters::mend1 - 1, triangular.  Scalar triangle 0 <= m <= n <= M, vector
//   index set m <= n <= M+1.  Coefficients are two reals (real part first) in diagonal order:
//   groups d = n-m = 0, 1, ..., within a group m ascending; la0 / la1 give the diagonal position of
//   (m, n) at la0(m+1, n-m+1) / la1(m+1, n-m+1).
// - P_n^m has unit integral of its square over mu = sin(latitude) in [-1, 1] (P_0^0 = sqrt(0.5)), no
//   alternating sign factor, P_n^m(-mu) = (-1)^(n-m) P_n^m(mu).
// - Rows: northern row j = 1 .. jmaxhf (row 1 next to the north pole) and its southern mirror row
//   jmax+1-j.  Only northern rows are tabulated; every per-latitude step treats the pair at once.
// - Fourier rows are columns of (imx, levels): wavenumber m in reals 2m+1 (real) and 2m+2
//   (imaginary), as the grid-to-Fourier FFT leaves them (C_m = (1/imax) sum_i x_i exp(-i m lambda_i)).
// - Table columns hold each value twice (rows 2l-1 and 2l for the coefficient at diagonal position
//   l), so a step is an element-by-element product with a coefficient column.
//
// Sizes come from InputParameters at every call; InitLegendre builds the tables for the sizes of
// that moment and builds them anew (new storage) after ClsMemLegendre or when the sizes changed, so
// one process may analyse several grids.  Nothing is checked and nothing is reported.
//
// Array arguments are contiguous spans laid out as their extents say, one level per column.
#pragma once

#include <span>

#include "common/array.h"
#include "transforms/spectral_tables.h"

namespace Legendre {

extern common::Array<int, 2> la0;           // (mend1, mend1) scalar diagonal positions
extern common::Array<int, 2> la1;           // (mend1, mend2) vector diagonal positions
extern common::Array<double, 1> colrad;     // (jmaxhf) colatitudes of the northern rows, radians, ascending
extern common::Array<double, 1> rcs2;       // (jmaxhf) 1/sin^2(colrad) = 1/cos^2(latitude)
extern common::Array<double, 1> eps;        // (mnwv1) eps_n^m, vector diagonal order
extern common::Array<double, 2> qlns;       // (mnwv2, jmaxhf) P_n^m, scalar triangle, each value twice
extern common::Array<double, 2> qlnw;       // (mnwv2, jmaxhf) wgt(j) * qlns
extern common::Array<double, 2> qder;       // (mnwv2, jmaxhf) w (1-mu^2) dP_n^m/dmu / (a cos^2), twice
extern common::Array<double, 2> qplnwcs;    // (mnwv2, jmaxhf) w m P_n^m / (a cos^2), twice
extern common::Array<double, 2> qlnv;       // (mnwv3, jmaxhf) P_n^m, vector index set, each value twice
extern common::Array<double, 1> wgt;        // (jmaxhf) Gaussian weights (northern rows sum to 1)
extern common::Array<double, 1> pln;        // (mnwv1) P_n^m at the row last given to PLN2
extern common::Array<double, 1> der;        // (mnwv0) weighted derivative term of the current row
extern common::Array<double, 1> plnwcs;     // (mnwv0) weighted m P_n^m of the current row

// Factor vectors of PLN2: sqrt(2k+1) and sqrt(1+0.5/k), k = 1 .. mend1, and sqrt(0.5).
extern common::Array<double, 1> xpln;
extern common::Array<double, 1> ypln;
extern double rthf;

// Set-up and release.
void InitLegendre();
void SetMemLegendre();
void ClsMemLegendre();

// Steps of the set-up.
void EPSLON();
void GLATS();
// Ordinary Legendre polynomial of degree n >= 1 at cos(rad).
void POLY(int n, double rad, double& p);
void PLN2(int lat);
void PLNDER(double rcs2l, double wgtl);

// Building blocks of the set-up, parameterised by their sizes and outputs; the synthesis tables
// are built by the same ones.  AssociatedFunctions: P_n^m over the vector index set at
// colatitude theta, vector diagonal order, from the factor vectors xpln = sqrt(2k+1),
// ypln = sqrt(1+0.5/k) (k = 1 .. mend1) and rthf = sqrt(0.5).
using spectral_tables::AssociatedFunctions;
using spectral_tables::EpsilonValues;
using spectral_tables::IndexTables;

// Per-latitude steps.  lat is the row pair 1 .. jmaxhf.
// a := a + b and b := a - b on reals 1 .. imax of every level; reals imax+1 .. imx stay.
void SymAsy(std::span<double> a, std::span<double> b, int ldim);
// fln (mnwv2, ldim) += the pair's quadrature terms: fp (sum rows) for n-m even, fm (difference) odd.
void FourierToSpecCoef(std::span<const double> fp, std::span<const double> fm, std::span<double> fln, int ldim,
                       int lat);
// fln (mnwv2, kmax) += the pair's terms of minus the divergence, from the sum (ap, bp) and difference
// (am, bm) rows of U = u cos(latitude) and V = v cos(latitude); kmax levels.
void GetConv(std::span<const double> am, std::span<const double> ap, std::span<const double> bm,
             std::span<const double> bp, std::span<double> fln, int lat);
// The same for the vorticity.
void GetVort(std::span<const double> am, std::span<const double> ap, std::span<const double> bm,
             std::span<const double> bp, std::span<double> fln, int lat);
// Fourier coefficients of wavenumbers 0 .. M at northern row lat (ap) and its mirror row (am) from
// the coefficients fln (mnwv2, ldim) of the scalar triangle; reals past 2(M+1) of ap, am stay.
void SpecCoefToFourierScal(std::span<const double> fln, std::span<double> ap, std::span<double> am, int ldim,
                           int lat);
// The same from fln (mnwv3, ldim) over the vector index set.
void SpecCoefToFourierVect(std::span<const double> fln, std::span<double> ap, std::span<double> am, int ldim,
                           int lat);

}  // namespace Legendre
