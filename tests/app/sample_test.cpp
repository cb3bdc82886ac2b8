// The sample-case maker, and what GrADS reads back from qvcheck's output pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "e2e_support.h"

namespace {

using namespace e2e;

const std::string make_sample = MAKE_SAMPLE_BINARY;

// A T42 case with 28 levels (128 x 64), made and evaluated once for the tests here.
class SampleCase : public ::testing::Test {
protected:
    // Runs make_sample with truncation 42 and 28 levels in a fresh temporary directory, then runs
    // qvcheck inside the new folder only when the maker exited 0. Every test shares the results
    // through these statics, so each test checks the relevant status before relying on files or
    // output.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        made_ = run_in(dir_->path(), make_sample, {"case", "42", "28"});
        folder_ = dir_->path() / "case";
        if (made_.status == 0) evaluated_ = run_in(folder_, qvcheck);
    }
    // Deleting the TempDir object ends the suite's use of the folder. Resetting the pointer to
    // null keeps a later set-up from seeing a stale directory.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static RunResult made_;
    static RunResult evaluated_;
    static fs::path folder_;
};
TempDir* SampleCase::dir_ = nullptr;
RunResult SampleCase::made_;
RunResult SampleCase::evaluated_;
fs::path SampleCase::folder_;

// Grid points per level are 128 longitudes times 64 latitudes, which is 8192. Every record of the
// RH data file holds this many floats.
constexpr std::size_t npts = 128 * 64;

TEST_F(SampleCase, MakesAFolderThatQvcheckEvaluates) {
    ASSERT_EQ(made_.status, 0) << made_.err;
    EXPECT_EQ(made_.out, "");
    for (const char* name : {"wavemap.config", "dir2013010500", "fct2013010500", "fct2013010500.bin",
                             "fct2013010500.bin.ctl"}) {
        EXPECT_TRUE(fs::exists(folder_ / name)) << name;
    }
    ASSERT_EQ(evaluated_.status, 0) << evaluated_.err;
    EXPECT_EQ(evaluated_.err, "");
    EXPECT_NE(evaluated_.out.find("\n kmax =  28 sum del =   1.00000000\n"), std::string::npos);
    EXPECT_NE(evaluated_.out.find("\n IMAx          128\n JMax           64\n KMax           28\n Mend           42\n"),
              std::string::npos);
    EXPECT_EQ(evaluated_.out.find("Problem to read QEM files!"), std::string::npos);
    EXPECT_NE(evaluated_.out.find("   Analysis date(YYYYMMDDHH): 2013 1 5 0\n"), std::string::npos);
}

TEST_F(SampleCase, FieldsArePlausible) {
    ASSERT_EQ(evaluated_.status, 0) << evaluated_.err;
    const auto input = read_records(folder_ / "fct2013010500.bin");
    // The input holds topography, ln(ps), then 28 levels each of virtual temperature, zonal wind,
    // meridional wind and specific humidity: 2 + 112 = 114 records. The output holds 3 * 28 + 5 =
    // 89 records.
    ASSERT_EQ(input.size(), 2u + 4u * 28u);
    const auto output = read_records(folder_ / "fct2013010500.RH.bin");
    ASSERT_EQ(output.size(), 3u * 28u + 5u);

    // Record 0 of the output is the field the GrADS probes read as psfc.
    const auto [pmin, pmax] = std::minmax_element(output[0].begin(), output[0].end());
    EXPECT_GT(*pmin, 480.0f);
    EXPECT_LT(*pmin, 560.0f);
    EXPECT_GT(*pmax, 1025.0f);
    EXPECT_LT(*pmax, 1050.0f);

    // Virtual temperature falls with height to a tropopause.
    auto mean = [](const std::vector<float>& v) {
        double s = 0;
        for (float x : v) s += x;
        return s / static_cast<double>(v.size());
    };
    EXPECT_GT(mean(input[2]), 270.0);
    EXPECT_LT(mean(input[2]), 300.0);
    // input[2 + k] is level k + 1. Only levels 1 to 20 must cool upward. Above them the
    // temperature may stop falling, but the top level, record 29, must stay above 195.
    for (std::size_t k = 1; k < 20; ++k) EXPECT_LT(mean(input[2 + k]), mean(input[1 + k])) << "level " << k + 1;
    EXPECT_GT(mean(input[2 + 27]), 195.0);

    // Humidity: mostly between the limits, with scattered points past them.
    std::size_t negative = 0, saturated = 0, total = 0;
    for (std::size_t k = 0; k < 28; ++k) {
        // Records 57 to 84 are the 28 rehu levels. Out-of-range points must exist, yet stay below
        // total / 50: 28 * 8192 / 50 = 4587.
        for (float v : output[57 + k]) {
            ++total;
            if (v < 0.0f) ++negative;
            if (v > 100.0f) ++saturated;
        }
    }
    EXPECT_GT(negative, 0u);
    EXPECT_GT(saturated, 0u);
    EXPECT_LT(negative + saturated, total / 50);
    // Specific humidity of the lowest level in kg/kg.
    const auto [qmin, qmax] = std::minmax_element(input[2 + 3 * 28].begin(), input[2 + 3 * 28].end());
    EXPECT_GT(*qmin, 0.0f);
    EXPECT_LT(*qmax, 0.04f);
}

TEST_F(SampleCase, ForecastFileHoldsOneBigEndianRecordPerLevel) {
    ASSERT_EQ(made_.status, 0) << made_.err;
    const std::string bytes = read_file(folder_ / "fct2013010500");
    // Reals per spectral record: (42 + 1) * (42 + 2) = 1892. The directory file's last line must
    // show this same count.
    const std::size_t mnwv2 = 43 * 44;
    // Each record carries a 4-byte length before and after its payload. The 40-byte header gives
    // 48 bytes, and then 114 records of 1892 * 4 + 8 = 7576 bytes each follow. The total is 48 +
    // 863664 = 863712.
    EXPECT_EQ(bytes.size(), (40u + 8u) + (2u + 4u * 28u) * (mnwv2 * 4u + 8u));
    EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\0\x28", 4));
    // Day count 1, then the dates as hour, month, day, year.
    EXPECT_EQ(bytes.substr(4, 4), std::string("\0\0\0\x01", 4));
    // Bytes 8 to 11 are skipped. The next four big-endian ints are 0, 1, 5 and 0x07dd, which is
    // 2013.
    EXPECT_EQ(bytes.substr(12, 16), std::string("\0\0\0\0\0\0\0\x01\0\0\0\x05\0\0\x07\xdd", 16));
    const auto dir = split_lines(read_file(folder_ / "dir2013010500"));
    ASSERT_GE(dir.size(), 3u + 6u + 6u);
    EXPECT_EQ(dir[1].substr(16, 15), "   43   28   28");
    EXPECT_EQ(dir.back().substr(0, 19), "VIRTUAL TEMPERATURE");
    EXPECT_EQ(dir.back().substr(48, 8), "    1892");
}

TEST(SampleMaker, RefusesBadArguments) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"x", "T42"}, {"x", "0"}, {"x", "42", "0"}, {"x", "42", "28", "more"}}) {
        const RunResult r = run_in(dir.path(), make_sample, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: make_sample"), std::string::npos);
    }
    // The folder name x appears in every rejected call, so no call may have left its config file
    // behind.
    EXPECT_FALSE(fs::exists(dir / "x" / "wavemap.config"));
}

// ------------------------------------------------------------------ GrADS

std::string find_grads() {
    // Scans the PATH entries in order and returns the first executable named grads. An unset PATH,
    // empty entries or no match give "", and the test is skipped.
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string d;
    while (std::getline(dirs, d, ':')) {
        const fs::path candidate = fs::path(d) / "grads";
        if (!d.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

TEST_F(SampleCase, GradsReadsTheValuesOfTheDataFile) {
    const std::string grads = find_grads();
    if (grads.empty()) GTEST_SKIP() << "grads is not installed";
    ASSERT_EQ(evaluated_.status, 0) << evaluated_.err;
    const auto output = read_records(folder_ / "fct2013010500.RH.bin");
    ASSERT_EQ(output.size(), 3u * 28u + 5u);

    struct Probe {
        std::string var;
        int x, y, z;
        std::size_t record;  // record of the data file holding the value
    };
    std::vector<Probe> probes = {
        {"psfc", 1, 1, 1, 0},     {"psfc", 23, 41, 1, 0},    {"psfc", 128, 64, 1, 0},
        {"tvir", 77, 12, 5, 1 + 4},
        {"rehu", 100, 50, 1, 57}, {"rehu", 3, 60, 17, 57 + 16}, {"rehu", 64, 32, 28, 57 + 27},
    };
    // A point with negative and one with supersaturated levels, to check the count and
    // sum fields at places where they are not zero.
    std::size_t neg_point = npts, sat_point = npts;
    // The index npts marks "not found". Each search keeps the first point where the urnc or ursc
    // record is positive.
    for (std::size_t p = 0; p < npts; ++p) {
        if (neg_point == npts && output[85][p] > 0.0f) neg_point = p;
        if (sat_point == npts && output[86][p] > 0.0f) sat_point = p;
    }
    ASSERT_LT(neg_point, npts);
    ASSERT_LT(sat_point, npts);
    for (const std::size_t p : {neg_point, sat_point}) {
        // Flat index to 1-based GrADS coordinates: for example, p = 300 gives x = 300 % 128 + 1 =
        // 45 and y = 300 / 128 + 1 = 3.
        const int x = static_cast<int>(p % 128) + 1, y = static_cast<int>(p / 128) + 1;
        probes.push_back({"urnc", x, y, 1, 85});
        probes.push_back({"ursc", x, y, 1, 86});
        probes.push_back({"urnv", x, y, 1, 87});
        probes.push_back({"ursv", x, y, 1, 88});
    }

    // The format %.9g prints enough digits for a float to read back exactly, which is why the
    // values are compared with EXPECT_EQ below. In the probe lines, sublin(result,2) takes the
    // printed value line and subwrd takes its first word.
    std::string script = "'open fct2013010500.RH.bin.ctl'\n'set gxout print'\n'set prnopts %.9g 1 1'\n";
    for (const Probe& pr : probes) {
        script += "'set x " + std::to_string(pr.x) + "'\n'set y " + std::to_string(pr.y) + "'\n'set z " +
                  std::to_string(pr.z) + "'\n'd " + pr.var + "'\nline = sublin(result,2)\nsay 'VALUE " + pr.var + " ' subwrd(line,1)\n";
    }
    script += "'quit'\n";
    write_file(folder_ / "probe.gs", script);
    const RunResult r = run_in(folder_, grads, {"-blc", "run probe.gs"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    std::vector<std::string> values;
    for (const std::string& line : split_lines(r.out)) {
        // Only the script's own say lines start with "VALUE ". They arrive in probe order, so
        // values[n] belongs to probes[n].
        if (line.compare(0, 6, "VALUE ") == 0) values.push_back(line);
    }
    ASSERT_EQ(values.size(), probes.size()) << r.out;
    for (std::size_t n = 0; n < probes.size(); ++n) {
        const Probe& pr = probes[n];
        SCOPED_TRACE(values[n]);
        std::istringstream in(values[n]);
        std::string tag, var, text;
        in >> tag >> var >> text;
        EXPECT_EQ(var, pr.var);
        const float read_back = std::strtof(text.c_str(), nullptr);
        // The same row-major mapping as above applies here. The probe's z is not needed, because
        // the record already selects the level.
        const std::size_t p = static_cast<std::size_t>((pr.y - 1) * 128 + (pr.x - 1));
        EXPECT_EQ(read_back, output[pr.record][p]) << pr.var << " at " << pr.x << "," << pr.y << "," << pr.z;
    }
}

}  // namespace
