// Recomposition: divergence and vorticity coefficients to the coefficients of
// U = u cos(latitude) and V = v cos(latitude).
//
// With a the Earth radius, for every (m, n) of the vector index set
//   U(m,n) = -i m a/(n(n+1)) D(m,n) + a eps_(n+1)^m/(n+1) Z(m,n+1) - a eps_n^m/n Z(m,n-1)
//   V(m,n) = -i m a/(n(n+1)) Z(m,n) - a eps_(n+1)^m/(n+1) D(m,n+1) + a eps_n^m/n D(m,n-1)
// with the terms whose n lies outside m..M left out.  The work runs in diagonal order
// on the tables of the set-up; each output row keeps one fixed order of operations.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>

#include "transforms/InputParameters.h"
#include "transforms/Recomposition.h"

namespace Recomposition {

namespace {

std::size_t Size(int n) { return static_cast<std::size_t>(n); }

// One complex coefficient at a 1-based position of a column of (real, imaginary) pairs.
struct Column {
    double* data;
    double& re(int l) const { return data[2 * Size(l - 1)]; }
    double& im(int l) const { return data[2 * Size(l - 1) + 1]; }
};

}  // namespace

void DivgVortToUV(int kdim, std::span<double> qdivg, std::span<double> qvort, std::span<double> quvel,
                  std::span<double> qvvel) {
    if (kdim <= 0) return;
    assert(qdivg.size() >= Size(mnwv2) * Size(kdim) && qvort.size() >= Size(mnwv2) * Size(kdim));
    assert(quvel.size() >= Size(mnwv3) * Size(kdim) && qvvel.size() >= Size(mnwv3) * Size(kdim));
    const double a = InputParameters::emrad;

    std::fill_n(quvel.data(), Size(mnwv3) * Size(kdim), 0.0);
    std::fill_n(qvvel.data(), Size(mnwv3) * Size(kdim), 0.0);

    // Subtle: the m = 0 coefficients are real by definition; whatever imaginary part a
    // caller left there is cleared in the caller's arrays, not only in the result.
    for (int k = 1; k <= kdim; ++k) {
        Column d{qdivg.data() + Size(mnwv2) * Size(k - 1)};
        Column z{qvort.data() + Size(mnwv2) * Size(k - 1)};
        for (int l = 1; l <= mend1; ++l) {
            d.im(l) = 0.0;
            z.im(l) = 0.0;
        }
    }

    TransScalar(kdim, qdivg, InputParameters::icaserec);
    TransScalar(kdim, qvort, InputParameters::icaserec);

    // e0: a eps_n^m / n over the vector index set; e1: m a / (n (n+1)) over the triangle.
    std::vector<double> e0(Size(mnwv1));
    std::vector<double> e1(Size(mnwv0));
    auto e0at = [&e0](int l) { return e0[Size(l - 1)]; };
    auto e1at = [&e1](int l) { return e1[Size(l - 1)]; };
    e0[0] = 0.0;
    e1[0] = 0.0;
    for (int mm = 2; mm <= mend1; ++mm) {
        e0[Size(mm - 1)] = 0.0;
        e1[Size(mm - 1)] = a / mm;
    }
    int l = mend1;
    for (int nn = 2; nn <= mend2; ++nn) {
        for (int mm = 1; mm <= mend3 - nn; ++mm) {
            l = l + 1;
            e0[Size(l - 1)] = (a * eps(l)) / (nn + mm - 2);
        }
    }
    l = mend1;
    for (int nn = 2; nn <= mend1; ++nn) {
        for (int mm = 1; mm <= mend2 - nn; ++mm) {
            l = l + 1;
            const double an = nn + mm - 2;
            const double am = mm - 1;
            e1[Size(l - 1)] = (am * a) / (an + an * an);
        }
    }

    for (int k = 1; k <= kdim; ++k) {
        const Column d{qdivg.data() + Size(mnwv2) * Size(k - 1)};
        const Column z{qvort.data() + Size(mnwv2) * Size(k - 1)};
        const Column u{quvel.data() + Size(mnwv3) * Size(k - 1)};
        const Column v{qvvel.data() + Size(mnwv3) * Size(k - 1)};
        for (int mm = 1; mm <= mend1; ++mm) {
            const int nmax = mend3 - mm;

            // n = m: position mm in both diagonal orders.
            u.re(mm) = e1at(mm) * d.im(mm);
            u.im(mm) = 0.0 - e1at(mm) * d.re(mm);
            v.re(mm) = e1at(mm) * z.im(mm);
            v.im(mm) = 0.0 - e1at(mm) * z.re(mm);
            if (nmax >= 3) {
                const int p = mend1 + mm;
                u.re(mm) = e0at(p) * z.re(p) + u.re(mm);
                u.im(mm) = e0at(p) * z.im(p) + u.im(mm);
                v.re(mm) = v.re(mm) - e0at(p) * d.re(p);
                v.im(mm) = v.im(mm) - e0at(p) * d.im(p);
            }

            // n = m+1 .. M-1.
            for (int nn = 2; nn <= nmax - 2; ++nn) {
                const int l0 = la0(mm, nn);
                const int l0p = la0(mm, nn + 1);
                const int l0m = la0(mm, nn - 1);
                const int l1 = la1(mm, nn);
                const int l1p = la1(mm, nn + 1);
                const double bur = e0at(l1p) * z.re(l0p) - e0at(l1) * z.re(l0m);
                const double bui = e0at(l1p) * z.im(l0p) - e0at(l1) * z.im(l0m);
                const double bvr = e0at(l1) * d.re(l0m) - e0at(l1p) * d.re(l0p);
                const double bvi = e0at(l1) * d.im(l0m) - e0at(l1p) * d.im(l0p);
                u.re(l1) = e1at(l0) * d.im(l0) + bur;
                u.im(l1) = bui - e1at(l0) * d.re(l0);
                v.re(l1) = e1at(l0) * z.im(l0) + bvr;
                v.im(l1) = bvi - e1at(l0) * z.re(l0);
            }

            // n = M.
            if (nmax >= 3) {
                const int nn = nmax - 1;
                const int l0 = la0(mm, nn);
                const int l0m = la0(mm, nn - 1);
                const int l1 = la1(mm, nn);
                u.re(l1) = e1at(l0) * d.im(l0) - e0at(l1) * z.re(l0m);
                u.im(l1) = (0.0 - e0at(l1) * z.im(l0m)) - e1at(l0) * d.re(l0);
                v.re(l1) = e1at(l0) * z.im(l0) + e0at(l1) * d.re(l0m);
                v.im(l1) = e0at(l1) * d.im(l0m) - e1at(l0) * z.re(l0);
            }

            // n = M+1, reached only through D and Z at n = M.
            {
                const int nn = nmax;
                const int l0m = la0(mm, nn - 1);
                const int l1 = la1(mm, nn);
                u.re(l1) = 0.0 - e0at(l1) * z.re(l0m);
                u.im(l1) = 0.0 - e0at(l1) * z.im(l0m);
                v.re(l1) = e0at(l1) * d.re(l0m);
                v.im(l1) = e0at(l1) * d.im(l0m);
            }
        }
    }

    TransVector(kdim, quvel, InputParameters::icasedec);
    TransVector(kdim, qvvel, InputParameters::icasedec);
    TransScalar(kdim, qdivg, InputParameters::icasedec);
    TransScalar(kdim, qvort, InputParameters::icasedec);
}

}  // namespace Recomposition
