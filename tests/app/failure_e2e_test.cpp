// End-to-end runs on broken cases: every file error ends the run with status 127 and
// one diagnostic; a model file set without a grid is refused with its own message; a
// field larger than the memory ends the run like a file error.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "e2e_support.h"

namespace {

using namespace e2e;

using Damage = std::function<void(const Case&, const fs::path&)>;

// qvcheck run on case c, written into a fresh folder and then damaged.
RunResult run_broken(const Case& c, const Damage& damage) {
    TempDir dir;
    c.write(dir.path());
    damage(c, dir.path());
    return run_in(dir.path(), qvcheck);
}

struct Breakage {
    const char* what;
    Damage apply;
    const char* diagnostic;  // a piece the message on standard error must hold
    // The report's last line before the end, "" when nothing was written.
    std::function<std::string(const Case&)> last_report_line;
};

void truncate_file(const fs::path& p, std::size_t bytes) {
    std::string content = read_file(p);
    content.resize(bytes);
    write_file(p, content);
}

TEST(QvcheckFailure, FileErrorsEndTheRunWithStatus127) {
    const auto nothing = [](const Case&) { return std::string(); };
    const auto empty_line = [](const Case&) { return std::string(" "); };
    const std::size_t level_bytes = 100 * 50 * 4 + 8;
    const std::vector<Breakage> cases = {
        {"configuration missing", [](const Case&, const fs::path& d) { fs::remove(d / "wavemap.config"); },
         "unit 9", nothing},
        {"configuration of comments only",
         [](const Case&, const fs::path& d) { write_file(d / "wavemap.config", "# only\n$ comments\n\n"); }, "unit 9",
         nothing},
        {"number of variables not an integer",
         [](const Case& c, const fs::path& d) {
             write_file(d / "wavemap.config", "FCT        : " + c.fct + "\nDIR        : " + c.dir + "\nx\nNVARS: six\n");
         },
         "unit 9", nothing},
        {"gridded file missing", [](const Case& c, const fs::path& d) { fs::remove(d / (c.base() + ".bin")); },
         "unit 13", nothing},
        {"descriptor missing", [](const Case& c, const fs::path& d) { fs::remove(d / (c.base() + ".bin.ctl")); },
         "unit 15", nothing},
        {"output name taken by a folder",
         [](const Case& c, const fs::path& d) { fs::create_directory(d / (c.base() + ".RH.bin")); }, "unit 16", nothing},
        {"descriptor without TDEF",
         [](const Case& c, const fs::path& d) {
             write_file(d / (c.base() + ".bin.ctl"), "DSET ^x.bin\nXDEF 100 LINEAR 0 3.6\n tdef 1\n");
         },
         "unit 15", empty_line},
        {"gridded file ends inside the virtual temperature",
         [level_bytes](const Case& c, const fs::path& d) {
             truncate_file(d / (c.base() + ".bin"), 36 + level_bytes * 2 + 100);
         },
         "unit 13", [](const Case& c) {
             // The surface-pressure block is complete: its last row, in hPa.
             const std::vector<float> rlat = gaussian_latitudes(c.jmax);
             const Reference r = evaluate(c, rlat);
             const std::string row = free_line({2, std::exp(r.lnmax) * 10.0f, std::exp(r.lnmin) * 10.0f});
             return row.substr(0, row.size() - 1);
         }},
        {"gridded file ends before the humidity",
         [level_bytes](const Case& c, const fs::path& d) {
             truncate_file(d / (c.base() + ".bin"), 36 + level_bytes * (1 + 3 + 6));
         },
         "unit 13", empty_line},
        {"surface pressure record too short",
         [](const Case& c, const fs::path& d) {
             std::string f;
             append_record(f, std::vector<float>(3, 0.0f));
             append_record(f, std::vector<float>(4999, 4.6f));
             write_file(d / (c.base() + ".bin"), f);
         },
         "unit 13", empty_line},
    };
    for (const Breakage& b : cases) {
        SCOPED_TRACE(b.what);
        const Case c = case_with_levels(3);
        const RunResult result = run_broken(c, b.apply);
        EXPECT_EQ(result.status, 127);
        EXPECT_NE(result.err.find(b.diagnostic), std::string::npos) << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        EXPECT_EQ(result.out.find("Program qvcheck ends"), std::string::npos);
        // What was written before the error stays written.
        const std::string last = b.last_report_line(c);
        if (last.empty()) {
            EXPECT_EQ(result.out.find("Evaluation VUZ"), std::string::npos);
        } else {
            const auto lines = split_lines(result.out);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), last);
        }
    }
}

TEST(QvcheckFailure, ModelHeaderWithoutGridIsRefused) {
    struct Row {
        const char* what;
        Damage apply;
        std::string messages;  // what the opening prints after the banner
        // The end of the report, by hand: the line of a failed opening, if any, then the
        // five dimension lines and the empty line.
        std::string tail;
        bool complete = false;  // whether banner, messages and tail are the whole report
    };
    const std::vector<Row> rows = {
        {"directory file missing", [](const Case& c, const fs::path& d) { fs::remove(d / c.dir); },
         "QEM error => OpenDir_( ... ) Model file not found : dirc20130105\n",
         // A record whose directory file was never read: 0, 0, 0 and mmax - 1 = -1.
         " Problem to read QEM files!\n"
         " IMAx            0\n JMax            0\n KMax            0\n Mend           -1\n"
         " mnWV2            0\n \n"},
        {"malformed field-directory line",
         [](const Case& c, const fs::path& d) {
             write_file(d / c.dir, c.directory_text() + "BROKEN LINE                               PROG  letters!      1    1\n");
         },
         "\n kmax =   3 sum del =   1.00000000\n\n!!! wrong header file dirc20130105\n",
         // Levels and truncation are read before the broken line; the grid is not.
         " Problem to read QEM files!\n"
         " IMAx            0\n JMax            0\n KMax            3\n Mend           33\n"
         " mnWV2         1190\n \n"},
        {"truncation too large for 4-byte sizes",
         [](const Case& c, const fs::path& d) {
             // mmax 99999, the widest value its field holds.
             write_file(d / c.dir, c.directory_text_with_mmax("99999"));
         },
         // Refused like a bad directory line, with the status of a value too large.
         "\n kmax =   3 sum del =   1.00000000\n\n!!! wrong header file dirc20130105\n" + std::to_string(EOVERFLOW) +
             "\nOpen_( ... )  error to get Header of QEM file " + std::to_string(EOVERFLOW) + "\n",
         // The listing forms (mend+1)(mend+2) = 99999 * 100000 without wrapping.
         " Problem to read QEM files!\n"
         " IMAx            0\n JMax            0\n KMax            3\n Mend        99998\n"
         " mnWV2   9999900000\n \n",
         true},
        {"real grid without levels",
         [](const Case& c, const fs::path& d) {
             // A T126 directory file (mmax 127) whose layer count is 0: no thickness lines.
             Case flat = c;
             flat.mend = 126;
             flat.kmax = 0;
             flat.make_levels();
             write_file(d / c.dir, flat.directory_text());
         },
         // The opening succeeds: only the sigma block, with no layer and a sum of 0.
         "\n kmax =   0 sum del =   0.00000000\n\n",
         // 384 x 192 from the truncation, (126 + 1) * (126 + 2) = 16256 coefficients.
         " IMAx          384\n JMax          192\n KMax            0\n Mend          126\n"
         " mnWV2        16256\n \n",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RunResult result = run_broken(case_with_levels(3), row.apply);
        // Refused for its input: status 1, not the 127 of a file error.
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("no grid"), std::string::npos) << result.err;
        EXPECT_EQ(split_lines(result.err).size(), 1u) << result.err;
        const std::string banner = e2e::banner();
        const std::string& tail = row.tail;
        EXPECT_EQ(result.out.compare(0, banner.size() + row.messages.size(), banner + row.messages), 0) << result.out;
        // The run stops right after the dimensions.
        ASSERT_GE(result.out.size(), tail.size());
        EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
        EXPECT_EQ(result.out.find("Input files"), std::string::npos);
        if (row.complete) {
            EXPECT_EQ(result.out, banner + row.messages + tail);
        }
    }
}

// A child in which no allocation of several gigabytes succeeds, whatever the machine
// would grant, so that the test never takes the memory it asks for.
ChildSetup without_much_memory() {
    constexpr long long limit_mb = 2048;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves terabytes of address space for itself, so it cannot start
    // under an address-space limit; its own limit on one allocation gives a null pointer
    // instead (with a warning line of its own on standard error).
    const char* own = std::getenv("ASAN_OPTIONS");
    const std::string before = own != nullptr && *own != '\0' ? std::string(own) + ":" : "";
    return {{"ASAN_OPTIONS=" + before + "allocator_may_return_null=1:max_allocation_size_mb=" +
             std::to_string(limit_mb)},
            RLIM_INFINITY};
#else
    return {{}, static_cast<rlim_t>(limit_mb) << 20};
#endif
}

// The lines on standard error that are not the sanitizer's own ("==pid==...").
std::vector<std::string> diagnostic_lines(const std::string& err) {
    std::vector<std::string> lines;
    for (const std::string& l : split_lines(err)) {
        if (l.compare(0, 2, "==") != 0) lines.push_back(l);
    }
    return lines;
}

TEST(QvcheckFailure, FieldLargerThanTheMemoryEndsLikeAFileError) {
    // 99999 levels on the grid of truncation 126 (384 x 192 points): one level field takes
    // 384 * 192 * 99999 * 4 = 29490905088 bytes.
    Case c = case_on_grid(126, 384, 192, 99999);
    c.make_levels();
    c.lnpa.resize(c.npts());
    for (std::size_t p = 0; p < c.lnpa.size(); ++p) {
        const double i = static_cast<double>(p % 384), j = static_cast<double>(p / 384);
        c.lnpa[p] = static_cast<float>(std::log(95.0 + 0.01 * i - 0.02 * j));
    }
    float lnmax = c.lnpa[0], lnmin = c.lnpa[0];
    std::vector<float> psfc;
    for (float v : c.lnpa) {
        lnmax = std::max(lnmax, v);
        lnmin = std::min(lnmin, v);
        psfc.push_back(std::exp(v) * 10.0f);
    }

    TempDir dir;
    write_file(dir / "wavemap.config", c.default_config());
    write_file(dir / c.dir, c.directory_text());
    write_file(dir / c.fct, c.forecast_bytes());
    std::string gridded;
    append_record(gridded, std::vector<float>(7, 1.0e30f));
    append_record(gridded, c.lnpa);
    append_record(gridded, std::vector<float>(c.npts(), 290.0f));  // the first level, never reached
    write_file(dir / "case20130105.bin", gridded);
    write_file(dir / "case20130105.bin.ctl",
               "DSET ^case20130105.bin\nTITLE too many levels\nZDEF 99999 LINEAR 1 1\n"
               "TDEF 1 LINEAR 12Z06JAN2013 12hr\nVARS 1\ntvir 99999 99 t\nENDVARS\n");

    const RunResult result = run_in(dir.path(), qvcheck, {}, without_much_memory());

    EXPECT_EQ(result.status, 127);
    EXPECT_EQ(diagnostic_lines(result.err),
              std::vector<std::string>{"qvcheck: out of memory: could not allocate 29490905088 bytes for an array of "
                                       "384 x 192 x 99999 4-byte values"})
        << result.err;
    // Everything written before the field was asked for reached its file: the report
    // through the surface pressure (the level count is too wide for its I3 field), the
    // descriptor's head with the pressure's line, and the pressure's record.
    EXPECT_EQ(result.out, expected_report_through_pressure(c, lnmax, lnmin));
    EXPECT_EQ(read_file(dir / "case20130105.RH.bin.ctl"),
              "DSET ^case20130105.RH.bin \n" + field("TITLE too many levels", 82) + "\n" +
                  field("ZDEF 99999 LINEAR 1 1", 82) + "\n" + field("TDEF 1 LINEAR 12Z06JAN2013 12hr", 82) +
                  "\nVARS  8\npsfc  1 99    Presure at surface [hPa]\n");
    std::string first_record;
    append_record(first_record, psfc);
    EXPECT_TRUE(read_file(dir / "case20130105.RH.bin") == first_record);
}

TEST(QvcheckFailure, DescriptorBeginningWithTdefCopiesNothing) {
    Case c = case_with_levels(3);
    c.descriptor_text = "TDEF 1 LINEAR 12Z06JAN2013 12hr\nTDEF again\n";
    TempDir dir;
    c.write(dir.path());
    const RunResult result = run_in(dir.path(), qvcheck);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = split_lines(read_file(dir / "case20130105.RH.bin.ctl"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "DSET ^case20130105.RH.bin ");
    EXPECT_EQ(lines[1], "VARS  8");
    EXPECT_EQ(lines[10], "ENDVARS");
}

}  // namespace
