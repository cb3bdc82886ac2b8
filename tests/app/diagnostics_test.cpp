// The counting, extremes and band rules of the humidity diagnostics, on hand-made
// fields, and the per-column shortcut of the relative-humidity pass.
#include "diagnostics.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "YARO_MetForm.h"
#include "config.h"

namespace {

using namespace qvcheck;

const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

TEST(Counts, StrictLimitsAndTheThreeLevelColumn) {
    // Column 1: -2.5, 101.0, 100.5 over three levels.  Column 2: exactly 0 and 100 and
    // a NaN, which count nowhere.  Column 3: -Inf, which is below 0.
    HumidityCounts counts(3, 1, 3);
    counts.add_level(1, std::vector<float>{-2.5f, 0.0f, -inf});
    counts.add_level(2, std::vector<float>{101.0f, 100.0f, 50.0f});
    counts.add_level(3, std::vector<float>{100.5f, nan, 20.0f});

    EXPECT_EQ(counts.urnegcont(1, 1), 1);
    EXPECT_EQ(counts.ursatcont(1, 1), 2);
    EXPECT_EQ(counts.urnegval(1, 1), -2.5f);
    EXPECT_EQ(counts.ursatval(1, 1), 1.5f);

    EXPECT_EQ(counts.urnegcont(2, 1), 0);
    EXPECT_EQ(counts.ursatcont(2, 1), 0);
    EXPECT_EQ(counts.urnegval(2, 1), 0.0f);
    EXPECT_EQ(counts.ursatval(2, 1), 0.0f);

    EXPECT_EQ(counts.urnegcont(3, 1), 1);
    EXPECT_EQ(counts.urnegval(3, 1), -inf);

    EXPECT_EQ(counts.urnegv(1), 2);
    EXPECT_EQ(counts.ursatv(1), 0);
    EXPECT_EQ(counts.ursatv(2), 1);
    EXPECT_EQ(counts.ursatv(3), 1);
}

TEST(Counts, ExcessIsFormedInFourByteReals) {
    // 100.00001f - 100 in 4-byte reals is one spacing of floats near 100.
    HumidityCounts counts(1, 1, 1);
    const float v = std::nextafter(100.0f, 200.0f);
    counts.add_level(1, std::vector<float>{v});
    EXPECT_EQ(counts.ursatval(1, 1), v - 100.0f);
    EXPECT_EQ(counts.ursatval(1, 1), 7.62939453125e-06f);
}

TEST(Counts, TotalsAndBandsSumCountsAsIntegers) {
    // 2^24 + 1 + 1 + 1 is 16777219, whose nearest 4-byte real is 16777220; adding in
    // 4-byte reals would lose every 1 and stop at 16777216.
    HumidityCounts counts(4, 1, 1);
    counts.urnegcont(1, 1) = 16777216;
    counts.urnegcont(2, 1) = 1;
    counts.urnegcont(3, 1) = 1;
    counts.urnegcont(4, 1) = 1;
    const Totals totals = column_totals(counts);
    EXPECT_EQ(totals.negcount, 16777220.0f);
    const BandSums bands = band_sums(counts, {0, 0, 0, 1, 1, 1});
    EXPECT_EQ(bands.urnegcontdomi[2], 16777220.0f);
    EXPECT_EQ(bands.urnegcontdomi[0], 0.0f);
}

TEST(Extremes, StrictSearchSkipsNan) {
    struct Row {
        std::vector<float> values;
        float max, min;
    };
    const std::vector<Row> rows = {
        {{3.0f, -1.0f, 2.0f}, 3.0f, -1.0f},
        {{nan, 5.0f, nan, -7.0f}, 5.0f, -7.0f},
        {{nan, nan}, -FLT_MAX, FLT_MAX},
        {{1.0f, -inf, inf}, inf, -inf},
        {{}, -FLT_MAX, FLT_MAX},
    };
    for (const Row& r : rows) {
        const Extremes e = field_extremes(r.values);
        EXPECT_EQ(e.max, r.max);
        EXPECT_EQ(e.min, r.min);
    }
    EXPECT_EQ(-FLT_MAX, -3.4028235e38f);
}

std::vector<float> example_latitudes() {
    // 32 rows south to north: the first row north of -60 is row 4 (row 3 lies on the
    // bound), the first north of 60 is row 29 (row 28 lies on it).
    std::vector<float> rlat = {-80.0f, -70.0f, -60.0f, -55.0f};
    for (int j = 5; j <= 26; ++j) rlat.push_back(-50.0f + 5.0f * static_cast<float>(j - 5));
    rlat.insert(rlat.end(), {58.0f, 60.0f});
    rlat.insert(rlat.end(), {65.0f, 75.0f, 85.0f, 89.0f});
    return rlat;
}

TEST(Bands, RowsOfTheDocumentedExample) {
    const std::vector<float> rlat = example_latitudes();
    ASSERT_EQ(rlat.size(), 32u);
    const std::array<int, 6> ar1 = band_rows(rlat);
    EXPECT_EQ(ar1[0], 0);
    EXPECT_EQ(ar1[1], 4);
    EXPECT_EQ(ar1[2], 12);  // row 11 lies on -20, row 12 holds -15
    EXPECT_EQ(ar1[3], 20);  // 20 itself is not north of 20: row 20 holds 25
    EXPECT_EQ(ar1[4], 29);
    EXPECT_EQ(ar1[5], 32);
    // Band 1 covers rows 1 to 4 and band 5 rows 30 to 32: one count per column and row.
    HumidityCounts counts(2, 32, 1);
    for (int j = 1; j <= 32; ++j) {
        for (int i = 1; i <= 2; ++i) {
            counts.ursatcont(i, j) = 1;
            counts.urnegval(i, j) = -static_cast<float>(j);
        }
    }
    const BandSums bands = band_sums(counts, ar1);
    EXPECT_EQ(bands.ursatcontdomi[0], 8.0f);
    EXPECT_EQ(bands.ursatcontdomi[4], 6.0f);
    EXPECT_EQ(bands.urnegvaldomi[0], -2.0f * (1 + 2 + 3 + 4));
    EXPECT_EQ(bands.urnegvaldomi[4], -2.0f * (30 + 31 + 32));
}

TEST(Bands, UnsortedTiedAndMissingRows) {
    struct Row {
        std::vector<float> rlat;
        std::array<int, 6> ar1;
    };
    const std::vector<Row> rows = {
        // The smallest qualifying latitude wins wherever it lies; a tie keeps the first.
        {{70.0f, -10.0f, 25.0f, -10.0f, -65.0f}, {0, 2, 2, 3, 1, 5}},
        // NaN never qualifies; nothing north of 20 or 60 gives 0.
        {{nan, -50.0f, nan, 10.0f}, {0, 2, 4, 0, 0, 4}},
        // The Gaussian pair of two rows: nothing north of 60.
        {{-35.26439f, 35.26439f}, {0, 1, 2, 2, 0, 2}},
    };
    for (const Row& r : rows) EXPECT_EQ(band_rows(r.rlat), r.ar1);
}

TEST(Bands, EmptyBandsSumToZero) {
    HumidityCounts counts(1, 3, 1);
    counts.urnegcont(1, 1) = 5;
    counts.urnegval(1, 3) = -4.0f;
    // ar1 as a grid with no row north of 60 gives it: band 4 runs backwards.
    const BandSums bands = band_sums(counts, {0, 1, 2, 3, 0, 3});
    EXPECT_EQ(bands.urnegcontdomi[0], 5.0f);
    EXPECT_EQ(bands.urnegvaldomi[3], 0.0f);
    EXPECT_EQ(bands.urnegvaldomi[4], -4.0f);
    EXPECT_EQ(bands.urnegcontdomi[4], 5.0f);
}

TEST(RelativeHumidity, ColumnFactorGivesTheSameBitsAsTheFullProduct) {
    // exp(lnpa)*10 formed once per column and then times bk must equal
    // exp(lnpa)*10*bk evaluated at every point.
    const int n = 2000;
    std::vector<float> lnpa(n), tv(n), q(n), out(n);
    std::vector<double> psurf(n);
    for (int p = 0; p < n; ++p) {
        lnpa[static_cast<std::size_t>(p)] = static_cast<float>(3.9 + 0.8 * std::fmod(p * 0.6180339887, 1.0));
        tv[static_cast<std::size_t>(p)] = static_cast<float>(200.0 + 110.0 * std::fmod(p * 0.4142135623, 1.0));
        q[static_cast<std::size_t>(p)] = static_cast<float>(-1e-4 + 0.03 * std::fmod(p * 0.7320508075, 1.0));
    }
    column_pressure(lnpa, psurf);
    for (const double bk : {1.0, 0.8337, 0.1234567}) {
        relative_humidity_level(tv, q, psurf, bk, out);
        for (int p = 0; p < n; ++p) {
            const std::size_t s = static_cast<std::size_t>(p);
            const double qq = q[s];
            const double tempa = YARO_MetForm::ta(tv[s], qq);
            const double esat = YARO_MetForm::es(tempa - 273.1600036621094);
            const double pa = std::exp(static_cast<double>(lnpa[s])) * 10.0 * bk;
            const float expected = static_cast<float>(YARO_MetForm::rh(YARO_MetForm::w2(qq), esat, pa * 100.0));
            ASSERT_EQ(out[s], expected) << "point " << p << " bk " << bk;
        }
    }
}

TEST(FileNames, BaseNameUpToTheFirstBlank) {
    struct Row {
        std::string spcfilename;
        std::string base;
    };
    const std::vector<Row> rows = {
        {"fct.20130101        ", "fct.20130101"},
        {"abcdefghijklmno     ", "abcdefghijklmno"},
        {"                    ", ""},
        {"two words           ", "two"},
    };
    for (const Row& r : rows) {
        const FileNames names = derive_file_names(r.spcfilename);
        EXPECT_EQ(names.base, r.base);
        EXPECT_EQ(names.binname, r.base + ".bin");
        EXPECT_EQ(names.ctlname, r.base + ".bin.ctl");
        EXPECT_EQ(names.binnamehum, r.base + ".RH.bin");
        EXPECT_EQ(names.ctlnamehum, r.base + ".RH.bin.ctl");
    }
}

}  // namespace
