// Any allocation of a run may be the one the system refuses.  The run then ends the way
// a file error ends it: status 127, one line on standard error naming the bytes that
// could not be had, and everything written before it kept, so that standard output and
// every file made are a byte prefix of what a run with memory enough writes; the inputs
// are left as they were.  This holds for the two programs and for a program that reads a
// model file set through the library.
//
// A preloaded library makes the N-th allocation of the process fail (malloc and its
// kin, whoever asks: the C++ runtime, the C library, the program).  The N swept cover
// the static objects made before main, the file layer setting itself up at the first
// file operation (within the first hundred allocations of each program), and a spread
// of the rest of each run.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using namespace e2e;

// The library that refuses allocations; none in a sanitizer build, whose runtime refuses
// a preloaded allocation library.
#if defined(FAIL_NTH_ALLOCATION_LIBRARY)
constexpr const char* kFailingLibrary = FAIL_NTH_ALLOCATION_LIBRARY;
#else
constexpr const char* kFailingLibrary = nullptr;
#endif

// The regular files in `dir` and below, by path relative to it, with their bytes.
std::map<std::string, std::string> files_below(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = read_file(entry.path());
    }
    return files;
}

void write_files(const fs::path& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        fs::create_directories((dir / name).parent_path());
        write_file(dir / name, bytes);
    }
}

struct Program {
    std::string name;
    std::string binary;
    std::vector<std::string> args;
    std::map<std::string, std::string> inputs;  // the files the run finds in its folder
};

// The allocation numbers N = first, first + step, ... up to last (0: the run's last).
struct Sweep {
    const char* what;
    const Program* program;
    long first;
    long last;
    long step;
};

// A child that runs with the refusing library and its `settings` ("NAME=value").
ChildSetup refusing(std::vector<std::string> settings) {
    ChildSetup setup;
    setup.environment = std::move(settings);
    setup.environment.push_back(std::string("LD_PRELOAD=") + kFailingLibrary);
    return setup;
}

RunResult run_failing(const fs::path& dir, const Program& p, long n, const std::string& count_file = {}) {
    std::vector<std::string> settings = {"QV_FAIL_ALLOCATION=" + std::to_string(n)};
    if (!count_file.empty()) settings.push_back("QV_ALLOCATION_COUNT_FILE=" + count_file);
    return run_in(dir, p.binary, p.args, refusing(std::move(settings)));
}

TEST(AllocationFailureRuns, EveryRefusedAllocationEndsWithStatus127AndKeepsWhatWasWritten) {
    if (kFailingLibrary == nullptr) GTEST_SKIP() << "a sanitizer runtime refuses a preloaded allocation library";
    Program qvcheck_run{"qvcheck", qvcheck, {}, {}};
    {
        const TempDir made;
        case_with_levels(3).write(made.path());
        qvcheck_run.inputs = files_below(made.path());
    }
    const Program sample_run{"make_sample", MAKE_SAMPLE_BINARY, {"case", "21", "3"}, {}};
    // A caller of the model-file module, reading the spectral set that make_sample makes.
    Program reader_run{"read_model_set", READ_MODEL_SET_BINARY, {"fct2013010500", "dir2013010500"}, {}};
    {
        const TempDir made;
        ASSERT_EQ(run_in(made.path(), MAKE_SAMPLE_BINARY, {"case", "21", "3"}).status, 0);
        for (const char* name : {"fct2013010500", "dir2013010500"})
            reader_run.inputs[name] = read_file(made.path() / "case" / name);
    }

    const std::vector<Sweep> sweeps = {
        {"qvcheck: start, static objects, file layer set-up", &qvcheck_run, 1, 200, 1},
        {"qvcheck: the rest of the run", &qvcheck_run, 201, 0, 7},
        {"make_sample: start, static objects, file layer set-up", &sample_run, 1, 200, 1},
        {"make_sample: the rest of the run", &sample_run, 201, 0, 5},
        {"read_model_set: start, static objects, file layer set-up", &reader_run, 1, 200, 1},
        {"read_model_set: the rest of the run", &reader_run, 201, 0, 5},
    };
    for (const Sweep& sweep : sweeps) {
        SCOPED_TRACE(sweep.what);
        const Program& p = *sweep.program;
        const TempDir work;
        const fs::path count_file = work.path() / "count";
        const fs::path run_dir = work.path() / "run";

        // The run with memory enough, counting its allocations.
        fs::create_directory(run_dir);
        write_files(run_dir, p.inputs);
        const RunResult normal = run_failing(run_dir, p, 0, count_file.string());
        ASSERT_EQ(normal.status, 0) << normal.err;
        ASSERT_EQ(normal.err, "");
        const std::map<std::string, std::string> normal_files = files_below(run_dir);
        const long made = std::stol("0" + read_file(count_file));
        ASSERT_GT(made, sweep.first) << "the preloaded library counted no allocations";
        const long last = sweep.last == 0 ? made : std::min(sweep.last, made);

        const std::regex diagnostic("^" + p.name +
                                    ": out of memory: could not allocate [0-9]+ bytes"
                                    "( for an array of [0-9]+( x [0-9]+)* [0-9]+-byte values)?\n$");
        long ended = 0;
        // The first run that goes wrong is enough to tell what is wrong.
        for (long n = sweep.first; n <= last && !HasFailure(); n += sweep.step) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(made) + " refused");
            fs::remove_all(run_dir);
            fs::create_directory(run_dir);
            write_files(run_dir, p.inputs);
            const RunResult r = run_failing(run_dir, p, n);
            const std::map<std::string, std::string> files = files_below(run_dir);
            if (r.status == 0) {
                // An allocation that the run can do without (a buffer a library routine
                // only tries for): the run is then the normal one, byte for byte.
                EXPECT_EQ(r.out, normal.out);
                EXPECT_EQ(r.err, normal.err);
                EXPECT_TRUE(files == normal_files);
                continue;
            }
            ++ended;
            EXPECT_EQ(r.status, 127) << r.err;
            EXPECT_TRUE(std::regex_match(r.err, diagnostic)) << r.err;
            EXPECT_TRUE(normal.out.starts_with(r.out)) << r.out;
            for (const auto& [name, bytes] : p.inputs) {
                const auto found = files.find(name);
                EXPECT_TRUE(found != files.end() && found->second == bytes) << "input " << name << " changed";
            }
            for (const auto& [name, bytes] : files) {
                if (p.inputs.count(name) != 0) continue;
                const auto normal_file = normal_files.find(name);
                EXPECT_TRUE(normal_file != normal_files.end() && normal_file->second.starts_with(bytes))
                    << name << " (" << bytes.size() << " bytes) is not a prefix of the normal run's";
            }
        }
        // Subtle: a library that failed to load would let every run be the normal one.
        if (!HasFailure()) {
            EXPECT_GT(ended, 0) << "no refused allocation ended a run";
        }
    }
}

// mmax 46339 (T46338) is the largest truncation the directory reader accepts.  Its grid
// takes minutes to set up, so the run is stopped at the grid's first array: 3*46338+1 =
// 139015 longitudes (beyond every transform length of the candidate list) of 8 bytes,
// 1112120 bytes, is refused.  A refused header would instead end the run with status 1
// and its own messages.
TEST(AllocationFailureRuns, LargestTruncationGoesOnToSetUpItsGrid) {
    if (kFailingLibrary == nullptr) GTEST_SKIP() << "a sanitizer runtime refuses a preloaded allocation library";
    const TempDir dir;
    const Case c = case_with_levels(3);
    c.write(dir.path());
    write_file(dir.path() / c.dir, c.directory_text_with_mmax("46339"));

    const RunResult r = run_in(dir.path(), qvcheck, {}, refusing({"QV_FAIL_ALLOCATION_BYTES=1112120"}));
    EXPECT_EQ(r.status, 127);
    EXPECT_EQ(r.err, "qvcheck: out of memory: could not allocate 1112120 bytes for an array of 139015 8-byte values\n");
    // The directory was read whole (its sigma block) and nothing refused it.
    EXPECT_EQ(r.out, banner() + "\n kmax =   3 sum del =   1.00000000\n\n");
}

}  // namespace
