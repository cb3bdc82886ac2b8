// The unit table (open statuses, inquiry, free numbers) and text lines.

#include "io/units.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "io_test_support.h"

namespace {

using io::Action;
using io::FileStatus;
using io::Form;
using io::OpenOptions;

class UnitsTest : public io_test::TempDirTest {
protected:
    // Collects every line up to the first nonzero return of read_line and keeps that status in
    // status_, so a caller can check that reading stopped at kEndOfFile and not on an error. A
    // last line without an LF is still collected.
    std::vector<std::string> read_all(int unit) {
        std::vector<std::string> lines;
        std::string line;
        while (io::read_line(unit, line, &status_) == 0) lines.push_back(line);
        return lines;
    }
    // Status of the most recent read_all or fixture read; tests compare it with io::kEndOfFile
    // after a loop ends.
    int status_ = 0;
};

// Each open status against a file that is there (holding "old\n") or not.
struct StatusCase {
    FileStatus status;
    bool exists;
    // Compared both with the return value of open_unit and with the status it stores; 0 means the
    // open succeeded.
    int expected;              // iostat of the open
    // nullptr means the test expects no file at all after the close, not an empty one.
    const char* after;         // file contents after the open and a close; nullptr: no file
};

// GoogleTest calls this to print a parameter in failure messages; the status is shown as its
// integer value.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << static_cast<int>(c.status) << (c.exists ? " existing" : " missing");
}

// The table is indexed by the enum's integer value, so it assumes Old, New, Unknown and Replace
// are 0 to 3 in that order; for example {Replace, true} gives "ReplaceExisting".
std::string status_case_name(const ::testing::TestParamInfo<StatusCase>& info) {
    static const char* const names[] = {"Old", "New", "Unknown", "Replace"};
    return std::string(names[static_cast<int>(info.param.status)]) + (info.param.exists ? "Existing" : "Missing");
}

class OpenStatusTest : public UnitsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(OpenStatusTest, StatusDecidesWhatHappensToTheFile) {
    const StatusCase& c = GetParam();
    if (c.exists) put_text("f.txt", "old\n");
    // Starts at -99 so that an open which never writes its status is caught.
    int st = -99;
    const int r = io::open_unit(20, path("f.txt"), {c.status, Action::ReadWrite, Form::Text}, &st);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(st, c.expected);
    // A failed open must leave the unit free.
    EXPECT_EQ(io::is_open(20), c.expected == 0);
    // The close is checked even after a failed open, because closing a unit that is not open
    // returns 0.
    EXPECT_EQ(io::close_unit(20, &st), 0);
    if (c.after == nullptr) {
        EXPECT_FALSE(io::file_exists(path("f.txt")));
    } else {
        EXPECT_EQ(get_text("f.txt"), c.after);
    }
}

// Old needs the file and creates none when it is missing (ENOENT). New refuses an existing file
// with EEXIST and leaves its contents. Unknown creates an empty file or keeps the old one. Replace
// leaves an empty file in both cases.
INSTANTIATE_TEST_SUITE_P(
    Statuses, OpenStatusTest,
    ::testing::Values(StatusCase{FileStatus::Old, false, ENOENT, nullptr},
                      StatusCase{FileStatus::Old, true, 0, "old\n"},
                      StatusCase{FileStatus::New, false, 0, ""},
                      StatusCase{FileStatus::New, true, EEXIST, "old\n"},
                      StatusCase{FileStatus::Unknown, false, 0, ""},
                      StatusCase{FileStatus::Unknown, true, 0, "old\n"},
                      StatusCase{FileStatus::Replace, false, 0, ""},
                      StatusCase{FileStatus::Replace, true, 0, ""}),
    status_case_name);

// Replace empties the file even with Action::Read, so the first read already meets the end and the
// file on disk holds nothing.
TEST_F(UnitsTest, ReplaceEmptiesAFileEvenWhenOpenedForReading) {
    put_text("f.txt", "old\n");
    ASSERT_EQ(io::open_unit(20, path("f.txt"), {FileStatus::Replace, Action::Read, Form::Text}), 0);
    std::string line;
    EXPECT_EQ(io::read_line(20, line, &status_), io::kEndOfFile);
    EXPECT_EQ(get_text("f.txt"), "");
}

// A failed open returns the system error number. A path under a missing folder gives ENOENT even
// with Unknown, which would otherwise create the file. A folder opened as a file gives EISDIR. In
// both cases the unit stays free and has no file name.
TEST_F(UnitsTest, OpenFailuresGiveTheSystemErrorAndLeaveTheUnitFree) {
    int st = 0;
    EXPECT_EQ(io::open_unit(21, path("no/such/dir.txt"), {FileStatus::Unknown, Action::Write, Form::Text}, &st),
              ENOENT);
    EXPECT_FALSE(io::is_open(21));
    EXPECT_EQ(io::open_unit(21, dir_.string(), {FileStatus::Old, Action::Read, Form::Text}, &st), EISDIR);
    EXPECT_FALSE(io::is_open(21));
    EXPECT_EQ(io::unit_file_name(21), "");
}

// The three standard units report open with status 0 before any open_unit call. close_all leaves
// them open; unit 7 is an ordinary number that nothing opened.
TEST_F(UnitsTest, StandardUnitsAreOpenFromTheStartAndSurviveCloseAll) {
    for (int unit : {io::kStdErr, io::kStdIn, io::kStdOut}) {
        int st = -99;
        EXPECT_TRUE(io::is_open(unit, &st)) << unit;
        EXPECT_EQ(st, 0);
    }
    io::close_all();
    EXPECT_TRUE(io::is_open(io::kStdOut));
    EXPECT_FALSE(io::is_open(7));
}

TEST_F(UnitsTest, InquiryOfANegativeUnitFailsAndItCountsAsNotOpen) {
    int st = 0;
    EXPECT_FALSE(io::is_open(-3, &st));
    EXPECT_GT(st, 0);
}

// Units 10, 11 and 13 open with default options, which must be able to create the missing files.
// In 10..254 the first free number is 12. Excluding 12 and 14 skips 12, 13 and 14 and gives 15.
// Both bounds are inclusive, and -1 means every number in the range is taken. Closing 11 frees it
// again and clears its file name.
TEST_F(UnitsTest, FirstFreeUnitSkipsOpenAndExcludedNumbers) {
    for (int unit : {10, 11, 13}) {
        ASSERT_EQ(io::open_unit(unit, path("u" + std::to_string(unit)), {}), 0);
    }
    EXPECT_EQ(io::first_free_unit(10, 254), 12);
    const int exclude[] = {12, 14};
    EXPECT_EQ(io::first_free_unit(10, 254, exclude), 15);
    EXPECT_EQ(io::first_free_unit(10, 11), -1);
    EXPECT_EQ(io::first_free_unit(13, 13), -1);
    io::close_unit(11);
    EXPECT_EQ(io::first_free_unit(10, 254), 11);
    EXPECT_EQ(io::unit_file_name(13), path("u13"));
    EXPECT_EQ(io::unit_file_name(11), "");
}

// Unit 77 was never opened; the status pointer is optional, and both forms return 0.
TEST_F(UnitsTest, CloseOfAUnitThatIsNotOpenDoesNothing) {
    int st = -99;
    EXPECT_EQ(io::close_unit(77, &st), 0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(io::close_unit(77), 0);
}

// Opening unit 20 again without a close first closes a.txt, and its buffered "kept" line reaches
// the file before b.txt takes the unit.
TEST_F(UnitsTest, ReopeningAnOpenUnitClosesTheFirstFileWithItsOutput) {
    ASSERT_EQ(io::open_unit(20, path("a.txt"), {FileStatus::Replace, Action::Write, Form::Text}), 0);
    io::write_line(20, "kept");
    ASSERT_EQ(io::open_unit(20, path("b.txt"), {FileStatus::Replace, Action::Write, Form::Text}), 0);
    EXPECT_EQ(get_text("a.txt"), "kept\n");
    EXPECT_EQ(io::unit_file_name(20), path("b.txt"));
}

// Traced: "one\r\n" gives "one"; "\n" gives ""; "\r\n" gives "" because a CR just before the LF
// belongs to the line end; "fi\rve" keeps its inner CR; "last" has no LF but is still a line; the
// next read returns kEndOfFile.
TEST_F(UnitsTest, LinesSplitAtLfWithCrBelongingToTheLineEnd) {
    put_text("a.txt", "one\r\ntwo\n\n\r\nfi\rve\nlast");
    ASSERT_EQ(io::open_unit(20, path("a.txt"), {FileStatus::Old, Action::Read, Form::Text}), 0);
    EXPECT_EQ(read_all(20), (std::vector<std::string>{"one", "two", "", "", "fi\rve", "last"}));
    EXPECT_EQ(status_, io::kEndOfFile);
}

// Once the end is reached, reads keep returning kEndOfFile. Text appended on disk through a
// separate stream does not change that. Only rewind_unit clears the end, and reading then starts
// again at "x".
TEST_F(UnitsTest, EndOfFileRepeatsUntilRewind) {
    put_text("a.txt", "x\n");
    ASSERT_EQ(io::open_unit(20, path("a.txt"), {FileStatus::Old, Action::Read, Form::Text}), 0);
    std::string line = "untouched";
    EXPECT_EQ(io::read_line(20, line), 0);
    int st = 0;
    EXPECT_EQ(io::read_line(20, line, &st), io::kEndOfFile);
    EXPECT_EQ(io::read_line(20, line, &st), io::kEndOfFile);
    EXPECT_EQ(st, io::kEndOfFile);
    {
        std::ofstream f(path("a.txt"), std::ios::binary | std::ios::app);
        f << "appended\n";
    }
    EXPECT_EQ(io::read_line(20, line, &st), io::kEndOfFile);
    io::rewind_unit(20);
    EXPECT_EQ(io::read_line(20, line, &st), 0);
    EXPECT_EQ(line, "x");
}

TEST_F(UnitsTest, EmptyFileEndsAtOnce) {
    put_text("a.txt", "");
    ASSERT_EQ(io::open_unit(20, path("a.txt"), {FileStatus::Old, Action::Read, Form::Text}), 0);
    std::string line;
    EXPECT_EQ(io::read_line(20, line, &status_), io::kEndOfFile);
}

// Lines are "first" (ending in CRLF), "", "third" and "fourth" (no LF). Backspace at the start
// does nothing. After "third", two backspaces step back over "third" and then over "", so the next
// read gives "". A backspace after the last line, which has no LF, returns to its start.
TEST_F(UnitsTest, BackspaceStepsBackOneLine) {
    put_text("a.txt", "first\r\n\nthird\nfourth");
    ASSERT_EQ(io::open_unit(20, path("a.txt"), {FileStatus::Old, Action::Read, Form::Text}), 0);
    std::string line;
    io::backspace_unit(20);  // at the start: nothing to step over
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "first");
    io::backspace_unit(20);
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "first");
    ASSERT_EQ(io::read_line(20, line), 0);
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "third");
    io::backspace_unit(20);
    io::backspace_unit(20);
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "");
    ASSERT_EQ(io::read_line(20, line), 0);
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "fourth");  // no LF after it
    io::backspace_unit(20);
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "fourth");
}

// read_all reads "a" and "b", then meets the end. A first backspace undoes only the end, so the
// next read meets the end again. Of the next two backspaces, one undoes that end and the other
// steps back over "b".
TEST_F(UnitsTest, BackspaceOverTheEndOfFileStepsBackOverTheEndOnly) {
    put_text("a.txt", "a\nb\n");
    ASSERT_EQ(io::open_unit(20, path("a.txt"), {FileStatus::Old, Action::Read, Form::Text}), 0);
    EXPECT_EQ(read_all(20).size(), 2u);
    io::backspace_unit(20);
    std::string line;
    EXPECT_EQ(io::read_line(20, line, &status_), io::kEndOfFile);
    io::backspace_unit(20);
    io::backspace_unit(20);
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "b");
}

// The 10000-character line forces backspace to search backward for the LF before it over a stretch
// much longer than one short read would cover.
TEST_F(UnitsTest, BackspaceFindsLinesLongerThanOneReadAhead) {
    const std::string long_line(10000, 'q');
    put_text("a.txt", "x\n" + long_line + "\ny\n");
    ASSERT_EQ(io::open_unit(20, path("a.txt"), {FileStatus::Old, Action::Read, Form::Text}), 0);
    std::string line;
    io::read_line(20, line);
    io::read_line(20, line);
    io::backspace_unit(20);
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, long_line);
    ASSERT_EQ(io::read_line(20, line), 0);
    EXPECT_EQ(line, "y");
}

// Each line gets one LF, an empty line becomes a lone LF, and trailing spaces are kept; the close
// writes the buffered text to disk.
TEST_F(UnitsTest, WrittenLinesEndInLfAndReachTheFileAtClose) {
    ASSERT_EQ(io::open_unit(20, path("w.txt"), {FileStatus::New, Action::Write, Form::Text}), 0);
    io::write_line(20, "alpha");
    io::write_line(20, "");
    io::write_line(20, "gamma  ");
    io::close_unit(20);
    EXPECT_EQ(get_text("w.txt"), "alpha\n\ngamma  \n");
}

// flush_all writes out buffered lines while the unit stays open.
TEST_F(UnitsTest, FlushAllMakesBufferedLinesVisible) {
    ASSERT_EQ(io::open_unit(20, path("w.txt"), {FileStatus::New, Action::Write, Form::Text}), 0);
    io::write_line(20, "held");
    io::flush_all();
    EXPECT_EQ(get_text("w.txt"), "held\n");
}

TEST_F(UnitsTest, WritingAnExistingFileFromItsStartReplacesIt) {
    put_text("w.txt", "1\n2\n3\n");
    ASSERT_EQ(io::open_unit(20, path("w.txt"), {FileStatus::Unknown, Action::Write, Form::Text}), 0);
    io::write_line(20, "new");
    io::close_unit(20);
    EXPECT_EQ(get_text("w.txt"), "new\n");
}

// After reading "1", the writes replace everything that followed. The file ends after "three",
// both when read back on the unit and on disk.
TEST_F(UnitsTest, WritingAfterAReadCutsTheFileThere) {
    put_text("w.txt", "1\n2\n3\n");
    ASSERT_EQ(io::open_unit(20, path("w.txt"), {FileStatus::Old, Action::ReadWrite, Form::Text}), 0);
    std::string line;
    io::read_line(20, line);
    io::write_line(20, "two");
    io::write_line(20, "three");
    io::rewind_unit(20);
    EXPECT_EQ(read_all(20), (std::vector<std::string>{"1", "two", "three"}));
    io::close_unit(20);
    EXPECT_EQ(get_text("w.txt"), "1\ntwo\nthree\n");
}

TEST_F(UnitsTest, LinesLongerThanTheBuffersSurviveARoundTrip) {
    // 3 << 20 is 3145728 characters, written as one line between two short ones and read back
    // intact after a rewind.
    const std::string big(3u << 20, 'z');
    ASSERT_EQ(io::open_unit(20, path("w.txt"), {FileStatus::New, Action::ReadWrite, Form::Text}), 0);
    io::write_line(20, "head");
    io::write_line(20, big);
    io::write_line(20, "tail");
    io::rewind_unit(20);
    EXPECT_EQ(read_all(20), (std::vector<std::string>{"head", big, "tail"}));
}

TEST_F(UnitsTest, OperationsAgainstTheUnitsActionOrFormFail) {
    put_text("r.txt", "x\n");
    ASSERT_EQ(io::open_unit(20, path("r.txt"), {FileStatus::Old, Action::Read, Form::Text}), 0);
    ASSERT_EQ(io::open_unit(21, path("w.txt"), {FileStatus::New, Action::Write, Form::Text}), 0);
    ASSERT_EQ(io::open_unit(22, path("rec.bin"), {FileStatus::New, Action::ReadWrite, Form::Record}), 0);
    int st = 0;
    EXPECT_EQ(io::write_line(20, "no", &st), io::kNotOpen);
    std::string line;
    EXPECT_EQ(io::read_line(21, line, &st), io::kNotOpen);
    EXPECT_EQ(io::read_line(22, line, &st), io::kNotOpen);
    EXPECT_EQ(io::write_line(22, "no", &st), io::kNotOpen);
    EXPECT_EQ(io::read_line(30, line, &st), io::kNotOpen);
    EXPECT_EQ(io::write_line(io::kStdIn, "no", &st), io::kNotOpen);
    EXPECT_EQ(io::read_line(io::kStdOut, line, &st), io::kNotOpen);
    EXPECT_EQ(get_text("r.txt"), "x\n");
}

}  // namespace
