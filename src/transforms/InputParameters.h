// Grid parameters of a triangular spectral truncation.
//
// InitParameters(M) turns the truncation M into the matching Gaussian grid (imax
// longitudes, jmax latitudes, the smallest 2^a 3^b 5^c not below 3M+1), the spectral
// sizes the transform package works with, the Earth radius values and the longitudes
// and Gaussian latitudes of the grid.  Everything is process-wide module state that
// every InitParameters call overwrites; the rest of the package only reads it.
//
// Conventions: longitudes in degrees from 0 eastward, flon(i) = (i-1)*360/imax;
// latitudes in degrees north to south, flat(1) northernmost, flat(jmax+1-j) = -flat(j).
// Nothing is checked and nothing is reported.
#pragma once

#include <cstdint>

#include "common/array.h"

namespace InputParameters {

// Byte widths of the two real kinds; every real of the package is of the 8-byte kind.
inline constexpr int r4 = 4;
inline constexpr int r8 = 8;

// Sizes, all set by InitParameters.
extern int mend;            // truncation M
extern int imax;            // longitudes
extern int jmax;            // Gaussian latitudes (even)
extern int mend1;           // M+1
extern int mend2;           // M+2
extern int mend3;           // M+3
extern int mnwv2;           // reals of one scalar spectral field, (M+1)(M+2)
extern int mnwv0;           // complex coefficients of the scalar triangle
extern int mnwv3;           // reals of one field of the vector index set
extern int mnwv1;           // complex coefficients of the vector index set
extern int imx;             // imax+2, one row of the Fourier work arrays
extern int jmaxhf;          // latitudes per hemisphere
extern int mfactorfourier;  // length of the FFT factor table
extern int mtrigsfourier;   // length of the FFT trigonometric table

// Levels processed by the wind analysis; assigned by the user of the package, never here.
extern int kmax;

// Fixed values: unit numbers and the direction codes of the coefficient reordering.
inline constexpr int nferr = 0;
inline constexpr int nfinp = 5;
inline constexpr int nfprt = 6;
inline constexpr int icaserec = -1;  // wavenumber-major order to diagonal order
inline constexpr int icasedec = +1;  // diagonal order to wavenumber-major order

// Reals, set by InitParameters (undef is never used and stays 0).
extern double undef;
extern double rad;      // radians per degree
extern double dlon;     // longitude step in degrees
extern double emrad;    // Earth radius in metres
extern double emrad1;   // 1/emrad
extern double emrad12;  // emrad1*emrad1
extern double emrad2;   // emrad*emrad

extern common::Array<double, 1> flon;  // (imax) longitudes in degrees
extern common::Array<double, 1> flat;  // (jmax) Gaussian latitudes in degrees, north to south

// Sets every size, the Earth radius values, flon and flat for truncation mend.
void InitParameters(int mend);

// Reals of one scalar spectral field of truncation mend, (M+1)(M+2), formed in 8 bytes so
// that no 4-byte truncation can wrap it.
constexpr std::int64_t ScalarFieldReals(std::int64_t mend) { return (mend + 1) * (mend + 2); }

// Whether every size InitParameters derives from truncation mend fits a 4-byte integer.
// The first to overflow is mnwv3 = (M+1)(M+4): truncations up to max_fitting_mend fit.
bool SizesFit(int mend);
inline constexpr int max_fitting_mend = 46338;

// Grid of truncation mend: imax the smallest 2^a 3^b 5^c (a >= 1) from 3*mend+1 up to
// 40000 (3*mend+1 itself beyond that), jmax = imax/2 raised to the next even number.
void GetImaxJmax(int mend, int& imax, int& jmax);

// Gaussian latitudes in degrees, north to south, into lat(1..jmax); jmax even, >= 2.
void GetGaussianLatitudes(int jmax, common::Array<double, 1>& lat);

// Ordinary Legendre polynomial of degree n at cos(colatrad).
void LegendrePolynomial(int n, double colatrad, double& legpol);

// lon(i) = (i-1)*360/imax + lon0 for i = 1..imax.
void GetLongitudes(int imax, double lon0, common::Array<double, 1>& lon);

}  // namespace InputParameters
