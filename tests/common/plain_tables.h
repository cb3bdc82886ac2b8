// The Legendre quantities of the transform set-ups written as plain per-element loops, each value
// formed by the one grouping of operations the set-ups use: the reference that the blocked table
// builders must match bit for bit.  Positions come from the closed forms of spectral_positions.h,
// not from the index tables under test.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "spectral_positions.h"

namespace plain_tables {

// P_n(cos rad) by the three-term recurrence in its rearranged grouping
// (g + (g - P_(i-2))) - (g - P_(i-2))/i with g = x P_(i-1); P_0 = 1, P_1 = x.
inline double Polynomial(int n, double rad) {
    const double x = std::cos(rad);
    double y1 = 1.0;
    double y2 = x;
    double y3 = n <= 0 ? 1.0 : x;
    for (int i = 2; i <= n; ++i) {
        const double g = x * y2;
        y3 = (g + (g - y1)) - (g - y1) / i;
        y1 = y2;
        y2 = y3;
    }
    return y3;
}

inline int Sign(double value) { return value < 0.0 ? -1 : 1; }

// Colatitudes of the zeros of P_jmax between the north pole and the equator: steps of pi/(4 jmax)
// until the sign changes, then back one step and a quarter of it, until a change is met with a
// step of at most prec; each colatitude is the first point past its zero, and the next search
// starts there.
inline std::vector<double> ZeroColatitudes(int jmax, double prec) {
    std::vector<double> colrad;
    const double first = std::atan(1.0) / jmax;
    double theta = 0.0;
    for (int j = 1; j <= jmax / 2; ++j) {
        double step = first;
        for (;;) {
            double p2 = Polynomial(jmax, theta);
            double p1 = p2;
            do {
                p1 = p2;
                theta = theta + step;
                p2 = Polynomial(jmax, theta);
            } while (Sign(p1) == Sign(p2));
            if (step <= prec) break;
            theta = theta - step;
            step = step * 0.25;
        }
        colrad.push_back(theta);
    }
    return colrad;
}

// eps_n^m over the vector index set of truncation M, entry l-1 for vector diagonal position l.
inline std::vector<double> Epsilon(int M) {
    std::vector<double> eps(static_cast<std::size_t>((M + 1) * (M + 4) / 2));
    for (int m = 0; m <= M; ++m) {
        for (int n = m; n <= M + 1; ++n) {
            const double am = m;
            const double an = n;
            const std::size_t l = static_cast<std::size_t>(spectral_positions::VectorDiagonal(M, m, n) - 1);
            eps[l] = n == m ? 0.0 : std::sqrt((an * an - am * am) / ((4.0 * an) * an - 1.0));
        }
    }
    return eps;
}

// P_n^m over the vector index set at colatitude theta, entry l-1 for vector diagonal position l:
// P_m^m from the running product of sqrt(1 + 0.5/k) and the cosine of the latitude, P_(m+1)^m =
// (mu sqrt(2m+3)) P_m^m, then the recurrence in n, m by m.
inline std::vector<double> Associated(int M, double theta, const std::vector<double>& eps) {
    using spectral_positions::VectorDiagonal;
    std::vector<double> pln(eps.size());
    auto at = [&pln, M](int m, int n) -> double& {
        return pln[static_cast<std::size_t>(VectorDiagonal(M, m, n) - 1)];
    };
    auto e = [&eps, M](int m, int n) { return eps[static_cast<std::size_t>(VectorDiagonal(M, m, n) - 1)]; };
    const double mu = std::cos(theta);
    const double c = std::sin(theta);
    const double rthf = std::sqrt(0.5);
    double prod = 1.0;
    for (int m = 0; m <= M; ++m) {
        const int k = m + 1;
        at(m, m) = prod * rthf;
        prod = (c * prod) * std::sqrt(1.0 + 0.5 / k);
    }
    for (int m = 0; m <= M; ++m) {
        const int k = m + 1;
        at(m, m + 1) = (mu * std::sqrt(2.0 * k + 1.0)) * at(m, m);
    }
    for (int m = 0; m <= M; ++m) {
        for (int n = m + 2; n <= M + 1; ++n) {
            at(m, n) = (mu * at(m, n - 1) - e(m, n - 1) * at(m, n - 2)) / e(m, n);
        }
    }
    return pln;
}

}  // namespace plain_tables
