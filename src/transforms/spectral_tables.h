// Table builders shared by the synthesis set-up (Recomposition) and the analysis set-up (Legendre).
//
// Both modules keep tables of their own, built by the same constructions on colatitudes of their
// own; only the code that builds them lives here, parameterised by the sizes and the outputs.
// Index tables, diagonal orders and the normalisation of P_n^m are those stated at the top of
// Recomposition.h.  Nothing is checked and nothing is reported.
#pragma once

#include "common/array.h"

namespace spectral_tables {

// la0 (mend1, mend1) and la1 (mend1, mend1+1): diagonal positions of the scalar triangle and of
// the vector index set.
void IndexTables(int mend1, common::Array<int, 2>& la0, common::Array<int, 2>& la1);

// eps (mnwv1): eps_n^m over the vector index set, vector diagonal order.
void EpsilonValues(int mend1, common::Array<double, 1>& eps);

// The factor vectors of the associated-function recurrence, k = 1 .. mend1:
// xpln(k) = sqrt(2k+1), ypln(k) = sqrt(1+0.5/k).
void FactorVectors(int mend1, common::Array<double, 1>& xpln, common::Array<double, 1>& ypln);

// P_n^m over the vector index set at colatitude theta, vector diagonal order, from the factor
// vectors xpln = sqrt(2k+1), ypln = sqrt(1+0.5/k) (k = 1 .. mend1) and rthf = sqrt(0.5).
void AssociatedFunctions(int mend1, double theta, const common::Array<int, 2>& la1,
                         const common::Array<double, 1>& eps, const double* xpln, const double* ypln, double rthf,
                         double* pln);

// One row's table columns from its pln (vector diagonal order): the scalar triangle into
// scalarColumn (mnwv2 reals) in scalar diagonal order and the vector index set into vectorColumn
// (mnwv3 reals), each value twice in a row.
void PairedColumns(int mend1, const common::Array<int, 2>& la1, const double* pln, double* scalarColumn,
                   double* vectorColumn);

// Copies count values into 2*count slots, each value twice in a row.
void Duplicate(int count, const double* from, double* to);

// Ordinary Legendre polynomial p = P_n(cos rad), as each module's POLY delivers it.
using Polynomial = void (*)(int n, double rad, double& p);

// The sign the Gaussian-latitude searches compare: -1 below zero, +1 otherwise (a zero
// counts as positive).
inline int SignOf(double value) { return value < 0.0 ? -1 : 1; }

// The next zero of P_jmax(cos theta) south of colatitude theta: steps of firstStep until the sign
// changes, then back one step and a quarter of the step, until a change is found with a step of
// at most prec.  Returns the first point found past the zero, from which the search for the next
// zero starts.  The sign counts a zero as positive.
double NextZero(Polynomial poly, int jmax, double theta, double firstStep, double prec);

}  // namespace spectral_tables
