// Positions (from 1) of the coefficient (m, n) of truncation M in the two orders of the two index
// sets, from closed forms: the reference the index tables and reorderings are tested against.
// Scalar triangle 0 <= m <= n <= M, vector index set m <= n <= M+1; wavenumber-major order runs
// m = 0..M with n ascending within, diagonal order runs the groups n-m = 0, 1, ... with m ascending
// within.
#pragma once

namespace spectral_positions {

inline int ScalarMajor(int M, int m, int n) { return m * (M + 1) - m * (m - 1) / 2 + (n - m) + 1; }
inline int VectorMajor(int M, int m, int n) { return m * (M + 2) - m * (m - 1) / 2 + (n - m) + 1; }
inline int ScalarDiagonal(int M, int m, int n) {
    const int d = n - m;
    return d * (M + 1) - d * (d - 1) / 2 + m + 1;
}
inline int VectorDiagonal(int M, int m, int n) {
    const int d = n - m;
    return d == 0 ? m + 1 : (M + 1) + (d - 1) * (M + 2) - d * (d - 1) / 2 + m + 1;
}

}  // namespace spectral_positions
