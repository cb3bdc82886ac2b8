// End-to-end runs on unusual configurations: comment lines, file names of every
// length, and the variable-line counts that are refused.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using namespace e2e;

std::string config_with(const std::string& first_data_line, const std::string& dir_name, int nvars,
                        const std::vector<std::string>& variable_lines, const std::string& comments = "") {
    std::string text = comments + first_data_line + "\n" + "DIR        : " + dir_name + "\nthird line\n";
    char buf[16];
    std::snprintf(buf, sizeof buf, "NVARS:%4d\n", nvars);
    text += buf;
    for (const std::string& l : variable_lines) text += l + "\n";
    return text;
}

const std::vector<std::string> six_variables = {
    "topo  Topography",   "psfc  Surface pressure", "tvir  Virtual temperature",
    "uvel  Zonal wind",   "vvel  Meridional wind",  "umes  Specific humidity",
};

TEST(QvcheckConfig, CommentsOnlyBeforeTheFirstDataLine) {
    Case c = case_with_levels(3);
    // Three comment lines of the three kinds; then a data line whose unused third line
    // and whose second variable line begin with "#": both are data.
    std::vector<std::string> vars = six_variables;
    vars[1] = "#psf  Surface pressure";
    c.config_text = "#,\n\n$ x\n" + std::string("FCT        : ") + c.fct + "\nDIR        : " + c.dir +
                    "\n# read as the third data line\nNVARS:   6\n";
    for (const std::string& v : vars) c.config_text += v + "\n";
    TempDir dir;
    c.write(dir.path());
    const RunResult result = run_in(dir.path(), qvcheck);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string ctl = read_file(dir / "case20130105.RH.bin.ctl");
    EXPECT_NE(ctl.find("\n#psf  1 99    Presure at surface [hPa]\n"), std::string::npos) << ctl;
}

TEST(QvcheckConfig, FileNamesFromColumnsFourteenToTwentyEight) {
    struct Row {
        std::string line;          // first data line
        std::string base;          // the base name it gives
        std::string dset;          // the output descriptor's first line
        std::string ctl_report;    // the report's output descriptor line
    };
    const std::vector<Row> rows = {
        // A 12-character name.
        {"FCT        : fct.20130101", "fct.20130101", "DSET ^fct.20130101.RH.bin ",
         " CTL File output: fct.20130101.RH.bin.ctl  "},
        // A 15-character name running past column 28: cut there; the output names are
        // kept whole (22 and 26 characters).
        {"FCT        : abcdefghijklmnopqrs", "abcdefghijklmno", "DSET ^abcdefghijklmno.RH.bin",
         " CTL File output: abcdefghijklmno.RH.bin.ctl"},
        // 13 characters: the output data file's name fills the 20 columns exactly.
        {"FCT        : abcdefghijklm", "abcdefghijklm", "DSET ^abcdefghijklm.RH.bin",
         " CTL File output: abcdefghijklm.RH.bin.ctl "},
        // 14 characters: 21 characters are written whole; the 25-character descriptor
        // name needs no padding.
        {"FCT        : abcdefghijklmn", "abcdefghijklmn", "DSET ^abcdefghijklmn.RH.bin",
         " CTL File output: abcdefghijklmn.RH.bin.ctl"},
        // A blank column 14: the files are named by their suffixes alone.
        {"FCT        :  later words", "", "DSET ^.RH.bin             ", " CTL File output: .RH.bin.ctl              "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Case c = case_with_levels(3);
        // With a blank column 14 the forecast file (" later words") does not exist: the
        // opening reports it and the run goes on.
        c.fct = row.base.empty() ? " later" : row.base;
        c.config_text = config_with(row.line, c.dir, 6, six_variables);
        TempDir dir;
        c.write(dir.path());
        const RunResult result = run_in(dir.path(), qvcheck);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto ctl = split_lines(read_file(dir / (row.base + ".RH.bin.ctl")));
        ASSERT_FALSE(ctl.empty());
        EXPECT_EQ(ctl[0], row.dset);
        EXPECT_TRUE(fs::exists(dir / (row.base + ".RH.bin")));
        EXPECT_NE(result.out.find("\n" + row.ctl_report + "\n"), std::string::npos) << result.out;
        // The input names have at most 23 characters: always padded to 25.
        EXPECT_NE(result.out.find("\n BIN File      : " + field(row.base + ".bin", 25) + "\n CTL File      : " +
                                  field(row.base + ".bin.ctl", 25) + "\n"),
                  std::string::npos)
            << result.out;
        const std::string tag_name = field(row.base + ".bin", 7);
        EXPECT_NE(result.out.find("\n#URnegH_" + tag_name + " 2013"), std::string::npos);
    }
}

TEST(QvcheckConfig, RefusedVariableCounts) {
    for (int nvars : {31, 5, 0, -2}) {
        SCOPED_TRACE(nvars);
        Case c = case_with_levels(3);
        std::vector<std::string> vars = six_variables;
        while (static_cast<int>(vars.size()) < 31) vars.push_back("xtra  Extra variable");
        c.config_text = config_with("FCT        : " + c.fct, c.dir, nvars, vars);
        TempDir dir;
        c.write(dir.path());
        const RunResult result = run_in(dir.path(), qvcheck);
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.status, 127);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("wavemap.config"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("nvars = " + std::to_string(nvars)), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dir / "case20130105.RH.bin"));
        EXPECT_FALSE(fs::exists(dir / "case20130105.RH.bin.ctl"));
    }
}

TEST(QvcheckConfig, ThirtyVariablesAreAcceptedAndNoZeroBytesAreWritten) {
    for (int nvars : {6, 30}) {
        SCOPED_TRACE(nvars);
        Case c = case_with_levels(3);
        std::vector<std::string> vars = six_variables;
        while (static_cast<int>(vars.size()) < nvars) vars.push_back("xtra  Extra variable");
        c.config_text = config_with("FCT        : " + c.fct, c.dir, nvars, vars);
        TempDir dir;
        c.write(dir.path());
        const RunResult result = run_in(dir.path(), qvcheck);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.find('\0'), std::string::npos);
        EXPECT_EQ(read_file(dir / "case20130105.RH.bin.ctl").find('\0'), std::string::npos);
    }
}

TEST(QvcheckConfig, VariableLinesByColumns) {
    // Columns 5-6 are skipped and the description ends at column 32.
    Case c = case_with_levels(3);
    std::vector<std::string> vars = six_variables;
    vars[2] = "tvirXXA very long description of the virtual temperature";
    c.config_text = config_with("FCT        : " + c.fct, c.dir, 6, vars);
    TempDir dir;
    c.write(dir.path());
    const RunResult result = run_in(dir.path(), qvcheck);
    ASSERT_EQ(result.status, 0) << result.err;
    // The title shows the first 20 of the 26 characters read.
    EXPECT_NE(result.out.find("\n %%%%%%%%%%%%%%     A very long descript          %%%%%%%%%%%%%%%\n"),
              std::string::npos);
    EXPECT_NE(read_file(dir / "case20130105.RH.bin.ctl").find("\ntvir  3 99     Virtual temperature [K]\n"),
              std::string::npos);
}

}  // namespace
