// Multiple real FFT: many real periodic rows of even length n transformed at once.
//
// Conventions
// - Grid to Fourier (isign = -1):  a_k + i*b_k = (1/n) * sum_j x_j * exp(-2*pi*i*j*k/n),
//   k = 0 .. n/2; b_0 and b_(n/2) are stored as 0.
// - Fourier to grid (isign = +1):  x_j = a_0 + a_(n/2)*(-1)^j
//                                       + 2 * sum_(k=1..n/2-1) (a_k cos(2 pi j k/n) - b_k sin(2 pi j k/n)),
//   unscaled; b_0 and b_(n/2) are not read, the two slots after the grid values become 0.
// - Row l (counted from 0 here, since arrays are passed as pointers to their first value) starts at
//   a[l*jump]; its n+2 slots are a[l*jump + e*inc], e = 0 .. n+1.  Grid form: x_0 .. x_(n-1) and two
//   spare slots.  Fourier form: a_0, b_0, a_1, b_1, ..., a_(n/2), b_(n/2).  Nothing else is touched.
// - work: scratch of at least nseq*(n+1) values.
// - The real transform of length n is a complex transform of length n/2 (mixed radix 2, 3, 4, 5,
//   self-sorting, one VPASSM pass per factor, every pass over all rows in its innermost loop) with a
//   pre-processing step (FFT99A) before synthesis or a post-processing step (FFT99B) after analysis.
// - Tables: ifax (factor count, then the factors of n/2 ascending) and trigs (the twiddles of the
//   complex passes, then cos/sin(2 pi k/n) for the pre/post-processing), built by InitFFT for the
//   row length imax of InputParameters.
#pragma once

#include "common/array.h"

namespace Fourier {

// ifax(1): number of factors (-99 marks an odd length), ifax(2 ..): the factors ascending.
extern common::Array1<int> ifax;
// Trigonometric table (see FFTRIG).
extern common::Array1<double> trigs;
// First-call flag of InitFFT: 1 until the first InitFFT.
extern int ifp;

// Constants of the radix-3 and radix-5 butterflies, computed at the first VPASSM call (ifr = 1 after).
extern int ifr;
extern double radi, sin60, sin36, sin72, cos36, cos72;

// Builds ifax and trigs for imax (mode 2).  Allocates at the first call, and again whenever the tables
// are missing (after ClsMemFFT) or too small for the current imax.
void InitFFT();
// Allocates ifax (mfactorfourier entries) and trigs (room for FFTRIG(imax, 2)).
void SetMemFFT();
// Releases ifax and trigs.  Harmless when they do not exist.
void ClsMemFFT();

// Factorises n (|mode| 1 or 8) or n/2 (other modes) into ifax.  Creates ifax when it is missing.
void FAX(int n, int mode);
// Fills trigs for row length n; the tables written depend on |mode| (mode 2 is what the transforms
// use).  Makes trigs larger when the mode asks for more room than it has.
void FFTRIG(int n, int mode);

// Transforms nseq rows in direction isign (-1 grid to Fourier, +1 Fourier to grid, any other value
// is treated as -1).  Needs tables built for this n.  A length the tables cannot handle (odd n, a
// factor other than 2, 3, 4, 5, or tables of another length) leaves a and work untouched.
void FFT991(double* a, double* work, int inc, int jump, int n, int nseq, int isign);
// Pre-processing of synthesis: the coefficients of each row of a into its work row
// (work row l starts at work[l*(n+1)], its half-length complex sequence as (re, im) pairs).
void FFT99A(const double* a, double* work, int inc, int jump, int n, int nseq);
// Post-processing of analysis: each work row into the coefficients of its row of a, scaled by 1/n.
void FFT99B(const double* work, double* a, int inc, int jump, int n, int nseq);
// One pass of factor ifac of a complex transform of length n (sign +, unscaled) over nseq vectors:
// element e of vector v lies at e*inc1 + v*inc3 of a (real) and b (imaginary) and is written at
// e*inc2 + v*inc4 of c and d.  la is the product of the factors of the earlier passes.  Factors other
// than 2, 3, 4, 5 write nothing.  Input and output must not overlap.
void VPASSM(const double* a, const double* b, double* c, double* d, int inc1, int inc2, int inc3, int inc4,
            int nseq, int n, int ifac, int la);

}  // namespace Fourier
