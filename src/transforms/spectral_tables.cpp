// Table builders shared by the synthesis and the analysis set-ups.
#include "transforms/spectral_tables.h"

#include <cmath>

namespace spectral_tables {

namespace {

// Width of the fixed-length blocks the row loops work in: a loop of known length is what the
// vectoriser takes at -O2; the rest of a range goes element by element.
constexpr int kBlock = 8;

// One group of the n-recurrence: out(r) = (mu*prev(r) - eprev(r)*prev2(r)) / eout(r).
void RecurrenceGroup(int count, double mu, const double* prev, const double* eprev, const double* prev2,
                     const double* eout, double* out) {
    int r = 0;
    for (; r + kBlock <= count; r += kBlock) {
        double block[kBlock];
        for (int w = 0; w < kBlock; ++w) {
            block[w] = (mu * prev[r + w] - eprev[r + w] * prev2[r + w]) / eout[r + w];
        }
        for (int w = 0; w < kBlock; ++w) out[r + w] = block[w];
    }
    for (; r < count; ++r) out[r] = (mu * prev[r] - eprev[r] * prev2[r]) / eout[r];
}

}  // namespace

void IndexTables(int mend1, common::Array<int, 2>& la0, common::Array<int, 2>& la1) {
    const int mend2 = mend1 + 1, mend3 = mend1 + 2;
    int l = 0;
    for (int nn = 1; nn <= mend1; ++nn) {
        for (int mm = 1; mm <= mend2 - nn; ++mm) {
            l = l + 1;
            la0(mm, nn) = l;
        }
    }
    l = 0;
    for (int mm = 1; mm <= mend1; ++mm) {
        l = l + 1;
        la1(mm, 1) = l;
    }
    for (int nn = 2; nn <= mend2; ++nn) {
        for (int mm = 1; mm <= mend3 - nn; ++mm) {
            l = l + 1;
            la1(mm, nn) = l;
        }
    }
}

void EpsilonValues(int mend1, common::Array<double, 1>& eps) {
    const int mend2 = mend1 + 1, mend3 = mend1 + 2;
    for (int l = 1; l <= mend1; ++l) eps(l) = 0.0;
    int l = mend1;
    for (int nn = 2; nn <= mend2; ++nn) {
        for (int mm = 1; mm <= mend3 - nn; ++mm) {
            l = l + 1;
            const double am = mm - 1;
            const double an = mm + nn - 2;
            eps(l) = std::sqrt((an * an - am * am) / ((4.0 * an) * an - 1.0));
        }
    }
}

void FactorVectors(int mend1, common::Array<double, 1>& xpln, common::Array<double, 1>& ypln) {
    // 2.0*k is exact and the sums are commutative, so every way of writing these factors gives
    // the same bits.
    for (int k = 1; k <= mend1; ++k) {
        xpln(k) = std::sqrt(2.0 * k + 1.0);
        ypln(k) = std::sqrt(1.0 + 0.5 / k);
    }
}

void AssociatedFunctions(int mend1, double theta, const common::Array<int, 2>& la1,
                         const common::Array<double, 1>& eps, const double* xpln, const double* ypln, double rthf,
                         double* pln) {
    const int mend2 = mend1 + 1, mend3 = mend1 + 2;
    const double mu = std::cos(theta);  // sine of the latitude
    const double c = std::sin(theta);   // cosine of the latitude
    // pln[l - 1] is the value at diagonal position l.
    double prod = 1.0;
    for (int mm = 1; mm <= mend1; ++mm) {
        pln[mm - 1] = prod * rthf;
        prod = (c * prod) * ypln[mm - 1];
    }
    for (int mm = 1; mm <= mend1; ++mm) pln[mend1 + mm - 1] = (mu * xpln[mm - 1]) * pln[mm - 1];

    // Three-term recurrence in n for fixed m; a group n-m = nn-1 runs over m ascending, so
    // la1(mm, nn) = la1(1, nn) + mm - 1 and the recurrence walks three groups in step.
    for (int nn = 3; nn <= mend2; ++nn) {
        const int lx = la1(1, nn);
        const int ly = la1(1, nn - 1);
        const int lz = la1(1, nn - 2);
        RecurrenceGroup(mend3 - nn, mu, pln + (ly - 1), &eps(ly), pln + (lz - 1), &eps(lx), pln + (lx - 1));
    }
}

void PairedColumns(int mend1, const common::Array<int, 2>& la1, const double* pln, double* scalarColumn,
                   double* vectorColumn) {
    const int mend2 = mend1 + 1;
    // Within a group n-m both orders run over m ascending, so the scalar triangle's group nn is
    // the first mend2-nn values of the vector group nn.
    double* scalar = scalarColumn;
    for (int nn = 1; nn <= mend1; ++nn) {
        const int count = mend2 - nn;
        Duplicate(count, pln + (la1(1, nn) - 1), scalar);
        scalar += 2 * count;
    }
    const int mnwv1 = mend1 + (mend1 * mend2) / 2;  // coefficients of the vector index set
    Duplicate(mnwv1, pln, vectorColumn);
}

void Duplicate(int count, const double* from, double* to) {
    int r = 0;
    for (; r + kBlock <= count; r += kBlock) {
        double block[2 * kBlock];
        for (int w = 0; w < kBlock; ++w) {
            block[2 * w] = from[r + w];
            block[2 * w + 1] = from[r + w];
        }
        for (int w = 0; w < 2 * kBlock; ++w) to[2 * r + w] = block[w];
    }
    for (; r < count; ++r) {
        to[2 * r] = from[r];
        to[2 * r + 1] = from[r];
    }
}

double NextZero(Polynomial poly, int jmax, double theta, double firstStep, double prec) {
    double step = firstStep;
    for (;;) {
        double p1 = 0.0;
        double p2 = 0.0;
        poly(jmax, theta, p2);
        do {
            p1 = p2;
            theta = theta + step;
            poly(jmax, theta, p2);
        } while (SignOf(p1) == SignOf(p2));
        // Subtle: the point kept is the first one past the zero, not the last one before it,
        // and the search for the next zero starts right there.
        if (step <= prec) return theta;
        theta = theta - step;
        step = step * 0.25;
    }
}

}  // namespace spectral_tables
