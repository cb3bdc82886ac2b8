// The end of a run: a file error without a status variable, and a normal return from
// main, both seen from outside by running a small program.

#include "io/file_error.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "io/units.h"
#include "io_test_support.h"

namespace {

class EndOfRunTest : public io_test::TempDirTest {
protected:
    // Runs the program in the temporary directory; returns its exit status.
    int run(const std::string& mode) {
        const std::string command = "cd '" + dir_.string() + "' && '" + QV_FATAL_READ_MAIN + "' " + mode +
                                    " > stdout.txt 2> stderr.txt";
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

TEST(StatusText, NamesTheLayersOwnStatusesAndSystemErrors) {
    EXPECT_EQ(io::status_text(io::kEndOfFile), "end of file");
    EXPECT_NE(io::status_text(io::kRecordTooShort).find("record"), std::string_view::npos);
    EXPECT_EQ(io::status_text(ENOENT), "No such file or directory");
    EXPECT_NE(io::status_text(io::kBadValue), io::status_text(io::kNotOpen));
}

}  // namespace
