// End-to-end runs of qvcheck on small cases: the report byte for byte, the output data
// file record by record and the output descriptor line by line.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using namespace e2e;

// One run on a freshly written case, with the reference outcome beside it.
struct CaseRun {
    TempDir dir;
    Case c;
    std::vector<float> rlat;
    Reference ref;
    RunResult result;

    explicit CaseRun(Case base, std::size_t extra_tv = 0) : c(std::move(base)) {
        if (c.tempvir.empty()) c.make_fields();
        rlat = gaussian_latitudes(c.jmax);
        ref = evaluate(c, rlat);
        c.write(dir.path(), extra_tv);
        result = run_in(dir.path(), qvcheck);
    }

    // The report the reference expects of this run.
    std::string reference_report() const { return expected_report(c, ref, rlat); }
};

// Compares two reports line by line first, so a failure names the first wrong line.
void expect_same_report(const std::string& actual, const std::string& expected) {
    const auto a = split_lines(actual), e = split_lines(expected);
    for (std::size_t n = 0; n < std::min(a.size(), e.size()); ++n) {
        if (a[n] != e[n]) {
            ADD_FAILURE() << "first difference at line " << n + 1 << "\n  actual:   [" << a[n] << "]\n  expected: [" << e[n]
                          << "]";
            return;
        }
    }
    EXPECT_EQ(a.size(), e.size());
    EXPECT_EQ(actual, expected);
}

TEST(QvcheckReport, MatchesTheDocumentedLayoutByteForByte) {
    CaseRun run(case_with_levels(28));
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    expect_same_report(run.result.out, run.reference_report());
}

TEST(QvcheckReport, FixedLinesAndLayouts) {
    CaseRun run(case_with_levels(28));
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const auto lines = split_lines(run.result.out);
    auto find = [&lines](const std::string& prefix) {
        for (std::size_t n = 0; n < lines.size(); ++n) {
            if (lines[n].compare(0, prefix.size(), prefix) == 0) return n;
        }
        return lines.size();
    };
    // Banner: the title line carries two leading blanks.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1], " -------------------------------------");
    EXPECT_EQ(lines[2], "  Evaluation VUZ: rotine qvcheck:  ");
    EXPECT_EQ(lines[5], "");  // the sigma block of the model file opening
    EXPECT_EQ(lines[6], " kmax =  28 sum del =   1.00000000");
    EXPECT_EQ(lines[8], " IMAx          100");
    EXPECT_EQ(lines[12], " mnWV2         1190");
    EXPECT_EQ(lines[find(" BIN File      :")], " BIN File      : case20130105.bin         ");
    EXPECT_EQ(lines[find("   Analysis")], "   Analysis date(YYYYMMDDHH): 2013 1 5 0");
    EXPECT_EQ(lines[find("   Forecast")], "   Forecast date(YYYYMMDDHH): 2013 1 612");

    // Block titles: the description right-aligned in columns 21-40.
    EXPECT_EQ(lines[find(" %%%%%%%%%%%%%%      Virtual")],
              " %%%%%%%%%%%%%%      Virtual temperature          %%%%%%%%%%%%%%%");
    // The word title of the pressure block: 62 bytes, its last "%" cut.
    const std::string pressao = lines[find("%%%%%%%%%%%%%%    Pressao")];
    EXPECT_EQ(pressao.size(), 62u);
    EXPECT_EQ(pressao, std::string(14, '%') + "    Pressao Atmosf\xC3\xA9rica" + std::string(10, ' ') + std::string(14, '%'));

    // The relative-humidity header ends with a blank; the value stands alone below it.
    const std::size_t header = find("%%%%%%%%%%%%%%     Umidade Relativa") + 1;
    EXPECT_EQ(lines[header], " " + level_header() + " ");
    EXPECT_EQ(lines[header + 1].size(), 16u);

    // Level tables for 28 levels: one line of 309 characters each.
    const std::string neg = lines[find("#URnegH_")];
    EXPECT_EQ(neg.size(), 309u);
    EXPECT_EQ(neg.substr(0, 29), "#URnegH_case201 2013  1  5  0");
    EXPECT_EQ(lines[find("#URsatH_")].size(), 309u);
    EXPECT_EQ(lines[find(" Plotando")], " Plotando 28 niveis do modelo. Rever codigo se resolucao vertical errada!");
    EXPECT_EQ(lines[find("Variable")],
              "Variable  File_Name   YYYY MM DD HH  Antartico  HemiSul  Tropical  HemiNorte   Artico");
    EXPECT_EQ(lines[find("#URnegCONdomi_")].size(), 35u + 50u);
    EXPECT_EQ(lines.back(), "Program qvcheck ends  normaly");
}

TEST(QvcheckReport, ChosenOdditiesAreCountedWhereTheyLie) {
    // Negative humidity only on the top three levels, supersaturation only on the
    // lowest two; the zero point counts nowhere.
    CaseRun run(case_with_levels(28));
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    for (int k = 1; k <= 28; ++k) {
        const std::size_t kk = static_cast<std::size_t>(k - 1);
        if (k <= 25) EXPECT_EQ(run.ref.urnegv[kk], 0) << "level " << k;
        else EXPECT_EQ(run.ref.urnegv[kk], 5 * 7) << "level " << k;  // i = 17..85 by 17, j = 7..49 by 7
        if (k <= 2) EXPECT_EQ(run.ref.ursatv[kk], 7 * 4) << "level " << k;  // i = 13..91 by 13, j = 11..44 by 11
        else EXPECT_EQ(run.ref.ursatv[kk], 0) << "level " << k;
    }
    EXPECT_EQ(run.ref.umirela[0][0], 0.0f);
    std::string neg = "#URnegH_case201 2013  1  5  0", sat = "#URsatH_case201 2013  1  5  0";
    for (int k = 1; k <= 28; ++k) {
        neg += k <= 25 ? "      0.00" : "     35.00";
        sat += k <= 2 ? "     28.00" : "      0.00";
    }
    EXPECT_NE(run.result.out.find("\n" + neg + "\n" + sat + "\n"), std::string::npos);
}

TEST(QvcheckOutput, DataFileRecordByRecord) {
    CaseRun run(case_with_levels(28), /*extra_tv=*/10);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const auto records = read_records(run.dir / "case20130105.RH.bin");
    const Case& c = run.c;
    ASSERT_EQ(records.size(), static_cast<std::size_t>(3 * c.kmax + 5));
    for (const auto& r : records) ASSERT_EQ(r.size(), c.npts());
    EXPECT_TRUE(same_bits(records[0], run.ref.psfc));
    for (std::size_t k = 0; k < 28; ++k) {
        // The first level's record held ten values more; the copy holds the field only.
        EXPECT_TRUE(same_bits(records[1 + k], c.tempvir[k])) << "virtual temperature " << k + 1;
        EXPECT_TRUE(same_bits(records[29 + k], c.umiesp[k])) << "specific humidity " << k + 1;
        EXPECT_TRUE(same_bits(records[57 + k], run.ref.umirela[k])) << "relative humidity " << k + 1;
    }
    EXPECT_TRUE(same_bits(records[85], run.ref.urnegcont));
    EXPECT_TRUE(same_bits(records[86], run.ref.ursatcont));
    EXPECT_TRUE(same_bits(records[87], run.ref.urnegval));
    EXPECT_TRUE(same_bits(records[88], run.ref.ursatval));
    // Column 17, row 7 is negative on the top three levels.
    const std::size_t p = 6 * 100 + 16;
    EXPECT_EQ(records[85][p], 3.0f);
    EXPECT_LT(records[87][p], 0.0f);
}

TEST(QvcheckOutput, DescriptorLineByLine) {
    Case c = case_with_levels(28);
    c.descriptor_text =
        "DSET ^case20130105.bin\n"
        "TITLE " + std::string(100, 'x') + "\n"
        "UNDEF -9.99E+33\r\n"
        "XDEF 100 LINEAR 0 3.6\n"
        "YDEF 50 LINEAR -88 3.6\n"
        "ZDEF 28 LINEAR 1 1\n"
        "tdef 1 linear 00z05jan2013 1dy\n"
        " TDEF 1 LINEAR 00Z05JAN2013 1dy\n"
        "TDEF 1 LINEAR 12Z06JAN2013 12hr\n"
        "VARS 1\nnever 0 99 read\n";
    CaseRun run(c);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const auto lines = split_lines(read_file(run.dir / "case20130105.RH.bin.ctl"));
    const std::vector<std::string> expected = {
        "DSET ^case20130105.RH.bin ",
        field("TITLE " + std::string(100, 'x'), 82),
        field("UNDEF -9.99E+33", 82),
        field("XDEF 100 LINEAR 0 3.6", 82),
        field("YDEF 50 LINEAR -88 3.6", 82),
        field("ZDEF 28 LINEAR 1 1", 82),
        field("tdef 1 linear 00z05jan2013 1dy", 82),
        field(" TDEF 1 LINEAR 00Z05JAN2013 1dy", 82),
        field("TDEF 1 LINEAR 12Z06JAN2013 12hr", 82),
        "VARS  8",
        "psfc  1 99    Presure at surface [hPa]",
        "tvir 28 99     Virtual temperature [K]",
        "umes 28 99   Specific Humidity [kg/kg]",
        "Rehu 28 99       Relative humidity [%]",
        "Urnc  1 99   Total Count of Relative humidity negative [n]",
        "Ursc  1 99   Total Count of Relative humidity saturate [n]",
        "Urnv  1 99  Sum of Relative humidity negative [%]",
        "Ursv  1 99  Sum of Relative humidity saturate[%]",
        "ENDVARS",
    };
    EXPECT_EQ(lines, expected);
}

TEST(QvcheckReport, NinetySixLevelsRevertToSixtyFourValuesPerLine) {
    CaseRun run(case_with_levels(96));
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    expect_same_report(run.result.out, run.reference_report());
    const auto lines = split_lines(run.result.out);
    std::size_t n = 0;
    while (n < lines.size() && lines[n].compare(0, 8, "#URnegH_") != 0) ++n;
    ASSERT_LT(n + 4, lines.size());
    EXPECT_EQ(lines[n].size(), 29u + 64u * 10u);
    EXPECT_EQ(lines[n + 1].size(), 32u * 10u);  // values only, from column 1
    EXPECT_EQ(lines[n + 2].compare(0, 8, "#URsatH_"), 0);
    EXPECT_EQ(lines[n + 3].size(), 32u * 10u);
    EXPECT_EQ(lines[n + 4], " Plotando 64 niveis do modelo. Rever codigo se resolucao vertical errada!");
}

TEST(QvcheckReport, FewLevelsUseTheSixtyFourLayout) {
    CaseRun run(case_with_levels(5));
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    expect_same_report(run.result.out, run.reference_report());
    EXPECT_NE(run.result.out.find(" Plotando 64 niveis"), std::string::npos);
}

TEST(QvcheckReport, LevelTablesAroundSixtyFourValues) {
    // Any level count but 28 takes the 64-value layout: up to 64 values the line ends
    // after the last one; the 65th value starts a line of its own from column 1.
    struct Row {
        int kmax;
        std::vector<std::size_t> lengths;  // of each #URnegH_ line
    };
    const std::vector<Row> rows = {
        {42, {29 + 42 * 10}},
        {64, {29 + 64 * 10}},
        {65, {29 + 64 * 10, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kmax);
        CaseRun run(case_with_levels(row.kmax));
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        expect_same_report(run.result.out, run.reference_report());
        const auto lines = split_lines(run.result.out);
        std::size_t n = 0;
        while (n < lines.size() && lines[n].compare(0, 8, "#URnegH_") != 0) ++n;
        ASSERT_LT(n + row.lengths.size(), lines.size());
        for (std::size_t l = 0; l < row.lengths.size(); ++l) EXPECT_EQ(lines[n + l].size(), row.lengths[l]);
        EXPECT_EQ(lines[n + row.lengths.size()].compare(0, 8, "#URsatH_"), 0);
    }
}

TEST(QvcheckReport, LevelOfNanAloneShowsTheSearchStartValues) {
    // A virtual-temperature level of NaN alone: its extremes stay at the most negative
    // and the largest finite 4-byte reals, and so do those of its relative humidity.
    Case c = case_with_levels(3);
    for (float& v : c.tempvir[2]) v = std::nanf("");
    CaseRun run(c);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    expect_same_report(run.result.out, run.reference_report());
    // 3 in 12 columns, then -3.4028234663852886E+038 and 3.4028234663852886E+038
    // right-aligned in 25 columns each, every value after a separating blank.
    const std::string row = "            3  -3.4028234663852886E+038   3.4028234663852886E+038\n";
    ASSERT_EQ(row.size(), 65u + 1u);
    std::size_t count = 0;
    for (std::size_t at = run.result.out.find(row); at != std::string::npos; at = run.result.out.find(row, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u);  // the virtual-temperature block and the relative-humidity block
    EXPECT_EQ(run.ref.urnegv[2], 0);
    EXPECT_EQ(run.ref.ursatv[2], 0);
}

TEST(QvcheckReport, TableValueTooWideIsAsterisks) {
    // q = 0.9999 at a tropical point gives an air temperature of about 0.05 K, a
    // saturation pressure of about 4e73 Pa and so a relative humidity of about
    // -1.6e6 %: the tropical negative sum needs 11 characters and fills its F10.2
    // field with asterisks, while its neighbours stay numbers.
    Case c = case_with_levels(3);
    const std::size_t point = 24 * 100 + 6;  // column 7, row 25 (about -1.8 degrees)
    c.umiesp[0][point] = 0.9999f;
    CaseRun run(c);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_LE(run.ref.umirela[0][point], -1.0e6f);
    expect_same_report(run.result.out, run.reference_report());
    const auto lines = split_lines(run.result.out);
    bool found = false;
    for (const std::string& l : lines) {
        if (l.compare(0, 14, "#URnegVALdomi_") != 0) continue;
        found = true;
        ASSERT_EQ(l.size(), 85u);
        EXPECT_EQ(l.substr(35 + 2 * 10, 10), "**********") << l;
        EXPECT_EQ(l.find('*'), 35u + 2u * 10u) << l;
        EXPECT_EQ(l.rfind('*'), 35u + 3u * 10u - 1u) << l;
    }
    EXPECT_TRUE(found);
}

TEST(QvcheckReport, GridWithoutTheCheckPointLeavesOutItsLines) {
    Case c = case_on_grid(21, 64, 32, 4);
    c.make_fields();
    CaseRun run(c);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    expect_same_report(run.result.out, run.reference_report());
    EXPECT_EQ(run.result.out.find("(100,50,super)"), std::string::npos);
    EXPECT_NE(run.result.out.find(" Check point (100,50) lies outside the grid of 64 x 32 points"), std::string::npos);
    const auto records = read_records(run.dir / "case20130105.RH.bin");
    EXPECT_EQ(records.size(), static_cast<std::size_t>(3 * 4 + 5));
}

TEST(QvcheckReport, BoundWithoutARowNorthOfItIsSaidInWords) {
    // Truncation 1: a grid of 4 x 2 with its rows at -35.26 and 35.26 degrees; no row
    // lies north of 60, and the last band then starts again at row 1.
    Case c = case_on_grid(1, 4, 2, 2);
    c.make_fields();
    CaseRun run(c);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.ref.ar1, (std::array<int, 6>{0, 1, 2, 2, 0, 2}));
    expect_same_report(run.result.out, run.reference_report());
    EXPECT_NE(run.result.out.find("\n            5            0 no row north of           60\n"), std::string::npos);
}

TEST(QvcheckReport, InfiniteAndNanHumidityFollowTheComparisons) {
    // q = 1 gives a relative humidity of -Inf: negative, in the sums and the minimum.
    // q = NaN gives NaN: counted nowhere and never an extreme.
    Case c = case_with_levels(3);
    const std::size_t inf_point = 10 * 100 + 4;   // column 5, row 11 (a southern row)
    const std::size_t nan_point = 40 * 100 + 60;  // column 61, row 41
    c.umiesp[1][inf_point] = 1.0f;
    for (auto& level : c.umiesp) level[nan_point] = std::nanf("");
    CaseRun run(c);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    ASSERT_TRUE(std::isinf(run.ref.umirela[1][inf_point]) && run.ref.umirela[1][inf_point] < 0);
    ASSERT_TRUE(std::isnan(run.ref.umirela[0][nan_point]));
    expect_same_report(run.result.out, run.reference_report());
    const auto lines = split_lines(run.result.out);
    bool found = false;
    for (const std::string& l : lines) {
        if (l.compare(0, 14, "#URnegVALdomi_") == 0) {
            found = true;
            EXPECT_NE(l.find("      -Inf"), std::string::npos) << l;
        }
    }
    EXPECT_TRUE(found);
    const auto records = read_records(run.dir / "case20130105.RH.bin");
    ASSERT_EQ(records.size(), 3u * 3u + 5u);
    EXPECT_EQ(records[3 * 3 + 1][inf_point], 1.0f);  // one negative level
    EXPECT_TRUE(std::isinf(records[3 * 3 + 3][inf_point]));
    EXPECT_EQ(records[3 * 3 + 1][nan_point], 0.0f);
    EXPECT_EQ(records[3 * 3 + 2][nan_point], 0.0f);
}

TEST(QvcheckReport, MissingForecastFileIsReportedAndTheRunGoesOn) {
    Case c = case_with_levels(28);
    TempDir dir;
    c.write(dir.path());
    fs::remove(dir / c.fct);
    const RunResult result = run_in(dir.path(), qvcheck);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<float> rlat = gaussian_latitudes(c.jmax);
    ReportOptions options;
    options.problem = true;
    // The forecast file is opened first, so its message comes before the sigma block.
    options.before_sigma = "QEM error => OpenFct_( ... ) Model file not found : " + c.fct + "\n";
    const std::string expected = expected_report(c, evaluate(c, rlat), rlat, options);
    expect_same_report(result.out, expected);
}

}  // namespace
