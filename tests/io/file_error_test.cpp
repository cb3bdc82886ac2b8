// The end of a run: a file error without a status variable, and a normal return from
// main, both seen from outside by running a small program.

#include "io/file_error.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "io/units.h"
#include "io_test_support.h"

namespace {

class EndOfRunTest : public io_test::TempDirTest {
protected:
    // Runs the program in the temporary directory, its standard output going to `out`;
    // returns its exit status.
    int run(const std::string& mode, const std::string& out = "stdout.txt") {
        return run_redirected(mode, "> " + out + " 2> stderr.txt");
    }
    // The same with the shell redirections `redirect`.
    int run_redirected(const std::string& mode, const std::string& redirect) {
        const std::string command =
            "cd '" + dir_.string() + "' && '" + QV_FATAL_READ_MAIN + "' " + mode + " " + redirect;
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::vector<std::string> lines(const std::string& name) {
        std::istringstream in(get_text(name));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

TEST_F(EndOfRunTest, UncheckedReadPastTheEndEndsTheProcessWithOneDiagnostic) {
    ASSERT_EQ(run("fatal"), 127);
    const std::vector<std::string> err = lines("stderr.txt");
    ASSERT_EQ(err.size(), 1u) << get_text("stderr.txt");
    EXPECT_EQ(err[0], "fatal_read_main: file error: end of file during read on unit 13 (file 'x.bin')");
    // Everything written before the error has reached its destination.
    EXPECT_EQ(get_text("stdout.txt"), "first line\nsecond line\n");
    EXPECT_EQ(get_text("out.txt"), "kept text\n");
    EXPECT_EQ(get_bytes("out.bin"), (io_test::Bytes{0, 0, 0, 4, 0x3F, 0x80, 0, 0, 0, 0, 0, 4}));
}

TEST_F(EndOfRunTest, ReturningFromMainFlushesAndClosesEveryUnit) {
    ASSERT_EQ(run("normal"), 0);
    EXPECT_EQ(get_text("stderr.txt"), "");
    EXPECT_EQ(get_text("stdout.txt"), "first line\nsecond line\n");
    EXPECT_EQ(get_text("out.txt"), "kept text\n");
    EXPECT_EQ(get_bytes("out.bin"), (io_test::Bytes{0, 0, 0, 4, 0x3F, 0x80, 0, 0, 0, 0, 0, 4}));
}

// Lines on standard error and standard output keep the order they were written in when
// both streams end in one file, whichever stream the file was opened for, or in one pipe.
struct RedirectionCase {
    const char* name;
    const char* redirect;
};

void PrintTo(const RedirectionCase& c, std::ostream* os) { *os << c.redirect; }

class OneFileForBothStreamsTest : public EndOfRunTest, public ::testing::WithParamInterface<RedirectionCase> {};

TEST_P(OneFileForBothStreamsTest, KeepsTheOrderOfTheLines) {
    ASSERT_EQ(run_redirected("streams", GetParam().redirect), 0);
    EXPECT_EQ(get_text("both.txt"), "E1\n O1\n E2\nO2\n");
}

INSTANTIATE_TEST_SUITE_P(Redirections, OneFileForBothStreamsTest,
                         ::testing::Values(RedirectionCase{"OutputFile", "> both.txt 2>&1"},
                                           RedirectionCase{"ErrorFile", "2> both.txt 1>&2"},
                                           RedirectionCase{"Pipe", "2>&1 | cat > both.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Output that cannot be written (a full device) is never lost silently at the normal
// end of a run: the end fails with the file-error diagnostic and status 127.
struct FullDeviceCase {
    const char* mode;
    const char* out;                    // where standard output goes
    std::vector<std::string> stderr_lines;
};

void PrintTo(const FullDeviceCase& c, std::ostream* os) { *os << c.mode << " > " << c.out; }

class FullDeviceAtTheEndTest : public EndOfRunTest, public ::testing::WithParamInterface<FullDeviceCase> {};

TEST_P(FullDeviceAtTheEndTest, EndsWithStatus127AndNamesTheUnit) {
    const FullDeviceCase& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    EXPECT_EQ(run(c.mode, c.out), 127);
    EXPECT_EQ(lines("stderr.txt"), c.stderr_lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullDeviceAtTheEndTest,
    ::testing::Values(
        // Standard output held in its buffer until the end.
        FullDeviceCase{"normal", "/dev/full",
                       {"fatal_read_main: file error: No space left on device during close on unit 6 (standard output)"}},
        // A line on standard error first pushes the lines of standard output out; their
        // failure is reported at the end even though nothing is written after it.
        FullDeviceCase{"message", "/dev/full",
                       {"a message",
                        "fatal_read_main: file error: No space left on device during close on unit 6 (standard output)"}},
        // A record held in the buffer of a unit left open.
        FullDeviceCase{"full", "stdout.txt",
                       {"fatal_read_main: file error: No space left on device during close on unit 16 (file "
                        "'/dev/full')"}}),
    [](const auto& info) { return std::string(info.param.mode); });

TEST_F(EndOfRunTest, UncheckedOpenOfAMissingFileNamesTheFileItTried) {
    const std::string path = (dir_ / "missing.bin").string();
    EXPECT_EXIT(io::open_unit(13, path, io::OpenOptions{io::FileStatus::Old, io::Action::Read, io::Form::Record}),
                testing::ExitedWithCode(127),
                "file error: No such file or directory during open on unit 13 \\(file '.*missing\\.bin'\\)");
}

TEST(StatusText, NamesTheLayersOwnStatusesAndSystemErrors) {
    EXPECT_EQ(io::status_text(io::kEndOfFile), "end of file");
    EXPECT_NE(io::status_text(io::kRecordTooShort).find("record"), std::string_view::npos);
    EXPECT_EQ(io::status_text(ENOENT), "No such file or directory");
    EXPECT_NE(io::status_text(io::kBadValue), io::status_text(io::kNotOpen));
}

}  // namespace
