/*
 * Tests the Fourier routines through their global tables. FAX fills the factor table fr::ifax and
 * FFTRIG fills the trigonometric table fr::trigs; both are read with 1-based indices. InitFFT
 * builds both tables from the grid parameters, and ClsMemFFT releases them. FFT991, FFT99A, FFT99B
 * and VPASSM all read those tables, so every transform test first rebuilds the tables for its row
 * length. FFT991 is checked against defining sums in long double, and bit for bit against a plain
 * reimplementation of its steps.
 */
#include "transforms/Fourier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "transforms/InputParameters.h"

namespace {

namespace fr = Fourier;

// Pi in long double, so the reference sums carry more precision than the double results they are
// compared with.
const long double kPi = 3.141592653589793238462643383279502884L;

// Returns the factor count read from ifax(1), followed by the factors in ifax(2) to ifax(count+1).
// When the table is marked -99 the loop does not run, so the result is {-99}.
std::vector<int> FactorTable() {
    std::vector<int> table;
    const int count = fr::ifax(1);
    table.push_back(count);
    for (int k = 1; k <= count; ++k) table.push_back(fr::ifax(k + 1));
    return table;
}

// Builds the tables of the transforms for row length n the way InitFFT does.
void Tables(int n) {
    // Mode 2 factorises n/2 and builds half-length tables. This is the form FFT991 reads, for
    // example 96 = 2*3*4*4 for n = 192.
    fr::FAX(n, 2);
    fr::FFTRIG(n, 2);
}

// ------------------------------------------------------------------------------------------
// FAX
// ------------------------------------------------------------------------------------------

struct FaxCase {
    int n;
    int mode;
    std::vector<int> table;  // count, then the factors
};

// Mode 2 factorises n/2 into 4s, at most one 2, then 3s, 5s and trial-division factors above 5,
// and returns them in ascending order. An odd n under mode 2 gives -99. Modes 1 and -8 factorise n
// itself.
TEST(FAX, FactorTables) {
    const FaxCase cases[] = {
        {64, 2, {3, 2, 4, 4}},        // 32 = 4*4*2, sorted
        {192, 2, {4, 2, 3, 4, 4}},    // 96 = 4*4*2*3
        {90, 2, {3, 3, 3, 5}},        // 45
        {4, 2, {1, 2}},
        {8, 2, {1, 4}},
        {12, 2, {2, 2, 3}},
        {20, 2, {2, 2, 5}},
        {384, 2, {4, 3, 4, 4, 4}},    // 192 = 4*4*4*3
        {1536, 2, {5, 3, 4, 4, 4, 4}},
        {900, 2, {5, 2, 3, 3, 5, 5}}, // 450 = 2*3*3*5*5: one 2, then 3s, then 5s
        {3, 3, {-99}},
        {12, 1, {2, 3, 4}},           // mode 1 factorises n itself
        {24, -8, {3, 2, 3, 4}},       // |mode| 8 too: 4, 2, 3 sorted
        {14, 2, {1, 7}},              // factors above 5 come from trial division
        {2 * 7 * 11 * 13, 3, {3, 7, 11, 13}},
        {2 * 25 * 49, 2, {4, 5, 5, 7, 7}},
        {2, 2, {0}},                  // a half length of 1 has no factor
    };
    // Each FAX call overwrites the global table, so FactorTable reads back the case just set.
    for (const FaxCase& c : cases) {
        fr::FAX(c.n, c.mode);
        EXPECT_EQ(FactorTable(), c.table) << "n " << c.n << " mode " << c.mode;
    }
}

// The 64 run leaves {3, 2, 4, 4}. The odd 63 then replaces only the count with -99, and ifax(2..4)
// keep 2, 4, 4 from the earlier call.
TEST(FAX, OddLengthMarksAndKeepsTheRest) {
    fr::FAX(64, 2);
    fr::FAX(63, 2);
    EXPECT_EQ(fr::ifax(1), -99);
    EXPECT_EQ(fr::ifax(2), 2);
    EXPECT_EQ(fr::ifax(3), 4);
    EXPECT_EQ(fr::ifax(4), 4);
    // In mode 1 an odd n is factorised whole.
    fr::FAX(45, 1);
    // 45 = 3*3*5, so the count is 3.
    EXPECT_EQ(FactorTable(), (std::vector<int>{3, 3, 3, 5}));
}

// ------------------------------------------------------------------------------------------
// FFTRIG
// ------------------------------------------------------------------------------------------

struct TrigExpectation {
    int nn;         // length of the first table
    bool second;    // second table written
    int thirdKind;  // 0 none, 1 2 sin((i-1) pi/(2 nn)) for i = 2..nn, 2 sin((i-1) pi/(4 nn)) for i = 2..n
};

// Maps a mode to its expected table layout. Only mode 5 itself gets the third kind 2, because the
// test is on the signed mode. So -5 has imode 5 but gives kind 1. Modes 6, 7 and 9, and negatives
// such as -6, fall to the last line.
TrigExpectation Expected(int n, int mode) {
    const int imode = std::abs(mode);
    if (imode == 0) return {n, true, 0};
    if (imode == 1 || imode == 8) return {n, false, 0};
    if (imode == 2 || imode == 3) return {n / 2, true, 0};
    if (imode == 4 || imode == 5) return {n / 2, true, mode == 5 ? 2 : 1};
    return {n, true, 1};
}

TEST(FFTRIG, EveryModeWritesItsTablesAndNothingElse) {
    const double sentinel = 7.25;
    for (int n : {12, 20, 90}) {
        for (int mode : {0, 1, 2, 3, 4, 5, -5, 6, 7, 8, 9, -2, -6}) {
            // Make room for the largest table, then mark every value.
            fr::FFTRIG(n, 6);
            // The mode 5 layout goes up to position 3*nn+n, which is 2.5n. The mode 6 layout goes
            // up to 4n. Calling both first means trigs is large enough for every mode checked
            // afterwards.
            fr::FFTRIG(n, 5);
            // Every value starts as the sentinel, so any position a mode writes without being
            // expected to shows up in the final loop.
            fr::trigs.fill(sentinel);
            fr::FFTRIG(n, mode);
            const TrigExpectation e = Expected(n, mode);
            const long double nn = e.nn;
            // Indexed from 1 like trigs, so entry 0 is unused.
            std::vector<bool> written(static_cast<std::size_t>(fr::trigs.size()) + 1, false);
            auto check = [&](int position, long double value) {
                ASSERT_LE(position, fr::trigs.size()) << "n " << n << " mode " << mode;
                // The tolerance is 1.6e-15 absolute, about eight double roundings for values of
                // magnitude up to 2.
                EXPECT_NEAR(fr::trigs(position), static_cast<double>(value), 2e-16 * 8)
                    << "n " << n << " mode " << mode << " position " << position;
                written[static_cast<std::size_t>(position)] = true;
            };
            // The first table holds nn pairs of cos and sin of 2 pi t/nn at positions 2t+1 and
            // 2t+2, filling positions 1 to 2nn.
            for (int t = 0; t < e.nn; ++t) {
                check(2 * t + 1, std::cos(2 * kPi * t / nn));
                check(2 * t + 2, std::sin(2 * kPi * t / nn));
            }
            // The second table starts at 2nn+1 and holds (nn+1)/2 pairs at half the angle. For nn
            // = 45 that is 23 pairs, ending at 136 = 3nn+1. For even nn it ends at 3nn.
            if (e.second) {
                for (int t = 0; t < (e.nn + 1) / 2; ++t) {
                    check(2 * e.nn + 2 * t + 1, std::cos(kPi * t / nn));
                    check(2 * e.nn + 2 * t + 2, std::sin(kPi * t / nn));
                }
            }
            // The third table starts at 3nn+2. For even nn, position 3nn+1 is therefore left out
            // and must keep the sentinel.
            if (e.thirdKind == 1) {
                for (int i = 2; i <= e.nn; ++i) check(3 * e.nn + i, 2 * std::sin((i - 1) * kPi / (2 * nn)));
            } else if (e.thirdKind == 2) {
                // Kind 2 runs i up to n, which is 2nn, not nn, so it reaches 3nn+n.
                for (int i = 2; i <= n; ++i) check(3 * e.nn + i, std::sin((i - 1) * kPi / (4 * nn)));
            }
            // Any position no expectation covered must still hold the sentinel.
            for (int position = 1; position <= fr::trigs.size(); ++position) {
                if (!written[static_cast<std::size_t>(position)]) {
                    EXPECT_EQ(fr::trigs(position), sentinel) << "n " << n << " mode " << mode << " position "
                                                             << position << " written";
                }
            }
        }
    }
}

TEST(FFTRIG, OddHalfLengthNeedsOneValueMoreThanThreeHalves) {
    // Releasing first means trigs is sized by this call alone.
    fr::ClsMemFFT();
    fr::FFTRIG(90, 2);
    // For n = 90 in mode 2, nn = 45. The first table needs 90 values and the odd half length gives
    // 23 pairs, or 46 values, in the second: 90 + 46 = 136, one more than 1.5 times 90.
    ASSERT_GE(fr::trigs.size(), 136);
    // The last pair of the second table belongs to wavenumber 22 of 90.
    EXPECT_NEAR(fr::trigs(90 + 2 * 22 + 1), std::cos(2 * kPi * 22 / 90), 1e-15);
    EXPECT_NEAR(fr::trigs(90 + 2 * 22 + 2), std::sin(2 * kPi * 22 / 90), 1e-15);
}

// ------------------------------------------------------------------------------------------
// Set-up
// ------------------------------------------------------------------------------------------

TEST(InitFFT, BuildsTheTablesOfTheGridAndRebuildsThemIdentically) {
    InputParameters::InitParameters(62);  // 192 longitudes
    fr::InitFFT();
    EXPECT_EQ(fr::ifp, 0);
    // Half of 192 is 96 = 2*3*4*4.
    EXPECT_EQ(FactorTable(), (std::vector<int>{4, 2, 3, 4, 4}));
    ASSERT_GE(fr::trigs.size(), InputParameters::mtrigsfourier);
    const std::vector<double> first(fr::trigs.begin(), fr::trigs.end());
    fr::InitFFT();
    const std::vector<double> second(fr::trigs.begin(), fr::trigs.end());
    // Compares the rebuilt table bit for bit, not within a tolerance.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
    EXPECT_EQ(first.size(), second.size());
}

TEST(InitFFT, SetsUpAgainAfterReleaseAndForALongerRow) {
    InputParameters::InitParameters(21);  // 64
    fr::InitFFT();
    fr::ClsMemFFT();
    // After release neither table is allocated.
    EXPECT_FALSE(fr::ifax.allocated());
    EXPECT_FALSE(fr::trigs.allocated());
    fr::ClsMemFFT();  // releasing twice is harmless
    InputParameters::InitParameters(126);  // 384
    fr::InitFFT();
    // The half length 192 is 3*4*4*4.
    EXPECT_EQ(FactorTable(), (std::vector<int>{4, 3, 4, 4, 4}));
    // 576 = 2*192 for the first table plus 2*96 for the second.
    ASSERT_GE(fr::trigs.size(), 576);
    // The last sine of the second table, t = 95, has angle pi*95/192, which is 2 pi*95/384. It
    // only matches if the tables were rebuilt for 384.
    EXPECT_NEAR(fr::trigs(384 + 2 * 95 + 2), std::sin(2 * kPi * 95 / 384), 1e-15);
}

// ------------------------------------------------------------------------------------------
// FFT991 against a direct transform
// ------------------------------------------------------------------------------------------

// nseq rows of n values and two spare slots in a buffer whose every other value is a sentinel.
struct Rows {
    // Row r's slot s is at r*jump + s*inc, with slots 0 to n+1.
    int n, nseq, inc, jump;
    std::vector<double> buffer;

    static constexpr double kSentinel = -123456.5;

    Rows(int n_, int nseq_, int inc_, int jump_) : n(n_), nseq(nseq_), inc(inc_), jump(jump_) {
        // The last row starts at (nseq-1)*jump, and its slot n+1 is (n+1)*inc further on, plus one
        // for the size. For n = 12, nseq = 3, inc = 1 and jump = 14 this is 28 + 13 + 1 = 42. With
        // no rows the size is 1.
        const std::size_t size = nseq == 0 ? 1 : static_cast<std::size_t>((nseq - 1) * jump + (n + 1) * inc + 1);
        buffer.assign(size, kSentinel);
    }
    double& at(int row, int slot) { return buffer[static_cast<std::size_t>(row * jump + slot * inc)]; }
    // A position is a slot if, for some row, its offset from the row start is a non-negative
    // multiple of inc whose index is at most n+1.
    bool isSlot(std::size_t position) const {
        for (int row = 0; row < nseq; ++row) {
            const long offset = static_cast<long>(position) - static_cast<long>(row) * jump;
            if (offset >= 0 && offset % inc == 0 && offset / inc <= n + 1) return true;
        }
        return false;
    }
    // Every position outside the rows' slots still holds the sentinel.
    void expectGapsUntouched() const {
        // ASSERT stops at the first changed gap, so one fault does not flood the output.
        for (std::size_t p = 0; p < buffer.size(); ++p) {
            if (!isSlot(p)) {
                ASSERT_EQ(buffer[p], kSentinel) << "gap at " << p << " changed";
            }
        }
    }
};

// Gives each row a work row of n+1 values, the row stride PlainFFT991 uses for work, plus one
// value.
std::vector<double> Work(int n, int nseq) {
    return std::vector<double>(static_cast<std::size_t>(nseq) * static_cast<std::size_t>(n + 1) + 1, 0.0);
}

// a_k and b_k of one row by the defining sums, in long double.
void DirectAnalysis(const std::vector<double>& x, std::vector<long double>& a, std::vector<long double>& b) {
    // Computes a_k = (1/n) sum x_j cos(2 pi jk/n) and b_k = -(1/n) sum x_j sin(2 pi jk/n) for k =
    // 0 to n/2.
    const int n = static_cast<int>(x.size());
    a.assign(static_cast<std::size_t>(n / 2 + 1), 0.0L);
    b.assign(static_cast<std::size_t>(n / 2 + 1), 0.0L);
    for (int k = 0; k <= n / 2; ++k) {
        long double sc = 0.0L, ss = 0.0L;
        for (int j = 0; j < n; ++j) {
            // Reducing jk modulo n keeps the angle in [0, 2 pi) before the long double cos and sin
            // are taken.
            const long double angle = 2 * kPi * ((static_cast<long>(j) * k) % n) / n;
            sc += x[static_cast<std::size_t>(j)] * std::cos(angle);
            ss += x[static_cast<std::size_t>(j)] * std::sin(angle);
        }
        a[static_cast<std::size_t>(k)] = sc / n;
        b[static_cast<std::size_t>(k)] = -ss / n;
    }
    // The sines vanish at k = 0 and k = n/2, so these b are set to an exact zero, which FFT991 is
    // expected to store.
    b[0] = 0.0L;
    b[static_cast<std::size_t>(n / 2)] = 0.0L;
}

// x_j by the defining sum from a_k, b_k.
std::vector<long double> DirectSynthesis(const std::vector<double>& a, const std::vector<double>& b) {
    // a holds n/2+1 values, so n = 2*(size-1). For a size of 46, n = 90.
    const int n = 2 * (static_cast<int>(a.size()) - 1);
    std::vector<long double> x(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        // Computes x_j = a_0 + a_(n/2)(-1)^j + 2 sum over 0 < k < n/2 of (a_k cos - b_k sin). This
        // inverts DirectAnalysis without further scaling, and it never reads b_0 or b_(n/2).
        long double sum = a[0] + a[static_cast<std::size_t>(n / 2)] * ((j % 2 == 0) ? 1 : -1);
        for (int k = 1; k < n / 2; ++k) {
            const long double angle = 2 * kPi * ((static_cast<long>(j) * k) % n) / n;
            sum += 2 * (a[static_cast<std::size_t>(k)] * std::cos(angle) - b[static_cast<std::size_t>(k)] * std::sin(angle));
        }
        x[static_cast<std::size_t>(j)] = sum;
    }
    return x;
}

struct Layout {
    int nseq, inc, jump_extra;  // jump = (n+2)*inc + jump_extra
};

class FFT991Direct : public ::testing::TestWithParam<int> {};

TEST_P(FFT991Direct, AnalysisAndSynthesisMatchTheDefiningSums) {
    const int n = GetParam();
    Tables(n);
    // The seed depends on n, so each length gets its own reproducible data.
    std::mt19937_64 rng(1000 + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // Covers one to 28 rows, element strides of 1, 2 and 3, and gaps between rows from 0 to 7
    // values.
    const Layout layouts[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, 5}, {5, 3, 7}, {9, 2, 1}, {17, 1, 3}, {28, 1, 0}};
    for (const Layout& layout : layouts) {
        // (n+2)*inc is the span of one row's slots, so rows never overlap. jump_extra adds gaps
        // that expectGapsUntouched checks. For n = 12 and {5, 3, 7}, jump = 42 + 7 = 49.
        const int jump = (n + 2) * layout.inc + layout.jump_extra;
        Rows rows(n, layout.nseq, layout.inc, jump);
        std::vector<std::vector<double>> grid(static_cast<std::size_t>(layout.nseq));
        for (int r = 0; r < layout.nseq; ++r) {
            for (int j = 0; j < n; ++j) grid[static_cast<std::size_t>(r)].push_back(uniform(rng));
            for (int j = 0; j < n; ++j) rows.at(r, j) = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
            // The spare slots are not read by the analysis.
            rows.at(r, n) = 1e30;
            // Values this large would spoil the coefficients if analysis read the spare slots.
            rows.at(r, n + 1) = -3e29;
        }
        std::vector<double> work = Work(n, layout.nseq);
        // isign -1 is analysis. It leaves a_k in slot 2k and b_k in slot 2k+1 for k = 0 to n/2,
        // which fills slots 0 to n+1.
        fr::FFT991(rows.buffer.data(), work.data(), layout.inc, jump, n, layout.nseq, -1);
        rows.expectGapsUntouched();
        for (int r = 0; r < layout.nseq; ++r) {
            std::vector<long double> a, b;
            DirectAnalysis(grid[static_cast<std::size_t>(r)], a, b);
            for (int k = 0; k <= n / 2; ++k) {
                EXPECT_NEAR(rows.at(r, 2 * k), static_cast<double>(a[static_cast<std::size_t>(k)]), 2e-15)
                    << "n " << n << " nseq " << layout.nseq << " row " << r << " a_" << k;
                EXPECT_NEAR(rows.at(r, 2 * k + 1), static_cast<double>(b[static_cast<std::size_t>(k)]), 2e-15)
                    << "n " << n << " nseq " << layout.nseq << " row " << r << " b_" << k;
            }
            // b_0 and b_(n/2) must be exact zeros, not just small.
            EXPECT_EQ(rows.at(r, 1), 0.0);
            EXPECT_EQ(rows.at(r, n + 1), 0.0);
        }

        // Synthesis of random coefficients, with b_0 and b_(n/2) holding values that must be ignored.
        std::vector<std::vector<double>> ca(static_cast<std::size_t>(layout.nseq)), cb(ca.size());
        // cb records 0 for k = 0 and n/2 while the buffer gets 5e20. The synthesis only matches
        // DirectSynthesis if FFT991 ignores those two slots.
        for (int r = 0; r < layout.nseq; ++r) {
            for (int k = 0; k <= n / 2; ++k) {
                ca[static_cast<std::size_t>(r)].push_back(uniform(rng));
                cb[static_cast<std::size_t>(r)].push_back((k == 0 || k == n / 2) ? 0.0 : uniform(rng));
                rows.at(r, 2 * k) = ca[static_cast<std::size_t>(r)].back();
                rows.at(r, 2 * k + 1) = (k == 0 || k == n / 2) ? 5e20 : cb[static_cast<std::size_t>(r)].back();
            }
        }
        // isign +1 is synthesis, which writes x_j back into slots 0 to n-1.
        fr::FFT991(rows.buffer.data(), work.data(), layout.inc, jump, n, layout.nseq, +1);
        rows.expectGapsUntouched();
        for (int r = 0; r < layout.nseq; ++r) {
            const std::vector<long double> x = DirectSynthesis(ca[static_cast<std::size_t>(r)], cb[static_cast<std::size_t>(r)]);
            for (int j = 0; j < n; ++j) {
                // The tolerance grows with n, for example 3.84e-12 for n = 384, because the
                // synthesis sum has n/2 terms of size up to 2.
                EXPECT_NEAR(rows.at(r, j), static_cast<double>(x[static_cast<std::size_t>(j)]), 1e-14 * n)
                    << "n " << n << " nseq " << layout.nseq << " row " << r << " x_" << j;
            }
            // Synthesis zeroes the two spare slots.
            EXPECT_EQ(rows.at(r, n), 0.0);
            EXPECT_EQ(rows.at(r, n + 1), 0.0);
        }
    }
}

// Lengths with no factor (2), powers of 2, and half lengths with 3s and 5s.
INSTANTIATE_TEST_SUITE_P(Lengths, FFT991Direct, ::testing::Values(2, 4, 8, 12, 20, 90, 384));

struct KnownRow {
    const char* name;
    // A capture-free lambda converts to this function pointer.
    double (*value)(int j, int n);
    // -1 stands for n/2, which is resolved once n is known.
    int k;        // the one wavenumber that is not 0
    double a, b;  // its coefficients
};

TEST(FFT991, ConstantCosineAndSineRows) {
    // Under the analysis convention cos(2 pi j/n) gives a_1 = 0.5, because the n samples of cos
    // squared sum to n/2. The sine gives b_1 = -0.5 because of the minus sign on b. The
    // alternating row puts 1 in a_(n/2).
    const KnownRow known[] = {
        {"constant", [](int, int) { return 2.5; }, 0, 2.5, 0.0},
        {"cosine", [](int j, int n) { return std::cos(2 * std::numbers::pi * j / n); }, 1, 0.5, 0.0},
        {"sine", [](int j, int n) { return std::sin(2 * std::numbers::pi * j / n); }, 1, 0.0, -0.5},
        {"cosine 3", [](int j, int n) { return std::cos(2 * std::numbers::pi * 3 * j / n); }, 3, 0.5, 0.0},
        {"alternating", [](int j, int) { return j % 2 == 0 ? 1.0 : -1.0; }, -1, 1.0, 0.0},  // k = n/2
    };
    // n starts at 8 so that wavenumber 3 is below n/2.
    for (int n : {8, 12, 20, 90, 384}) {
        Tables(n);
        for (const KnownRow& row : known) {
            const int nseq = 3;
            Rows rows(n, nseq, 1, n + 2);
            for (int r = 0; r < nseq; ++r) {
                // Row r is scaled by r+1, so each row must come out with its own multiple.
                for (int j = 0; j < n; ++j) rows.at(r, j) = (r + 1) * row.value(j, n);
                rows.at(r, n) = rows.at(r, n + 1) = 0.0;
            }
            std::vector<double> work = Work(n, nseq);
            fr::FFT991(rows.buffer.data(), work.data(), 1, n + 2, n, nseq, -1);
            const int k = row.k < 0 ? n / 2 : row.k;
            for (int r = 0; r < nseq; ++r) {
                // Every slot other than 2k and 2k+1, including the two b slots that are always
                // zero, must be zero within 1e-14.
                for (int slot = 0; slot < n + 2; ++slot) {
                    double expected = 0.0;
                    if (slot == 2 * k) expected = (r + 1) * row.a;
                    if (slot == 2 * k + 1) expected = (r + 1) * row.b;
                    EXPECT_NEAR(rows.at(r, slot), expected, 1e-14) << row.name << " n " << n << " slot " << slot;
                }
            }
        }
    }
}

TEST(FFT991, RoundTripsRestoreTheRows) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> uniform(-10.0, 10.0);
    for (int n : {4, 8, 12, 20, 90, 384, 1536}) {
        Tables(n);
        for (int nseq : {1, 4, 28, 64}) {
            // With inc 2 and 3 extra values per row there are gaps both inside and between rows.
            const int inc = 2, jump = (n + 2) * inc + 3;
            Rows rows(n, nseq, inc, jump);
            std::vector<double> original;
            for (int r = 0; r < nseq; ++r) {
                for (int j = 0; j < n; ++j) original.push_back(rows.at(r, j) = uniform(rng));
                // Spare slots get 99 and must come back as 0 after the synthesis.
                rows.at(r, n) = rows.at(r, n + 1) = 99.0;
            }
            std::vector<double> work = Work(n, nseq);
            fr::FFT991(rows.buffer.data(), work.data(), inc, jump, n, nseq, -1);
            fr::FFT991(rows.buffer.data(), work.data(), inc, jump, n, nseq, +1);
            rows.expectGapsUntouched();
            for (int r = 0; r < nseq; ++r) {
                for (int j = 0; j < n; ++j) {
                    EXPECT_NEAR(rows.at(r, j), original[static_cast<std::size_t>(r * n + j)], 2e-13)
                        << "n " << n << " nseq " << nseq;
                }
                EXPECT_EQ(rows.at(r, n), 0.0);
                EXPECT_EQ(rows.at(r, n + 1), 0.0);
            }
        }
    }
}

// Rows are transformed alone when there is one and in groups when there are many; every row must
// come out bit for bit the same whichever way it went.
TEST(FFT991, EachRowIsIndependentOfTheOthersBitForBit) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int n : {12, 90, 384}) {
        Tables(n);
        // 21 rows go in groups of 8, 8, 4 and 1; 40 rows in groups of 16, 16 and 8.
        for (const auto& [isign, nseq] : {std::pair{-1, 21}, std::pair{+1, 21}, std::pair{-1, 40}, std::pair{+1, 40}}) {
            // jump = n+5 leaves 3 values between rows that must stay as they are.
            const int jump = n + 5;
            std::vector<double> many(static_cast<std::size_t>(nseq * jump), 0.0);
            for (double& v : many) v = uniform(rng);
            // An identical copy that is transformed one row at a time.
            std::vector<double> single = many;
            std::vector<double> work = Work(n, nseq);
            fr::FFT991(many.data(), work.data(), 1, jump, n, nseq, isign);
            for (int r = 0; r < nseq; ++r) {
                // Each row is passed as its own buffer with nseq 1, and the same work buffer is
                // reused for every row.
                fr::FFT991(single.data() + r * jump, work.data(), 1, jump, n, 1, isign);
            }
            // The comparison covers the whole buffer, so the gaps between rows must also agree.
            EXPECT_EQ(std::memcmp(many.data(), single.data(), many.size() * sizeof(double)), 0)
                << "n " << n << " isign " << isign << " nseq " << nseq;
        }
    }
}

// Rows interleaved value by value (jump 1, inc = number of rows) give the same numbers bit for bit
// as rows stored one after the other.
TEST(FFT991, InterleavedRowsGiveTheSameNumbers) {
    std::mt19937_64 rng(6);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int n : {20, 90}) {
        Tables(n);
        for (int nseq : {1, 5, 19}) {
            for (int isign : {-1, +1}) {
                const int jump = n + 2;
                std::vector<double> apart(static_cast<std::size_t>(nseq * jump));
                for (double& v : apart) v = uniform(rng);
                std::vector<double> together(apart.size());
                for (int r = 0; r < nseq; ++r) {
                    for (int e = 0; e < n + 2; ++e) {
                        // Value e of row r goes to e*nseq + r, which is where inc = nseq and jump
                        // = 1 place it.
                        together[static_cast<std::size_t>(e * nseq + r)] = apart[static_cast<std::size_t>(r * jump + e)];
                    }
                }
                std::vector<double> work = Work(n, nseq);
                fr::FFT991(apart.data(), work.data(), 1, jump, n, nseq, isign);
                fr::FFT991(together.data(), work.data(), nseq, 1, n, nseq, isign);
                for (int r = 0; r < nseq; ++r) {
                    for (int e = 0; e < n + 2; ++e) {
                        // Every value must match exactly, not just within a tolerance.
                        ASSERT_EQ(together[static_cast<std::size_t>(e * nseq + r)],
                                  apart[static_cast<std::size_t>(r * jump + e)])
                            << "n " << n << " nseq " << nseq << " isign " << isign << " row " << r << " value " << e;
                    }
                }
            }
        }
    }
}

// FFT991 as the plain sequence of its steps: the pre-processing of synthesis, or the copy of the
// grid values into the work rows when the number of passes is even; one VPASSM pass per factor
// alternating between work (element stride 2, row stride n+1) and the rows (element stride 2 inc,
// row stride jump); then the post-processing of analysis, or the copy back and the two zero slots.
// The pre- and post-processing are written out with the grouping of their formulas.  FFT991 moves
// rows through interleaved panels and must still give these values bit for bit.
void PlainFFT99A(const double* a, double* work, int inc, int jump, int n, int nseq) {
    // The loop pairs coefficient k with nh-k into one work row of nh complex values. Its cosines
    // and sines come from trigs(n+2k+1) and trigs(n+2k+2): with nn = n/2 the second table starts
    // at n+1, so these are cos and sin of pi k/nh.
    const int nh = n / 2;
    for (int l = 0; l < nseq; ++l) {
        const double* row = a + static_cast<std::ptrdiff_t>(l) * jump;
        double* w = work + static_cast<std::ptrdiff_t>(l) * (n + 1);
        auto coef = [&](int slot) { return row[static_cast<std::ptrdiff_t>(slot) * inc]; };
        // Slot n holds a_(n/2), so w[0] and w[1] are a_0 plus and minus a_(n/2).
        w[0] = coef(0) + coef(n);
        w[1] = coef(0) - coef(n);
        // k runs to (nh-1)/2 so each pair is formed once. For n = 12 this gives pairs (1,5) and
        // (2,4), and the middle 3 is handled below. For n = 90 it gives pairs 1 to 22 with 44 to
        // 23, and there is no middle.
        for (int k = 1; k <= (nh - 1) / 2; ++k) {
            const double c = fr::trigs(n + 2 * k + 1), s = fr::trigs(n + 2 * k + 2);
            const double A = coef(2 * k), B = coef(2 * k + 1), A2 = coef(2 * (nh - k)), B2 = coef(2 * (nh - k) + 1);
            w[2 * k] = (A + A2) - (s * (A - A2) + c * (B + B2));
            w[2 * (nh - k)] = (A + A2) + (s * (A - A2) + c * (B + B2));
            w[2 * k + 1] = (c * (A - A2) - s * (B + B2)) + (B - B2);
            w[2 * (nh - k) + 1] = (c * (A - A2) - s * (B + B2)) - (B - B2);
        }
        if (nh % 2 == 0) {
            // When nh is even, index n/4 pairs with itself and is doubled with its b negated.
            w[2 * (n / 4)] = 2.0 * coef(2 * (n / 4));
            w[2 * (n / 4) + 1] = -2.0 * coef(2 * (n / 4) + 1);
        }
    }
}

// The post-processing of analysis. It undoes the pairing of PlainFFT99A and scales by 1/n, or by
// 1/(2n) where two work values are summed.
void PlainFFT99B(const double* work, double* a, int inc, int jump, int n, int nseq) {
    const int nh = n / 2;
    for (int l = 0; l < nseq; ++l) {
        const double* w = work + static_cast<std::ptrdiff_t>(l) * (n + 1);
        double* row = a + static_cast<std::ptrdiff_t>(l) * jump;
        auto coef = [&](int slot) -> double& { return row[static_cast<std::ptrdiff_t>(slot) * inc]; };
        // a_0 and a_(n/2) are the sum and difference of the first work pair.
        coef(0) = (w[0] + w[1]) / n;
        coef(n) = (w[0] - w[1]) / n;
        // b_0 and b_(n/2) are set to exact zeros.
        coef(1) = 0.0;
        coef(n + 1) = 0.0;
        for (int k = 1; k <= (nh - 1) / 2; ++k) {
            const double c = fr::trigs(n + 2 * k + 1), s = fr::trigs(n + 2 * k + 2);
            const double pr = w[2 * k], pi = w[2 * k + 1], qr = w[2 * (nh - k)], qi = w[2 * (nh - k) + 1];
            coef(2 * k) = (pr + qr + c * (pi + qi) + s * (pr - qr)) / (2 * n);
            coef(2 * (nh - k)) = (pr + qr - c * (pi + qi) - s * (pr - qr)) / (2 * n);
            coef(2 * k + 1) = (c * (pr - qr) - s * (pi + qi) + (qi - pi)) / (2 * n);
            coef(2 * (nh - k) + 1) = (c * (pr - qr) - s * (pi + qi) - (qi - pi)) / (2 * n);
        }
        // The middle index n/4 when nh is even, read directly from work.
        if (nh % 2 == 0) {
            coef(2 * (n / 4)) = w[2 * (n / 4)] / n;
            coef(2 * (n / 4) + 1) = -w[2 * (n / 4) + 1] / n;
        }
    }
}

// nx = n+1 is the work row stride, matching Work.
void PlainFFT991(double* a, double* work, int inc, int jump, int n, int nseq, int isign) {
    const int nfax = fr::ifax(1), nh = n / 2, nx = n + 1;
    // Copies the n grid values of each row between the strided rows of a and the packed rows of
    // work.
    auto copy = [&](bool intoWork) {
        for (int l = 0; l < nseq; ++l) {
            for (int j = 0; j < n; ++j) {
                double& w = work[static_cast<std::ptrdiff_t>(l) * nx + j];
                double& x = a[static_cast<std::ptrdiff_t>(l) * jump + static_cast<std::ptrdiff_t>(j) * inc];
                if (intoWork) {
                    w = x;
                } else {
                    x = w;
                }
            }
        }
    };
    // inWork tracks which buffer holds the current data, since each pass moves it to the other
    // one.
    bool inWork = true;
    // Analysis must end in work, where PlainFFT99B reads. With an odd number of passes it starts
    // in a; otherwise the data is copied into work first. For nfax = 3 (n = 64) the path is a to
    // work to a to work.
    if (isign == 1) {
        PlainFFT99A(a, work, inc, jump, n, nseq);
    } else if (nfax % 2 == 1) {
        inWork = false;
    } else {
        copy(true);
    }
    int la = 1;
    for (int k = 1; k <= nfax; ++k) {
        const int ifac = fr::ifax(k + 1);
        if (inWork) {
            // Real parts sit at even offsets and imaginary parts one value later. The element
            // strides are 2 in work and 2*inc in a; the row strides are nx and jump.
            fr::VPASSM(work, work + 1, a, a + inc, 2, 2 * inc, nx, jump, nseq, nh, ifac, la);
        } else {
            fr::VPASSM(a, a + inc, work, work + 1, 2 * inc, 2, jump, nx, nseq, nh, ifac, la);
        }
        // la is the product of the factors already applied.
        la *= ifac;
        inWork = !inWork;
    }
    if (isign != 1) {
        PlainFFT99B(work, a, inc, jump, n, nseq);
        return;
    }
    // Synthesis starts in work, so after an even number of passes the result is still there and
    // must be copied back. With n = 2 there are no passes, and it is copied back directly.
    if (inWork) copy(false);
    // The spare slots n and n+1 of each row end as zeros.
    for (int l = 0; l < nseq; ++l) {
        a[static_cast<std::ptrdiff_t>(l) * jump + static_cast<std::ptrdiff_t>(n) * inc] = 0.0;
        a[static_cast<std::ptrdiff_t>(l) * jump + static_cast<std::ptrdiff_t>(n + 1) * inc] = 0.0;
    }
}

TEST(FFT991, EveryValueAsThePlainSequenceFormsIt) {
    std::mt19937_64 rng(10);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // Half lengths with an even and an odd number of passes, and none (n = 2); row counts that go
    // alone, in panels of 16, 8 and 4 and in odd remainders; rows apart, strided and interleaved.
    for (int n : {2, 4, 8, 12, 20, 64, 90, 192, 384, 900}) {
        // The cases include n = 2 with no passes, n = 64 with an odd count and n = 900 with five
        // factors.
        Tables(n);
        struct Case {
            int nseq, inc, jump;
        };
        // The last case interleaves 7 rows with inc 7 and jump 1.
        for (const Case c : {Case{1, 1, n + 2}, Case{3, 1, n + 2}, Case{21, 2, 2 * n + 7}, Case{40, 1, n + 3},
                             Case{7, 7, 1}}) {
            // isign 0 is compared with the plain analysis, so FFT991 must treat any isign other
            // than 1 as analysis.
            for (int isign : {-1, +1, 0}) {
                // Gap values are random too, so the memcmp also checks that FFT991 and the plain
                // version leave them alike.
                const std::size_t size = static_cast<std::size_t>((c.nseq - 1) * c.jump + (n + 1) * c.inc + 1);
                std::vector<double> rows(size);
                for (double& v : rows) v = uniform(rng);
                std::vector<double> plain = rows;
                std::vector<double> work = Work(n, c.nseq), plainWork = Work(n, c.nseq);
                fr::FFT991(rows.data(), work.data(), c.inc, c.jump, n, c.nseq, isign);
                PlainFFT991(plain.data(), plainWork.data(), c.inc, c.jump, n, c.nseq, isign == 1 ? 1 : -1);
                EXPECT_EQ(std::memcmp(rows.data(), plain.data(), size * sizeof(double)), 0)
                    << "n " << n << " nseq " << c.nseq << " inc " << c.inc << " isign " << isign;
            }
        }
    }
}

TEST(FFT991, NoRowsTouchesNothing) {
    Tables(12);
    std::vector<double> a(20, 3.0), work(20, 4.0);
    // With nseq 0 neither the rows nor work may change.
    fr::FFT991(a.data(), work.data(), 1, 14, 12, 0, -1);
    fr::FFT991(a.data(), work.data(), 1, 14, 12, 0, +1);
    for (double v : a) EXPECT_EQ(v, 3.0);
    for (double v : work) EXPECT_EQ(v, 4.0);
}

TEST(FFT991, LengthsTheTablesCannotDoAreLeftAlone) {
    std::vector<double> a(40, 3.0), work(60, 4.0);
    // Half length 7 factors only into 7, which has no butterfly, so nothing is written.
    Tables(14);  // half length 7: no butterfly
    fr::FFT991(a.data(), work.data(), 1, 16, 14, 2, -1);
    Tables(12);  // tables of another length
    // The tables were built for 12, so a call with n = 14 writes nothing.
    fr::FFT991(a.data(), work.data(), 1, 16, 14, 2, -1);
    // An odd n writes nothing.
    fr::FFT991(a.data(), work.data(), 1, 16, 13, 2, -1);  // odd
    for (double v : a) EXPECT_EQ(v, 3.0);
    for (double v : work) EXPECT_EQ(v, 4.0);
}

TEST(FFT991, ShiftMultipliesByThePhase) {
    // Shifting a row by s points multiplies coefficient k by exp(-2 pi i k s / n).
    const int n = 90, s = 7;
    // Row 1 is row 0 shifted by s = 7 points, wrapping around the end.
    Tables(n);
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x) v = uniform(rng);
    Rows rows(n, 2, 1, n + 2);
    for (int j = 0; j < n; ++j) {
        rows.at(0, j) = x[static_cast<std::size_t>(j)];
        rows.at(1, j) = x[static_cast<std::size_t>((j + n - s) % n)];
    }
    std::vector<double> work = Work(n, 2);
    fr::FFT991(rows.buffer.data(), work.data(), 1, n + 2, n, 2, -1);
    for (int k = 1; k < n / 2; ++k) {
        // With b negative on the sine, a_k + i b_k is the sum with exp(-2 pi i jk/n). A shift by s
        // therefore multiplies it by exp(-2 pi i k s/n).
        const double angle = -2 * std::numbers::pi * k * s / n;
        const double ar = rows.at(0, 2 * k), ai = rows.at(0, 2 * k + 1);
        // The real and imaginary parts of (ar + i ai)(cos + i sin).
        EXPECT_NEAR(rows.at(1, 2 * k), ar * std::cos(angle) - ai * std::sin(angle), 1e-15);
        EXPECT_NEAR(rows.at(1, 2 * k + 1), ar * std::sin(angle) + ai * std::cos(angle), 1e-15);
    }
}

// ------------------------------------------------------------------------------------------
// FFT99A, FFT99B and VPASSM on their own
// ------------------------------------------------------------------------------------------

TEST(FFT99AB, PostProcessingUndoesPreProcessingThroughTwoForwardPasses) {
    // Synthesis is z = Z(FFT99A(c)) and analysis c = FFT99B(Z(z)), where Z is the unscaled complex
    // transform of length nh with the + sign.  Z(Z(w)) is nh times w with its index reversed
    // (k -> nh-k), so FFT99B of the reversed FFT99A output is c/nh.
    for (int n : {4, 12, 20, 90, 384}) {
        Tables(n);
        const int nh = n / 2;
        std::mt19937_64 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        std::vector<double> coef(static_cast<std::size_t>(n + 2));
        for (double& v : coef) v = uniform(rng);
        // FFT99B writes zeros to these two slots, so they must be zero in the input for the
        // comparison to hold.
        coef[1] = coef[static_cast<std::size_t>(n + 1)] = 0.0;
        std::vector<double> work(static_cast<std::size_t>(n + 1)), reversed(work.size());
        // back is prefilled with 8.0, so any slot FFT99B left unwritten would fail the check.
        std::vector<double> back(static_cast<std::size_t>(n + 2), 8.0);
        fr::FFT99A(coef.data(), work.data(), 1, n + 2, n, 1);
        for (int k = 0; k < nh; ++k) {
            // Reverses the indices of the complex values, so k goes to nh-k and index 0 stays at
            // 0.
            const int from = (nh - k) % nh;
            reversed[static_cast<std::size_t>(2 * k)] = work[static_cast<std::size_t>(2 * from)];
            reversed[static_cast<std::size_t>(2 * k + 1)] = work[static_cast<std::size_t>(2 * from + 1)];
        }
        fr::FFT99B(reversed.data(), back.data(), 1, n + 2, n, 1);
        for (int i = 0; i < n + 2; ++i) {
            // FFT99B of the reversed values is c/nh, so multiplying by nh recovers c.
            EXPECT_NEAR(back[static_cast<std::size_t>(i)] * nh, coef[static_cast<std::size_t>(i)], 1e-14)
                << "n " << n << " slot " << i;
        }
    }
}

TEST(VPASSM, OnePassOfItsFactorIsAComplexTransformWithPositiveSign) {
    for (int ifac : {2, 3, 4, 5}) {
        // With half length ifac, the first table holds exp(2 pi i t/ifac) for t = 0 to ifac-1.
        fr::FFTRIG(2 * ifac, 2);  // first table: exp(2 pi i t / ifac)
        // The input row stride 2*ifac+1 adds a gap between rows, and inputs are read at even
        // offsets only.
        const int nseq = 3, inc3 = 2 * ifac + 1;
        std::vector<double> re(static_cast<std::size_t>(nseq * inc3)), im(re.size());
        std::mt19937_64 rng(static_cast<unsigned>(ifac));
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (double& v : re) v = uniform(rng);
        for (double& v : im) v = uniform(rng);
        std::vector<double> c(static_cast<std::size_t>(nseq * 2 * ifac), 0.0), d(c.size(), 0.0);
        // With length ifac, factor ifac and la = 1, one pass is the whole complex transform of
        // length ifac. Inputs have stride 2 and row stride inc3; outputs have stride 1 and row
        // stride 2*ifac.
        fr::VPASSM(re.data(), im.data(), c.data(), d.data(), 2, 1, inc3, 2 * ifac, nseq, ifac, ifac, 1);
        for (int v = 0; v < nseq; ++v) {
            for (int q = 0; q < ifac; ++q) {
                long double sr = 0.0L, si = 0.0L;
                for (int r = 0; r < ifac; ++r) {
                    // Reducing qr modulo ifac keeps the angle in [0, 2 pi).
                    const long double angle = 2 * kPi * ((q * r) % ifac) / ifac;
                    const long double xr = re[static_cast<std::size_t>(r * 2 + v * inc3)];
                    const long double xi = im[static_cast<std::size_t>(r * 2 + v * inc3)];
                    sr += xr * std::cos(angle) - xi * std::sin(angle);
                    si += xr * std::sin(angle) + xi * std::cos(angle);
                }
                // Output q of row v is at q + v*2*ifac.
                EXPECT_NEAR(c[static_cast<std::size_t>(q + v * 2 * ifac)], static_cast<double>(sr), 1e-15)
                    << "ifac " << ifac;
                EXPECT_NEAR(d[static_cast<std::size_t>(q + v * 2 * ifac)], static_cast<double>(si), 1e-15)
                    << "ifac " << ifac;
            }
        }
    }
    // The module constants VPASSM uses: sin60 is sqrt(3)/2, cos36 is (1+sqrt(5))/4 and cos72 is
    // (sqrt(5)-1)/4.
    EXPECT_EQ(fr::ifr, 1);
    EXPECT_DOUBLE_EQ(fr::sin60, std::sqrt(3.0) / 2);
    EXPECT_DOUBLE_EQ(fr::cos36, (1 + std::sqrt(5.0)) / 4);
    EXPECT_DOUBLE_EQ(fr::cos72, (std::sqrt(5.0) - 1) / 4);
}

TEST(VPASSM, OtherFactorsWriteNothing) {
    fr::FFTRIG(14, 2);
    std::vector<double> re(7, 1.0), im(7, 2.0), c(7, -1.0), d(7, -2.0);
    // Length and factor 7 is outside 2 to 5, so c and d must keep their fill values.
    fr::VPASSM(re.data(), im.data(), c.data(), d.data(), 1, 1, 7, 7, 1, 7, 7, 1);
    for (double v : c) EXPECT_EQ(v, -1.0);
    for (double v : d) EXPECT_EQ(v, -2.0);
}

}  // namespace
