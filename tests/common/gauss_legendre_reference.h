// Exact Gauss-Legendre nodes and weights, the reference that the tests hold Gaussian latitudes,
// colatitudes and weights against: Newton's method on P_n in long double, from the usual
// asymptotic first guesses, until the correction is below 1e-19.
#pragma once

#include <cmath>
#include <vector>

namespace gauss_legendre_reference {

// Nodes x = cos(colatitude) in descending order (north to south) and their weights; entry i-1
// belongs to node i.
struct Quadrature {
    std::vector<long double> node;
    std::vector<long double> weight;
};

inline Quadrature GaussLegendre(int n) {
    const long double pi = 3.141592653589793238462643383279502884L;
    Quadrature q;
    for (int i = 1; i <= n; ++i) {
        long double x = std::cos(pi * (i - 0.25L) / (n + 0.5L));
        long double derivative = 1.0L;
        for (int iteration = 0; iteration < 100; ++iteration) {
            long double p0 = 1.0L;
            long double p1 = x;
            for (int k = 2; k <= n; ++k) {
                const long double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            derivative = n * (x * p1 - p0) / (x * x - 1.0L);
            const long double dx = p1 / derivative;
            x -= dx;
            if (std::fabs(dx) < 1e-19L) break;
        }
        q.node.push_back(x);
        q.weight.push_back(2.0L / ((1.0L - x * x) * derivative * derivative));
    }
    return q;
}

// Latitude in degrees of a node.
inline long double LatitudeDegrees(long double node) {
    const long double pi = 3.141592653589793238462643383279502884L;
    return std::asin(node) * 180.0L / pi;
}

}  // namespace gauss_legendre_reference
