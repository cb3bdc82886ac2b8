// Shared helpers of the model file access tests: a fresh temporary folder, directory-file
// fixtures, capture of standard output and error, and a clean unit table per test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"
#include "temp_dir.h"

namespace modelio_test {

namespace fs = std::filesystem;

// Everything the code under test writes to standard output while `f` runs.
inline std::string capture_stdout(const std::function<void()>& f) {
    io::flush_all();
    testing::internal::CaptureStdout();
    f();
    io::flush_all();
    return testing::internal::GetCapturedStdout();
}

inline std::string capture_stderr(const std::function<void()>& f) {
    io::flush_all();
    testing::internal::CaptureStderr();
    f();
    io::flush_all();
    return testing::internal::GetCapturedStderr();
}

inline void write_file(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file-set name as the caller stores it: blank-padded to 1024 characters.
inline std::string set_name(const fs::path& path) { return common::fixed(path.string(), 1024); }
inline std::string blank_name() { return std::string(1024, ' '); }

// Line 2 of a directory file, "(A4,1X,A4,1X,A5,1X,11I5,1X,A4)".
struct Line2 {
    std::string nexp = "EXP1";
    std::string sdain = "SDAI";
    std::string trunc = "T0021";
    int mmax = 22;
    int kmax_first = 0;  // columns 22-26
    int kmax = 0;        // columns 27-31
    int fhr = 12, fdy = 15, fmo = 1, fyr = 2013;
    int ihr = 0, imo = 1, idy = 14, iyr = 2013;
    std::string dtin = "DTIN";

    std::string text() const {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%-4.4s %-4.4s %-5.5s %5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d %-4.4s",
                      nexp.c_str(), sdain.c_str(), trunc.c_str(), mmax, kmax_first, kmax, fhr, fdy, fmo, fyr, ihr,
                      imo, idy, iyr, dtin.c_str());
        return buf;
    }
};

// One field-directory line, "(A40,2X,A4,2X,I8,3X,I4,4X,I3)".
inline std::string field_line(const std::string& name, const std::string& prodia, int nharm, int nlevs,
                              int fldunit) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-40.40s  %-4.4s  %8d   %4d    %3d", name.c_str(), prodia.c_str(), nharm, nlevs,
                  fldunit);
    return buf;
}

// Thickness lines, five values to a line.
inline std::vector<std::string> thickness_lines(const std::vector<std::string>& values) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < values.size(); i += 5) {
        std::string line;
        for (std::size_t k = i; k < values.size() && k < i + 5; ++k) line += " " + values[k];
        lines.push_back(line);
    }
    return lines;
}

struct DirFile {
    std::string title = "QEM TEST RUN";
    Line2 line2;
    std::string line3 = "FIRST TITLE";
    std::vector<std::string> thickness;  // the lines after line 3
    std::vector<std::string> fields;     // the field-directory lines

    std::string text() const {
        std::string out = title + "\n" + line2.text() + "\n" + line3 + "\n";
        for (const auto& l : thickness) out += l + "\n";
        for (const auto& l : fields) out += l + "\n";
        return out;
    }
};

// A well-formed directory file of `kmax` equal layers and two fields.
inline DirFile simple_dir(int kmax, int mmax = 22) {
    DirFile d;
    d.line2.mmax = mmax;
    d.line2.kmax_first = kmax;
    d.line2.kmax = kmax;
    std::vector<std::string> v;
    for (int k = 0; k < kmax; ++k) v.push_back("0.25");
    d.thickness = thickness_lines(v);
    d.fields = {field_line("TEMP", "PROD", (mmax) * (mmax + 1), kmax, 40),
                field_line("lnps", "PROD", (mmax) * (mmax + 1), 1, 142)};
    return d;
}

// The status block that the sigma derivation writes.
inline std::string sigma_block(int kmax, const char* sum) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "\n kmax = %3d sum del = %12s\n\n", kmax, sum);
    return buf;
}

// A test with a fresh temporary folder and a unit table holding only the standard units.
class ModelioTest : public ::testing::Test {
protected:
    void SetUp() override {
        io::close_all();
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
    }
    void TearDown() override { io::close_all(); }
    fs::path path(const std::string& name) const { return dir_ / name; }

    // Writes the directory file model.dir, creates an empty forecast file model.fct
    // (unless `fct_exists` is false) and stores both names in `f`.
    void prepare_set(sigio_QEMMod::qemfile& f, const DirFile& d, bool fct_exists = true) {
        write_file(path("model.dir"), d.text());
        if (fct_exists) write_file(path("model.fct"), std::string());
        f.ffct = set_name(path("model.fct"));
        f.fdir = set_name(path("model.dir"));
    }

    // Units the humidity program holds when it opens its file set.
    void hold_program_units() {
        write_file(path("held"), "x\n");
        for (int u : {9, 13, 15, 16, 17})
            ASSERT_EQ(io::open_unit(u, path("held").string(), {io::FileStatus::Old, io::Action::Read, io::Form::Text}),
                      0);
    }

    test_common::TempDir tmp_{"modelio_test"};
    fs::path dir_;
};

}  // namespace modelio_test
