#include "transforms/Fourier.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "transforms/InputParameters.h"

namespace Fourier {

common::Array1<int> ifax;
common::Array1<double> trigs;
int ifp = 1;

int ifr = 0;
double radi = 0.0;
double sin60 = 0.0;
double sin36 = 0.0;
double sin72 = 0.0;
double cos36 = 0.0;
double cos72 = 0.0;

namespace {

using idx = std::ptrdiff_t;

// Factor table length (InputParameters::mfactorfourier once InitParameters has run).
constexpr int kFactorTableLength = 64;

// Rows processed together by FFT991 when the work array can hold two row-interleaved panels: 16 at
// most, and a remainder in panels of 8 and 4 (sizes the passes are compiled for) before any odd rest.
constexpr int kPanelRows = 16;

// Values FFTRIG(n, 2) writes: the twiddles of the half-length passes and the second table.
idx trigsLengthMode2(idx n) { return n + 2 * ((n / 2 + 1) / 2); }

// Values FFTRIG(n, mode) writes, counted from the table's start.
idx trigsLength(idx n, int mode) {
    const int imode = mode < 0 ? -mode : mode;
    idx nn = n;
    if (imode >= 2 && imode <= 5) nn = n / 2;
    idx length = 2 * nn;                                                 // first table
    if (imode != 1 && imode != 8) length = 2 * nn + 2 * ((nn + 1) / 2);  // second table
    if (imode >= 4 && imode != 8) {                                      // third table
        const idx last = (mode == 5) ? 3 * nn + n : 3 * nn + nn;
        length = std::max(length, last);
    }
    return std::max<idx>(length, 0);
}

void ensureTrigsRoom(idx length) {
    if (!trigs.allocated() || trigs.size() < length) trigs.resize(length);
}

void computeConstants() {
    radi = std::atan(1.0) / 45.0;
    sin60 = std::sin(60.0 * radi);
    sin36 = std::sin(36.0 * radi);
    sin72 = std::sin(72.0 * radi);
    cos36 = std::cos(36.0 * radi);
    cos72 = std::cos(72.0 * radi);
    ifr = 1;
}

// ---------------------------------------------------------------------------------------------
// Butterflies.  Element e of vector v: a[e*inc1 + v*inc3] (real), b[...] (imaginary); output at
// c/d[e*inc2 + v*inc4].  The kernels below do one butterfly position for all vectors; their
// pointers are restrict-qualified parameters so that the loop over the vectors vectorises.
// Rows > 0 fixes nseq = Rows at compile time; UnitIn and UnitOut fix inc3 = 1 and inc4 = 1, so that
// panels (rows interleaved value by value) are read and written as contiguous vectors.  Tw = false
// is the first group, which takes no twiddle.
// ---------------------------------------------------------------------------------------------

#define QV_INLINE inline __attribute__((always_inline))
// The hot loops are also compiled for AVX-512 and AVX2 and chosen at load time.  Without
// contraction into fused multiply-adds every operation rounds as on SSE2, so results stay bit for
// bit the same.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QV_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define QV_CLONES
#endif

struct PassArgs {
    const double* a;
    const double* b;
    double* c;
    double* d;
    idx inc1, inc2, inc3, inc4, nseq, n, la;
};

// (cr, ci) = w * y with the twiddle w = wc + i ws.
QV_INLINE void Twiddle(double wc, double ws, double yr, double yi, double& cr, double& ci) {
    cr = wc * yr - ws * yi;
    ci = ws * yr + wc * yi;
}

// One output of a butterfly: turned by its twiddle, or as it is in the first group (Tw = false).
template <bool Tw>
QV_INLINE void Put(double wc, double ws, double yr, double yi, double& cr, double& ci) {
    if (Tw) {
        Twiddle(wc, ws, yr, yi, cr, ci);
    } else {
        cr = yr;
        ci = yi;
    }
}

template <int Rows, bool Tw>
QV_INLINE void kernel2(idx nseq, idx i3, idx i4, const double* __restrict a0, const double* __restrict a1,
                       const double* __restrict b0, const double* __restrict b1, double* __restrict c0,
                       double* __restrict c1, double* __restrict d0, double* __restrict d1, const double* w) {
    const idx count = Rows > 0 ? Rows : nseq;
    const double wc1 = w[0], ws1 = w[1];
    for (idx v = 0; v < count; ++v) {
        const idx iv = v * i3, ov = v * i4;
        c0[ov] = a0[iv] + a1[iv];
        d0[ov] = b0[iv] + b1[iv];
        const double yr = a0[iv] - a1[iv];
        const double yi = b0[iv] - b1[iv];
        Put<Tw>(wc1, ws1, yr, yi, c1[ov], d1[ov]);
    }
}

// y1 = x0 - (x1+x2)/2 + i sin60 (x1-x2), y2 the same with -i.
template <int Rows, bool Tw>
QV_INLINE void kernel3(idx nseq, idx i3, idx i4, const double* __restrict a0, const double* __restrict a1,
                       const double* __restrict a2, const double* __restrict b0, const double* __restrict b1,
                       const double* __restrict b2, double* __restrict c0, double* __restrict c1,
                       double* __restrict c2, double* __restrict d0, double* __restrict d1, double* __restrict d2,
                       const double* w) {
    const idx count = Rows > 0 ? Rows : nseq;
    const double s60 = sin60;
    const double wc1 = w[0], ws1 = w[1], wc2 = w[2], ws2 = w[3];
    for (idx v = 0; v < count; ++v) {
        const idx iv = v * i3, ov = v * i4;
        const double sr = a1[iv] + a2[iv], si = b1[iv] + b2[iv];
        c0[ov] = a0[iv] + sr;
        d0[ov] = b0[iv] + si;
        const double hr = a0[iv] - 0.5 * sr, hi = b0[iv] - 0.5 * si;
        const double dr = s60 * (a1[iv] - a2[iv]), di = s60 * (b1[iv] - b2[iv]);
        const double y1r = hr - di, y1i = hi + dr;
        const double y2r = hr + di, y2i = hi - dr;
        Put<Tw>(wc1, ws1, y1r, y1i, c1[ov], d1[ov]);
        Put<Tw>(wc2, ws2, y2r, y2i, c2[ov], d2[ov]);
    }
}

// With the + sign: y1 = (x0-x2) + i(x1-x3), y3 = (x0-x2) - i(x1-x3).
template <int Rows, bool Tw>
QV_INLINE void kernel4(idx nseq, idx i3, idx i4, const double* __restrict a0, const double* __restrict a1,
                       const double* __restrict a2, const double* __restrict a3, const double* __restrict b0,
                       const double* __restrict b1, const double* __restrict b2, const double* __restrict b3,
                       double* __restrict c0, double* __restrict c1, double* __restrict c2, double* __restrict c3,
                       double* __restrict d0, double* __restrict d1, double* __restrict d2, double* __restrict d3,
                       const double* w) {
    const idx count = Rows > 0 ? Rows : nseq;
    const double wc1 = w[0], ws1 = w[1], wc2 = w[2], ws2 = w[3], wc3 = w[4], ws3 = w[5];
    for (idx v = 0; v < count; ++v) {
        const idx iv = v * i3, ov = v * i4;
        const double t0r = a0[iv] + a2[iv], t0i = b0[iv] + b2[iv];
        const double t1r = a0[iv] - a2[iv], t1i = b0[iv] - b2[iv];
        const double t2r = a1[iv] + a3[iv], t2i = b1[iv] + b3[iv];
        const double t3r = a1[iv] - a3[iv], t3i = b1[iv] - b3[iv];
        c0[ov] = t0r + t2r;
        d0[ov] = t0i + t2i;
        const double y2r = t0r - t2r, y2i = t0i - t2i;
        const double y1r = t1r - t3i, y1i = t1i + t3r;
        const double y3r = t1r + t3i, y3i = t1i - t3r;
        Put<Tw>(wc1, ws1, y1r, y1i, c1[ov], d1[ov]);
        Put<Tw>(wc2, ws2, y2r, y2i, c2[ov], d2[ov]);
        Put<Tw>(wc3, ws3, y3r, y3i, c3[ov], d3[ov]);
    }
}

// Pairs (x1, x4) and (x2, x3): their sums meet the cosines of 72 and 144 degrees, their differences
// the sines; y4 and y3 are y1 and y2 with the sine part's sign turned.
template <int Rows, bool Tw>
QV_INLINE void kernel5(idx nseq, idx i3, idx i4, const double* __restrict a0, const double* __restrict a1,
                       const double* __restrict a2, const double* __restrict a3, const double* __restrict a4,
                       const double* __restrict b0, const double* __restrict b1, const double* __restrict b2,
                       const double* __restrict b3, const double* __restrict b4, double* __restrict c0,
                       double* __restrict c1, double* __restrict c2, double* __restrict c3, double* __restrict c4,
                       double* __restrict d0, double* __restrict d1, double* __restrict d2, double* __restrict d3,
                       double* __restrict d4, const double* w) {
    const idx count = Rows > 0 ? Rows : nseq;
    const double k36 = cos36, k72 = cos72, q36 = sin36, q72 = sin72;
    const double wc1 = w[0], ws1 = w[1], wc2 = w[2], ws2 = w[3];
    const double wc3 = w[4], ws3 = w[5], wc4 = w[6], ws4 = w[7];
    for (idx v = 0; v < count; ++v) {
        const idx iv = v * i3, ov = v * i4;
        const double s1r = a1[iv] + a4[iv], s1i = b1[iv] + b4[iv];
        const double d1r = a1[iv] - a4[iv], d1i = b1[iv] - b4[iv];
        const double s2r = a2[iv] + a3[iv], s2i = b2[iv] + b3[iv];
        const double d2r = a2[iv] - a3[iv], d2i = b2[iv] - b3[iv];
        c0[ov] = a0[iv] + s1r + s2r;
        d0[ov] = b0[iv] + s1i + s2i;
        const double e1r = a0[iv] + k72 * s1r - k36 * s2r;
        const double e1i = b0[iv] + k72 * s1i - k36 * s2i;
        const double e2r = a0[iv] - k36 * s1r + k72 * s2r;
        const double e2i = b0[iv] - k36 * s1i + k72 * s2i;
        const double f1r = q72 * d1r + q36 * d2r;
        const double f1i = q72 * d1i + q36 * d2i;
        const double f2r = q36 * d1r - q72 * d2r;
        const double f2i = q36 * d1i - q72 * d2i;
        const double y1r = e1r - f1i, y1i = e1i + f1r;
        const double y4r = e1r + f1i, y4i = e1i - f1r;
        const double y2r = e2r - f2i, y2i = e2i + f2r;
        const double y3r = e2r + f2i, y3i = e2i - f2r;
        Put<Tw>(wc1, ws1, y1r, y1i, c1[ov], d1[ov]);
        Put<Tw>(wc2, ws2, y2r, y2i, c2[ov], d2[ov]);
        Put<Tw>(wc3, ws3, y3r, y3i, c3[ov], d3[ov]);
        Put<Tw>(wc4, ws4, y4r, y4i, c4[ov], d4[ov]);
    }
}

// The butterfly of factor F at one position, inputs in/im and outputs out/om by element.
template <int F, int Rows, bool Tw>
QV_INLINE void butterfly(idx nseq, idx i3, idx i4, const double* const* in, const double* const* im,
                         double* const* out, double* const* om, const double* w) {
    if constexpr (F == 2) {
        kernel2<Rows, Tw>(nseq, i3, i4, in[0], in[1], im[0], im[1], out[0], out[1], om[0], om[1], w);
    } else if constexpr (F == 3) {
        kernel3<Rows, Tw>(nseq, i3, i4, in[0], in[1], in[2], im[0], im[1], im[2], out[0], out[1], out[2], om[0],
                          om[1], om[2], w);
    } else if constexpr (F == 4) {
        kernel4<Rows, Tw>(nseq, i3, i4, in[0], in[1], in[2], in[3], im[0], im[1], im[2], im[3], out[0], out[1],
                          out[2], out[3], om[0], om[1], om[2], om[3], w);
    } else {
        kernel5<Rows, Tw>(nseq, i3, i4, in[0], in[1], in[2], in[3], in[4], im[0], im[1], im[2], im[3], im[4],
                          out[0], out[1], out[2], out[3], out[4], om[0], om[1], om[2], om[3], om[4], w);
    }
}

// One pass of factor F: for every group g and position p, input elements t + r*m, outputs
// p + la*(q + F*g), twiddles w_q = exp(2 pi i q g la / n) from the first table.
template <int F, int Rows, bool UnitIn, bool UnitOut>
QV_CLONES void passOfFactor(const PassArgs& x) {
    const idx m = x.n / F;
    const idx groups = m / x.la;
    const idx i3 = UnitIn ? 1 : x.inc3;
    const idx i4 = UnitOut ? 1 : x.inc4;
    const double* tr = trigs.data();
    double w[2 * (F - 1)] = {};
    for (idx g = 0; g < groups; ++g) {
        const idx step = 2 * g * x.la;
        for (int q = 1; q < F; ++q) {
            w[2 * (q - 1)] = tr[q * step];
            w[2 * (q - 1) + 1] = tr[q * step + 1];
        }
        for (idx p = 0; p < x.la; ++p) {
            const idx t = g * x.la + p;
            const idx o = p + x.la * (F * g);
            const double* in[F];
            const double* im[F];
            double* out[F];
            double* om[F];
            for (int r = 0; r < F; ++r) {
                in[r] = x.a + (t + r * m) * x.inc1;
                im[r] = x.b + (t + r * m) * x.inc1;
                out[r] = x.c + (o + r * x.la) * x.inc2;
                om[r] = x.d + (o + r * x.la) * x.inc2;
            }
            if (g == 0) {
                butterfly<F, Rows, false>(x.nseq, i3, i4, in, im, out, om, w);
            } else {
                butterfly<F, Rows, true>(x.nseq, i3, i4, in, im, out, om, w);
            }
        }
    }
}

template <int Rows, bool UnitIn, bool UnitOut>
void runPass(const PassArgs& x, int ifac) {
    switch (ifac) {
        case 2: passOfFactor<2, Rows, UnitIn, UnitOut>(x); break;
        case 3: passOfFactor<3, Rows, UnitIn, UnitOut>(x); break;
        case 4: passOfFactor<4, Rows, UnitIn, UnitOut>(x); break;
        case 5: passOfFactor<5, Rows, UnitIn, UnitOut>(x); break;
        default: break;  // no butterfly for this factor: nothing is written
    }
}

template <bool UnitIn, bool UnitOut>
void runPassRows(const PassArgs& x, int ifac) {
    if (x.nseq == kPanelRows) {
        runPass<kPanelRows, UnitIn, UnitOut>(x, ifac);
    } else if (x.nseq == kPanelRows / 2) {
        runPass<kPanelRows / 2, UnitIn, UnitOut>(x, ifac);
    } else if (x.nseq == kPanelRows / 4) {
        runPass<kPanelRows / 4, UnitIn, UnitOut>(x, ifac);
    } else {
        runPass<0, UnitIn, UnitOut>(x, ifac);
    }
}

void dispatchPass(const PassArgs& x, int ifac) {
    const bool unitIn = x.inc3 == 1, unitOut = x.inc4 == 1;
    if (unitIn && unitOut) {
        runPassRows<true, true>(x, ifac);
    } else if (unitIn) {
        runPassRows<true, false>(x, ifac);
    } else if (unitOut) {
        runPassRows<false, true>(x, ifac);
    } else {
        runPass<0, false, false>(x, ifac);
    }
}

// ---------------------------------------------------------------------------------------------
// Row views.  Value e (0 .. n+1) of row v lies at p[e*elem + v*row].  The caller's rows have
// elem = inc, row = jump; a work row of the documented layout elem = 1, row = n+1; a panel of rows
// interleaved value by value elem = rows in the panel, row = 1.
// ---------------------------------------------------------------------------------------------

struct View {
    double* p;
    idx elem;
    idx row;
};

void pass(const View& from, const View& to, idx nseq, idx nh, int ifac, int la) {
    const PassArgs x{from.p, from.p + from.elem, to.p, to.p + to.elem, 2 * from.elem, 2 * to.elem,
                     from.row, to.row, nseq, nh, la};
    dispatchPass(x, ifac);
}

// Rows handled together by the pre- and post-processing: their arithmetic runs on small local
// arrays (contiguous, so it vectorises, divisions included) and only the moves to and from the
// caller's rows go value by value.  A whole panel is one chunk, with the row counts of the panels
// (16, 8, 4) fixed at compile time.
constexpr int kChunkRows = kPanelRows;

template <int Fixed, bool UnitIn>
QV_INLINE void postPair(idx count, idx wr, const double* __restrict pr, const double* __restrict pi,
                        const double* __restrict qr, const double* __restrict qi, double c, double s, double r2n,
                        double* __restrict ak, double* __restrict aq, double* __restrict bk,
                        double* __restrict bq) {
    const idx stride = UnitIn ? 1 : wr;
    const idx rows = Fixed > 0 ? Fixed : count;
    for (idx v = 0; v < rows; ++v) {
        const idx iv = v * stride;
        const double sumr = pr[iv] + qr[iv];
        const double sumi = pi[iv] + qi[iv];
        const double difr = pr[iv] - qr[iv];
        const double difi = qi[iv] - pi[iv];
        ak[v] = (sumr + c * sumi + s * difr) / r2n;
        aq[v] = (sumr - c * sumi - s * difr) / r2n;
        bk[v] = (c * difr - s * sumi + difi) / r2n;
        bq[v] = (c * difr - s * sumi - difi) / r2n;
    }
}

// Post-processing of analysis: work rows w (z_k as (re, im) at values 2k, 2k+1) to coefficients.
template <bool UnitIn>
QV_CLONES void postAnalysisRows(const View& w, const View& out, idx n, idx nseq) {
    const idx nh = n / 2;
    const double rn = static_cast<double>(n);
    const double r2n = static_cast<double>(2 * n);
    const double* tr = trigs.data();
    const idx we = w.elem, wr = UnitIn ? 1 : w.row, oe = out.elem, orow = out.row;
    double ak[kChunkRows], aq[kChunkRows], bk[kChunkRows], bq[kChunkRows];
    for (idx first = 0; first < nseq; first += kChunkRows) {
        const idx count = std::min<idx>(kChunkRows, nseq - first);
        const double* wp = w.p + first * wr;
        double* op = out.p + first * orow;
        for (idx v = 0; v < count; ++v) {
            const double zr = wp[v * wr], zi = wp[we + v * wr];
            op[v * orow] = (zr + zi) / rn;
            op[oe + v * orow] = 0.0;
            op[2 * nh * oe + v * orow] = (zr - zi) / rn;
            op[(2 * nh + 1) * oe + v * orow] = 0.0;
        }
        for (idx k = 1; k <= (nh - 1) / 2; ++k) {
            const double c = tr[n + 2 * k], s = tr[n + 2 * k + 1];
            const idx pk = 2 * k, qk = 2 * (nh - k);
            if (count == kChunkRows) {
                postPair<kChunkRows, UnitIn>(count, wr, wp + pk * we, wp + (pk + 1) * we, wp + qk * we,
                                             wp + (qk + 1) * we, c, s, r2n, ak, aq, bk, bq);
            } else if (count == kChunkRows / 2) {
                postPair<kChunkRows / 2, UnitIn>(count, wr, wp + pk * we, wp + (pk + 1) * we, wp + qk * we,
                                                 wp + (qk + 1) * we, c, s, r2n, ak, aq, bk, bq);
            } else if (count == kChunkRows / 4) {
                postPair<kChunkRows / 4, UnitIn>(count, wr, wp + pk * we, wp + (pk + 1) * we, wp + qk * we,
                                                 wp + (qk + 1) * we, c, s, r2n, ak, aq, bk, bq);
            } else {
                postPair<0, UnitIn>(count, wr, wp + pk * we, wp + (pk + 1) * we, wp + qk * we, wp + (qk + 1) * we,
                                    c, s, r2n, ak, aq, bk, bq);
            }
            for (idx v = 0; v < count; ++v) {
                double* row = op + v * orow;
                row[pk * oe] = ak[v];
                row[(pk + 1) * oe] = bk[v];
                row[qk * oe] = aq[v];
                row[(qk + 1) * oe] = bq[v];
            }
        }
        if (nh % 2 == 0) {
            const idx k = nh / 2;
            for (idx v = 0; v < count; ++v) {
                op[2 * k * oe + v * orow] = wp[2 * k * we + v * wr] / rn;
                op[(2 * k + 1) * oe + v * orow] = -wp[(2 * k + 1) * we + v * wr] / rn;
            }
        }
    }
}

void postAnalysis(const View& w, const View& out, idx n, idx nseq) {
    if (w.row == 1) {
        postAnalysisRows<true>(w, out, n, nseq);
    } else {
        postAnalysisRows<false>(w, out, n, nseq);
    }
}

template <int Fixed, bool UnitOut>
QV_INLINE void prePair(idx count, idx ir, idx wr, const double* __restrict ak, const double* __restrict bk,
                       const double* __restrict aq, const double* __restrict bq, double c, double s,
                       double* __restrict wkr, double* __restrict wki, double* __restrict wqr,
                       double* __restrict wqi) {
    const idx stride = UnitOut ? 1 : wr;
    const idx rows = Fixed > 0 ? Fixed : count;
    for (idx v = 0; v < rows; ++v) {
        const idx ov = v * stride, iv = v * ir;
        const double sa = ak[iv] + aq[iv];
        const double da = ak[iv] - aq[iv];
        const double sb = bk[iv] + bq[iv];
        const double db = bk[iv] - bq[iv];
        const double t1 = s * da + c * sb;
        const double t2 = c * da - s * sb;
        wkr[ov] = sa - t1;
        wqr[ov] = sa + t1;
        wki[ov] = t2 + db;
        wqi[ov] = t2 - db;
    }
}

// Pre-processing of synthesis: coefficients of the rows of in to work rows w.
template <bool UnitOut>
QV_CLONES void preSynthesisRows(const View& in, const View& w, idx n, idx nseq) {
    const idx nh = n / 2;
    const double* tr = trigs.data();
    const idx ie = in.elem, ir = in.row, we = w.elem, wr = UnitOut ? 1 : w.row;
    for (idx first = 0; first < nseq; first += kChunkRows) {
        const idx count = std::min<idx>(kChunkRows, nseq - first);
        const double* ip = in.p + first * ir;
        double* wp = w.p + first * wr;
        for (idx v = 0; v < count; ++v) {
            const double a0 = ip[v * ir], an = ip[2 * nh * ie + v * ir];
            wp[v * wr] = a0 + an;
            wp[we + v * wr] = a0 - an;
        }
        for (idx k = 1; k <= (nh - 1) / 2; ++k) {
            const double c = tr[n + 2 * k], s = tr[n + 2 * k + 1];
            const idx pk = 2 * k, qk = 2 * (nh - k);
            const double* ak = ip + pk * ie;
            const double* bk = ip + (pk + 1) * ie;
            const double* aq = ip + qk * ie;
            const double* bq = ip + (qk + 1) * ie;
            if (count == kChunkRows) {
                prePair<kChunkRows, UnitOut>(count, ir, wr, ak, bk, aq, bq, c, s, wp + pk * we, wp + (pk + 1) * we,
                                             wp + qk * we, wp + (qk + 1) * we);
            } else if (count == kChunkRows / 2) {
                prePair<kChunkRows / 2, UnitOut>(count, ir, wr, ak, bk, aq, bq, c, s, wp + pk * we,
                                                 wp + (pk + 1) * we, wp + qk * we, wp + (qk + 1) * we);
            } else if (count == kChunkRows / 4) {
                prePair<kChunkRows / 4, UnitOut>(count, ir, wr, ak, bk, aq, bq, c, s, wp + pk * we,
                                                 wp + (pk + 1) * we, wp + qk * we, wp + (qk + 1) * we);
            } else {
                prePair<0, UnitOut>(count, ir, wr, ak, bk, aq, bq, c, s, wp + pk * we, wp + (pk + 1) * we,
                                    wp + qk * we, wp + (qk + 1) * we);
            }
        }
        if (nh % 2 == 0) {
            const idx k = nh / 2;
            for (idx v = 0; v < count; ++v) {
                wp[2 * k * we + v * wr] = 2.0 * ip[2 * k * ie + v * ir];
                wp[(2 * k + 1) * we + v * wr] = -2.0 * ip[(2 * k + 1) * ie + v * ir];
            }
        }
    }
}

void preSynthesis(const View& in, const View& w, idx n, idx nseq) {
    if (w.row == 1) {
        preSynthesisRows<true>(in, w, n, nseq);
    } else {
        preSynthesisRows<false>(in, w, n, nseq);
    }
}

// Copies the first count values of every row.
QV_CLONES void copyRows(const View& from, const View& to, idx count, idx nseq) {
    if (from.row == 1 || to.row == 1) {
        // A panel on one side: fill or empty it line by line, the rows read or written as parallel
        // sequential streams.
        for (idx e = 0; e < count; ++e) {
            const double* __restrict s = from.p + e * from.elem;
            double* __restrict d = to.p + e * to.elem;
            for (idx v = 0; v < nseq; ++v) d[v * to.row] = s[v * from.row];
        }
    } else {
        for (idx v = 0; v < nseq; ++v) {
            const double* __restrict s = from.p + v * from.row;
            double* __restrict d = to.p + v * to.row;
            for (idx e = 0; e < count; ++e) d[e * to.elem] = s[e * from.elem];
        }
    }
}

// True when ifax and trigs describe a transform of length n that the passes can carry out.
bool tablesFit(idx n) {
    if (n < 2 || n % 2 != 0) return false;
    if (!ifax.allocated() || !trigs.allocated() || ifax.size() < 1) return false;
    const int nfax = ifax(1);
    if (nfax < 0 || nfax + 1 > ifax.size()) return false;
    idx product = 1;
    for (int k = 1; k <= nfax; ++k) {
        const int f = ifax(k + 1);
        if (f < 2 || f > 5) return false;
        product *= f;
    }
    return product == n / 2 && trigs.size() >= trigsLengthMode2(n);
}

void clearSpareSlots(const View& rows, idx n, idx nseq) {
    for (idx v = 0; v < nseq; ++v) {
        rows.p[n * rows.elem + v * rows.row] = 0.0;
        rows.p[(n + 1) * rows.elem + v * rows.row] = 0.0;
    }
}

// The documented sequence for rows and one work row each: the passes alternate between work and
// the rows themselves.
void transformAlternating(const View& rows, const View& work, idx n, idx nseq, int isign) {
    const idx nh = n / 2;
    const int nfax = ifax(1);
    const bool odd = nfax - 2 * (nfax / 2) == 1;
    View from = work;
    View to = rows;
    if (isign == 1) {
        preSynthesis(rows, work, n, nseq);
    } else if (odd) {
        from = rows;  // an odd number of passes ends in work when it starts from the rows
        to = work;
    } else {
        copyRows(rows, work, n, nseq);
    }
    int la = 1;
    for (int k = 1; k <= nfax; ++k) {
        const int ifac = ifax(k + 1);
        pass(from, to, nseq, nh, ifac, la);
        la *= ifac;
        std::swap(from, to);
    }
    if (isign == 1) {
        if (from.p != rows.p) copyRows(from, rows, n, nseq);
        clearSpareSlots(rows, n, nseq);
    } else {
        postAnalysis(from, rows, n, nseq);
    }
}

// The same passes between two panels: analysis reads the rows in its first pass, synthesis writes
// them in its last, and everything between runs on contiguous panels.
void transformPanels(const View& rows, const View& panel1, const View& panel2, idx n, idx nseq, int isign) {
    const idx nh = n / 2;
    const int nfax = ifax(1);
    View from = rows;
    if (isign == 1) {
        preSynthesis(rows, panel1, n, nseq);
        from = panel1;
    } else if (nfax == 0) {
        copyRows(rows, panel1, n, nseq);
        from = panel1;
    }
    int la = 1;
    for (int k = 1; k <= nfax; ++k) {
        const int ifac = ifax(k + 1);
        View to = from.p == panel1.p ? panel2 : panel1;
        if (isign == 1 && k == nfax) to = rows;
        pass(from, to, nseq, nh, ifac, la);
        la *= ifac;
        from = to;
    }
    if (isign == 1) {
        if (from.p != rows.p) copyRows(from, rows, n, nseq);
        clearSpareSlots(rows, n, nseq);
    } else {
        postAnalysis(from, rows, n, nseq);
    }
}

}  // namespace

void SetMemFFT() {
    const idx n = InputParameters::imax;
    ifax.resize(std::max<int>(InputParameters::mfactorfourier, kFactorTableLength));
    // Subtle: for n/2 odd the second table has one pair more than mtrigsfourier = 3n/2 leaves room for.
    trigs.resize(std::max<idx>(InputParameters::mtrigsfourier, trigsLengthMode2(n)));
}

void ClsMemFFT() {
    ifax.release();
    trigs.release();
}

void InitFFT() {
    const idx n = InputParameters::imax;
    // A set-up after ClsMemFFT, or for a longer row than the first, gets tables of the right size.
    if (ifp == 1 || !ifax.allocated() || !trigs.allocated() || trigs.size() < trigsLengthMode2(n)) {
        SetMemFFT();
    }
    ifp = 0;
    FAX(InputParameters::imax, 2);
    FFTRIG(InputParameters::imax, 2);
}

void FAX(int n, int mode) {
    if (!ifax.allocated() || ifax.size() < kFactorTableLength) ifax.resize(kFactorTableLength);
    const int imode = mode < 0 ? -mode : mode;
    int nn = n;
    if (imode != 1 && imode != 8) {
        if (n % 2 != 0) {
            ifax(1) = -99;
            return;
        }
        nn = n / 2;
    }
    int k = 1;
    // Subtle: a length whose factorisation starts at 1 (n = 2 in mode 2) has no factor at all; the
    // trial division below would never end on it.
    if (nn > 1) {
        while (nn % 4 == 0) {
            ifax(++k) = 4;
            nn /= 4;
            if (nn == 1) break;
        }
        if (nn != 1 && nn % 2 == 0) {
            ifax(++k) = 2;
            nn /= 2;
        }
        while (nn != 1 && nn % 3 == 0) {
            ifax(++k) = 3;
            nn /= 3;
        }
        int l = 5;
        int step = 2;
        while (nn != 1) {
            if (nn % l == 0) {
                ifax(++k) = l;
                nn /= l;
            } else {
                l += step;
                step = 6 - step;
            }
        }
    }
    const int count = k - 1;
    ifax(1) = count;
    if (count > 1) {
        for (int ii = 2; ii <= count; ++ii) {
            for (int i = 2; i <= count + 2 - ii; ++i) {
                if (ifax(i + 1) < ifax(i)) std::swap(ifax(i), ifax(i + 1));
            }
        }
    }
}

void FFTRIG(int n, int mode) {
    ensureTrigsRoom(trigsLength(n, mode));
    const double pi = 2.0 * std::asin(1.0);
    const int imode = mode < 0 ? -mode : mode;
    int nn = n;
    if (imode >= 2 && imode <= 5) nn = n / 2;
    if (nn <= 0) return;
    double* tr = trigs.data();

    const double del1 = (pi + pi) / nn;
    for (int t = 0; t < nn; ++t) {
        const double angle = t * del1;
        tr[2 * t] = std::cos(angle);
        tr[2 * t + 1] = std::sin(angle);
    }
    if (imode == 1 || imode == 8) return;

    const double del2 = pi / nn;
    const int half = (nn + 1) / 2;
    for (int t = 0; t < half; ++t) {
        const double angle = t * del2;
        tr[2 * nn + 2 * t] = std::cos(angle);
        tr[2 * nn + 2 * t + 1] = std::sin(angle);
    }
    if (imode <= 3) return;

    // Third table, trigs(3 nn + i) in the table's own counting.
    double* third = tr + 3 * static_cast<idx>(nn) - 1;
    if (mode == 5) {
        const double del3 = pi / (4 * nn);
        for (int i = 2; i <= n; ++i) third[i] = std::sin((i - 1) * del3);
    } else {
        const double del3 = pi / (2 * nn);
        for (int i = 2; i <= nn; ++i) third[i] = 2.0 * std::sin((i - 1) * del3);
    }
}

void VPASSM(const double* a, const double* b, double* c, double* d, int inc1, int inc2, int inc3, int inc4,
            int nseq, int n, int ifac, int la) {
    if (ifr == 0) computeConstants();
    if (nseq <= 0 || la <= 0 || ifac <= 0) return;
    dispatchPass(PassArgs{a, b, c, d, inc1, inc2, inc3, inc4, nseq, n, la}, ifac);
}

void FFT99A(const double* a, double* work, int inc, int jump, int n, int nseq) {
    if (nseq <= 0) return;
    preSynthesis(View{const_cast<double*>(a), inc, jump}, View{work, 1, static_cast<idx>(n) + 1}, n, nseq);
}

void FFT99B(const double* work, double* a, int inc, int jump, int n, int nseq) {
    if (nseq <= 0) return;
    postAnalysis(View{const_cast<double*>(work), 1, static_cast<idx>(n) + 1}, View{a, inc, jump}, n, nseq);
}

void FFT991(double* a, double* work, int inc, int jump, int n, int nseq, int isign) {
    if (nseq <= 0 || !tablesFit(n)) return;
    if (ifr == 0) computeConstants();
    const int direction = isign == 1 ? 1 : -1;
    const idx nx = static_cast<idx>(n) + 1;
    const View rows{a, inc, jump};
    if (nseq == 1) {
        // No room for two panels: the passes alternate between the work row and the row itself.
        transformAlternating(rows, View{work, 1, nx}, n, 1, direction);
        return;
    }
    // Two panels of up to kPanelRows rows, their values interleaved so that the loops over the rows
    // read and write contiguous memory.  They fit in the nseq*(n+1) values of work.
    const idx largest = std::min<idx>(kPanelRows, (nseq * nx) / (2 * static_cast<idx>(n)));
    for (idx first = 0; first < nseq;) {
        const idx left = nseq - first;
        idx rowsHere = std::min(largest, left);
        for (idx size = kPanelRows; size >= kPanelRows / 4; size /= 2) {
            if (size <= largest && size <= left) {
                rowsHere = size;
                break;
            }
        }
        const View part{a + first * static_cast<idx>(jump), inc, jump};
        const View w1{work, rowsHere, 1};
        const View w2{work + rowsHere * n, rowsHere, 1};
        transformPanels(part, w1, w2, n, rowsHere, direction);
        first += rowsHere;
    }
}

}  // namespace Fourier
