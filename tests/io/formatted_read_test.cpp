// Formatted reads by column and the list read of numbers, on lines given directly and
// on text files.  Expected values are read off the columns by hand.

#include "io/formatted_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "io/format.h"
#include "io/units.h"
#include "io_test_support.h"

namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// The targets of directory-file line 2: "(A4,1X,A4,1X,A5,1X,11I5,1X,A4)".
struct HeaderLine2 {
    std::int32_t nexp = -7;
    std::string sdain = std::string(4, '?');
    std::string trunc = std::string(5, '?');
    std::int32_t ints[11] = {-7, -7, -7, -7, -7, -7, -7, -7, -7, -7, -7};
    std::string dtin = std::string(4, '?');

    int parse(std::string_view line) {
        const io::ReadTarget targets[] = {&nexp,    &sdain,   &trunc,   &ints[0], &ints[1],  &ints[2], &ints[3],
                                          &ints[4], &ints[5], &ints[6], &ints[7], &ints[8], &ints[9], &ints[10],
                                          &dtin};
        return io::parse_formatted_line(line, "(A4,1X,A4,1X,A5,1X,11I5,1X,A4)", targets);
    }
    std::string nexp_text() const {
        char c[4];
        std::memcpy(c, &nexp, 4);
        return std::string(c, 4);
    }
};

// Columns 1-4 QEM1, 6-9 NMC , 11-15 T0062, then 63 20 28 24 6 1 2013 0 1 5 2013 in
// 5-column fields from column 17, and 73-76 0600.
const std::string kLine2 = "QEM1 NMC  T0062    63   20   28   24    6    1 2013    0    1    5 2013 0600";

TEST(FormattedRead, DirectoryHeaderLine) {
    ASSERT_EQ(kLine2.size(), 76u);
    HeaderLine2 h;
    ASSERT_EQ(h.parse(kLine2), 0);
    EXPECT_EQ(h.nexp_text(), "QEM1");  // four characters as four bytes, first first
    EXPECT_EQ(h.sdain, "NMC ");
    EXPECT_EQ(h.trunc, "T0062");
    const std::int32_t expected[11] = {63, 20, 28, 24, 6, 1, 2013, 0, 1, 5, 2013};
    for (int n = 0; n < 11; ++n) EXPECT_EQ(h.ints[n], expected[n]) << "integer " << n + 1;
    EXPECT_EQ(h.dtin, "0600");
}

TEST(FormattedRead, ShortLinesReadAsBlankPaddedAndLongTailsAreIgnored) {
    HeaderLine2 h;
    // Ends after column 31: the rest reads as blanks, so the integers are 0.
    ASSERT_EQ(h.parse(kLine2.substr(0, 31)), 0);
    EXPECT_EQ(h.ints[2], 28);
    for (int n = 3; n < 11; ++n) EXPECT_EQ(h.ints[n], 0) << "integer " << n + 1;
    EXPECT_EQ(h.dtin, "    ");
    // Ends inside the dtin field: its last two characters are blanks.
    ASSERT_EQ(h.parse(kLine2.substr(0, 74)), 0);
    EXPECT_EQ(h.dtin, "06  ");
    // Anything after column 76 is not looked at.
    ASSERT_EQ(h.parse(kLine2 + "XYZ 17 garbage"), 0);
    EXPECT_EQ(h.dtin, "0600");
    EXPECT_EQ(h.ints[10], 2013);
    // An empty line: blank texts and zero integers.
    ASSERT_EQ(h.parse(""), 0);
    EXPECT_EQ(h.nexp_text(), "    ");
    EXPECT_EQ(h.trunc, "     ");
    EXPECT_EQ(h.ints[0], 0);
}

struct IntegerCase {
    const char* field;  // five columns
    std::int32_t value;
};

TEST(FormattedRead, IntegerFieldsIgnoreBlanksAndTakeOneLeadingSign) {
    const std::vector<IntegerCase> cases = {
        {"   63", 63}, {"63   ", 63}, {" 6 3 ", 63}, {"  -12", -12}, {"-  12", -12},
        {"+ 5  ", 5},  {"     ", 0},  {"-0   ", 0},  {"00042", 42},
    };
    for (const IntegerCase& c : cases) {
        std::int32_t value = -7;
        const io::ReadTarget targets[] = {&value};
        EXPECT_EQ(io::parse_formatted_line(c.field, "(I5)", targets), 0) << '"' << c.field << '"';
        EXPECT_EQ(value, c.value) << '"' << c.field << '"';
    }
}

TEST(FormattedRead, MalformedIntegerFieldsAreBadValues) {
    for (const char* field : {"    -", "  + ", "1-2  ", "12a  ", "--1  ", "+-1  ", "1.0  ", "\t1   ", "1e3  "}) {
        std::int32_t value = -7;
        const io::ReadTarget targets[] = {&value};
        EXPECT_EQ(io::parse_formatted_line(field, "(I5)", targets), io::kBadValue) << '"' << field << '"';
        EXPECT_EQ(value, -7) << '"' << field << '"';
    }
    // The 4-byte range, exactly.
    struct Range {
        const char* field;
        int status;
        std::int32_t value;
    };
    for (const Range& r : {Range{" 2147483647", 0, 2147483647}, Range{"-2147483648", 0, -2147483647 - 1},
                           Range{" 2147483648", io::kBadValue, -7}, Range{"-2147483649", io::kBadValue, -7},
                           Range{"99999999999", io::kBadValue, -7}}) {
        std::int32_t value = -7;
        const io::ReadTarget targets[] = {&value};
        EXPECT_EQ(io::parse_formatted_line(r.field, "(I11)", targets), r.status) << r.field;
        EXPECT_EQ(value, r.value) << r.field;
    }
}

TEST(FormattedRead, AFaultyFieldKeepsWhatWasStoredBeforeIt) {
    HeaderLine2 h;
    std::string line = kLine2;
    line.replace(31, 5, " 2x4 ");  // the fourth integer, columns 32-36
    EXPECT_EQ(h.parse(line), io::kBadValue);
    EXPECT_EQ(h.trunc, "T0062");
    EXPECT_EQ(h.ints[2], 28);
    EXPECT_EQ(h.ints[3], -7);
    EXPECT_EQ(h.dtin, "????");
}

// One field-directory line: "(A40,2X,A4,2X,I8,3X,I4,4X,I3)".
struct DirectoryEntry {
    std::string name = std::string(40, '?');
    std::string prodia = std::string(4, '?');
    std::int32_t nharm = -7, nlevs = -7, fldunit = -7;

    int parse(std::string_view line) {
        const io::ReadTarget targets[] = {&name, &prodia, &nharm, &nlevs, &fldunit};
        return io::parse_formatted_line(line, "(A40,2X,A4,2X,I8,3X,I4,4X,I3)", targets);
    }
};

TEST(FormattedRead, FieldDirectoryLines) {
    const std::string name = "VIRTUAL TEMPERATURE" + blanks(21);
    // 1-40 name, 41-42 skipped, 43-46 prodia, 47-48 skipped, 49-56 nharm, 57-59 skipped,
    // 60-63 nlevs, 64-67 skipped, 68-70 fldunit.
    const std::string line = name + "xx" + "SPHC" + "yy" + "    4032" + "zzz" + "  28" + "wwww" + " 12";
    ASSERT_EQ(line.size(), 70u);
    DirectoryEntry e;
    ASSERT_EQ(e.parse(line), 0);
    EXPECT_EQ(e.name, name);
    EXPECT_EQ(e.prodia, "SPHC");
    EXPECT_EQ(e.nharm, 4032);
    EXPECT_EQ(e.nlevs, 28);
    EXPECT_EQ(e.fldunit, 12);

    // A signed and a short line: the missing columns are blanks.
    DirectoryEntry s;
    ASSERT_EQ(s.parse(name + "  " + "DIAG" + "  " + "      -1" + "   " + "  -3"), 0);
    EXPECT_EQ(s.prodia, "DIAG");
    EXPECT_EQ(s.nharm, -1);
    EXPECT_EQ(s.nlevs, -3);
    EXPECT_EQ(s.fldunit, 0);

    // A blank line is an entry of blanks and zeros.
    DirectoryEntry b;
    ASSERT_EQ(b.parse(""), 0);
    EXPECT_EQ(b.name, blanks(40));
    EXPECT_EQ(b.prodia, blanks(4));
    EXPECT_EQ(b.nharm, 0);
    EXPECT_EQ(b.nlevs, 0);
    EXPECT_EQ(b.fldunit, 0);

    // Letters in columns 49-56: the name and prodia are stored, nharm is not.
    DirectoryEntry bad;
    EXPECT_EQ(bad.parse(name + "  SPHC  ABCDEFGH" + "   " + "  28"), io::kBadValue);
    EXPECT_EQ(bad.name, name);
    EXPECT_EQ(bad.prodia, "SPHC");
    EXPECT_EQ(bad.nharm, -7);
    EXPECT_EQ(bad.nlevs, -7);
}

TEST(FormattedRead, TextFieldsWiderOrNarrowerThanTheirTargets) {
    // "(2A41)" into a 41- and a 40-character text: column 42 is in neither.
    std::string line3;
    for (int c = 0; c < 82; ++c) line3 += static_cast<char>('!' + c);
    std::string jttl(41, '?'), specal(40, '?');
    {
        const io::ReadTarget targets[] = {&jttl, &specal};
        ASSERT_EQ(io::parse_formatted_line(line3, "(2A41)", targets), 0);
    }
    EXPECT_EQ(jttl, line3.substr(0, 41));
    EXPECT_EQ(specal, line3.substr(42, 40));

    // "(A40)" into the 82-character buffer: the 40 characters and 42 blanks.
    std::string mensa = "#" + blanks(81);
    {
        const io::ReadTarget targets[] = {&mensa};
        ASSERT_EQ(io::parse_formatted_line(line3, "(A40)", targets), 0);
    }
    EXPECT_EQ(mensa, line3.substr(0, 40) + blanks(42));

    // "(A13,A15)" into the 82-character buffer and a 20-character name: columns 14-28
    // followed by 5 blanks.
    std::string name(20, '?');
    {
        const std::string config = "SPC FILE NAM:fct.20130101   extra";
        const io::ReadTarget targets[] = {&mensa, &name};
        ASSERT_EQ(io::parse_formatted_line(config, "(A13,A15)", targets), 0);
        EXPECT_EQ(mensa, "SPC FILE NAM:" + blanks(69));
        EXPECT_EQ(name, "fct.20130101" + blanks(8));
    }

    // "(A4,2x,A26)" into 40-character texts; "(A6,I4)" for the variable count.
    std::string vlable(40, '\0'), vname(40, '\0');
    {
        const io::ReadTarget targets[] = {&vlable, &vname};
        ASSERT_EQ(io::parse_formatted_line("TEMP  Virtual temperature [K]", "(A4,2x,A26)", targets), 0);
    }
    EXPECT_EQ(vlable, "TEMP" + blanks(36));
    EXPECT_EQ(vname, "Virtual temperature [K]" + blanks(17));
    std::int32_t nvars = -7;
    {
        const io::ReadTarget targets[] = {&mensa, &nvars};
        ASSERT_EQ(io::parse_formatted_line("NVARS:  12", "(A6,I4)", targets), 0);
    }
    EXPECT_EQ(nvars, 12);

    // A without width takes the target's length; lower case and blanks in the literal.
    std::string four(4, '?');
    {
        const io::ReadTarget targets[] = {&four};
        ASSERT_EQ(io::parse_formatted_line("abcdefg", "( a )", targets), 0);
    }
    EXPECT_EQ(four, "abcd");
}

TEST(FormattedRead, TargetsAndFieldsThatDoNotMatch) {
    std::int32_t a = -7, b = -7;
    // Fewer targets than fields: the read stops after the last target.
    {
        const io::ReadTarget targets[] = {&a};
        EXPECT_EQ(io::parse_formatted_line(" 1 2", "(I2,I2)", targets), 0);
        EXPECT_EQ(a, 1);
    }
    // More targets than fields would need a second line, which one line does not have.
    {
        const io::ReadTarget targets[] = {&a, &b};
        EXPECT_EQ(io::parse_formatted_line(" 3 4", "(I2)", targets), io::kEndOfFile);
        EXPECT_EQ(a, 3);
    }
    // An I field for a text, and formats that cannot be parsed.
    std::string s(3, '?');
    {
        const io::ReadTarget targets[] = {&s};
        EXPECT_EQ(io::parse_formatted_line("123", "(I3)", targets), io::kBadFormat);
        EXPECT_EQ(io::parse_formatted_line("123", "(A3", targets), io::kBadFormat);
        EXPECT_EQ(io::parse_formatted_line("123", "(F3.1)", targets), io::kBadFormat);
    }
}

// ---- the list read ----

// Hands out the given lines, then the end of the file.
struct Lines {
    std::vector<std::string> lines;
    std::size_t next = 0;
    io::LineSource source() {
        return [this](std::string& out) {
            if (next == lines.size()) return io::kEndOfFile;
            out = lines[next++];
            return 0;
        };
    }
};

TEST(ListRead, ValuesInGroupsOfFive) {
    // Seven values where five are due: the sixth and seventh are not read; the next
    // group starts on the next line.
    Lines seven{{"0.1 0.1 0.2 0.2 0.1 9.5 9.5", "0.3 0.0"}};
    double group[5] = {};
    ASSERT_EQ(io::parse_list(seven.source(), group), 0);
    EXPECT_EQ(std::vector<double>(group, group + 5), (std::vector<double>{0.1, 0.1, 0.2, 0.2, 0.1}));
    double rest[2] = {};
    ASSERT_EQ(io::parse_list(seven.source(), rest), 0);
    EXPECT_EQ(rest[0], 0.3);
    EXPECT_EQ(rest[1], 0.0);

    // Three where five are due: two more from the next line, whose sixth value is skipped.
    Lines three{{"1 2 3", "4 5 6", "7"}};
    ASSERT_EQ(io::parse_list(three.source(), group), 0);
    EXPECT_EQ(std::vector<double>(group, group + 5), (std::vector<double>{1, 2, 3, 4, 5}));
    double last[1] = {};
    ASSERT_EQ(io::parse_list(three.source(), last), 0);
    EXPECT_EQ(last[0], 7.0);
    EXPECT_EQ(io::parse_list(three.source(), last), io::kEndOfFile);
}

TEST(ListRead, SeparatorsAndNumberForms) {
    Lines lines{{" 0.1,0.2 , 0.3,\t0.4\t\t", "", "   ", "5.,", ".5 -.25 +4 1.5D-2 2d1 1E+2 -3e-1 0.035"}};
    double v[13] = {};
    ASSERT_EQ(io::parse_list(lines.source(), v), 0);
    const std::vector<double> expected = {0.1, 0.2, 0.3, 0.4, 5.0, 0.5, -0.25, 4.0, 0.015, 20.0, 100.0, -0.3, 0.035};
    EXPECT_EQ(std::vector<double>(v, v + 13), expected);
}

TEST(ListRead, ExtremeMagnitudes) {
    Lines lines{{"1e-400 -1D-400 1.7976931348623157e308 4.9406564584124654E-324"}};
    double v[4] = {1, 1, 1, 1};
    ASSERT_EQ(io::parse_list(lines.source(), v), 0);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_TRUE(std::signbit(v[1]));
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], std::numeric_limits<double>::max());
    EXPECT_EQ(v[3], std::numeric_limits<double>::denorm_min());
}

TEST(ListRead, MalformedValues) {
    for (const char* line : {"0.1 abc", "1.2.3", "1e", "1e+", "--1", "+", ".", "1,,2", ",1", "1/2", "0x10", "1e400",
                             "nan", "inf", "1 2 3 4 five", "1.0q0"}) {
        Lines lines{{line, "9 9 9 9 9"}};
        double v[5] = {};
        EXPECT_EQ(io::parse_list(lines.source(), v), io::kBadValue) << '"' << line << '"';
    }
    // Values before the faulty one are stored.
    Lines lines{{"1 2 x"}};
    double v[3] = {-1, -1, -1};
    EXPECT_EQ(io::parse_list(lines.source(), v), io::kBadValue);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 2.0);
}

TEST(ListRead, TheEndOfTheFileBeforeTheLastValue) {
    Lines lines{{"1 2"}};
    double v[5] = {};
    EXPECT_EQ(io::parse_list(lines.source(), v), io::kEndOfFile);
    Lines none{{}};
    EXPECT_EQ(io::parse_list(none.source(), v), io::kEndOfFile);
}

// ---- on files ----

// Writes a file into the test's directory and gives its path.
class TextFileTest : public io_test::TempDirTest {
protected:
    std::string write_file(const char* name, const std::string& text) const {
        put_text(name, text);
        return path(name);
    }
};

TEST_F(TextFileTest, DirectoryFileHeaderThicknessesAndEntries) {
    // Seven layers: a line of five (plus an ignored sixth value) and a line of two.
    const std::string dir = "QEM DIRECTORY TITLE \n" + kLine2 + "\r\n" + std::string(41, 'J') + "-" +
                            std::string(40, 'S') + "\n" + "0.1 0.1 0.2 0.2 0.1 0.7\n" + "0.15,0.15\n" +
                            std::string(40, 'N') + "  SPHC    4032   " + "  28\n";
    const std::string p = write_file("dir.txt", dir);
    ASSERT_EQ(io::open_unit(40, p, {io::FileStatus::Old, io::Action::Read, io::Form::Text}), 0);

    std::string ittl(20, '?');
    ASSERT_EQ(io::read_formatted(40, "(A20)", nullptr, &ittl), 0);
    EXPECT_EQ(ittl, "QEM DIRECTORY TITLE ");

    HeaderLine2 h;
    int iostat = -7;
    const io::ReadTarget targets[] = {&h.nexp,    &h.sdain,   &h.trunc,   &h.ints[0], &h.ints[1],
                                      &h.ints[2], &h.ints[3], &h.ints[4], &h.ints[5], &h.ints[6],
                                      &h.ints[7], &h.ints[8], &h.ints[9], &h.ints[10], &h.dtin};
    ASSERT_EQ(io::read_formatted_targets(40, "(A4,1X,A4,1X,A5,1X,11I5,1X,A4)", targets, &iostat), 0);
    EXPECT_EQ(iostat, 0);
    EXPECT_EQ(h.ints[2], 28);
    EXPECT_EQ(h.dtin, "0600");  // the CR belongs to the line end

    std::string jttl(41, '?'), specal(40, '?');
    ASSERT_EQ(io::read_formatted(40, "(2A41)", nullptr, &jttl, &specal), 0);
    EXPECT_EQ(jttl, std::string(41, 'J'));
    EXPECT_EQ(specal, std::string(40, 'S'));

    double delsig[7] = {};
    ASSERT_EQ(io::read_list(40, std::span<double>(delsig, 5)), 0);
    ASSERT_EQ(io::read_list(40, std::span<double>(delsig + 5, 2)), 0);
    EXPECT_EQ(std::vector<double>(delsig, delsig + 7), (std::vector<double>{0.1, 0.1, 0.2, 0.2, 0.1, 0.15, 0.15}));

    DirectoryEntry e;
    const io::ReadTarget entry[] = {&e.name, &e.prodia, &e.nharm, &e.nlevs, &e.fldunit};
    ASSERT_EQ(io::read_formatted_targets(40, "(A40,2X,A4,2X,I8,3X,I4,4X,I3)", entry, &iostat), 0);
    EXPECT_EQ(e.name, std::string(40, 'N'));
    EXPECT_EQ(e.nharm, 4032);
    EXPECT_EQ(e.nlevs, 28);
    EXPECT_EQ(e.fldunit, 0);
    // The end of the file, reported through the status.
    EXPECT_EQ(io::read_formatted_targets(40, "(A40,2X,A4,2X,I8,3X,I4,4X,I3)", entry, &iostat), io::kEndOfFile);
    EXPECT_EQ(iostat, io::kEndOfFile);
}

TEST_F(TextFileTest, OneLinePerReadAndStatusesOfBadLines) {
    const std::string p = write_file("lines.txt", "  12 trailing\n  ab\n  34\n");
    ASSERT_EQ(io::open_unit(41, p, {io::FileStatus::Old, io::Action::Read, io::Form::Text}), 0);
    std::int32_t v = -7;
    int iostat = -7;
    ASSERT_EQ(io::read_formatted(41, "(I4)", &iostat, &v), 0);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(io::read_formatted(41, "(I4)", &iostat, &v), io::kBadValue);
    EXPECT_EQ(iostat, io::kBadValue);
    // The faulty line is consumed; the next read takes the next line.
    ASSERT_EQ(io::read_formatted(41, "(I4)", &iostat, &v), 0);
    EXPECT_EQ(iostat, 0);
    EXPECT_EQ(v, 34);
    // A read without targets passes over a line.
    EXPECT_EQ(io::read_formatted(41, "(A)", &iostat), io::kEndOfFile);
}

TEST_F(TextFileTest, ASlashInAReadFormatMovesToTheNextLine) {
    const std::string p = write_file("slash.txt", "  1\n  2\n  3\n");
    ASSERT_EQ(io::open_unit(42, p, {io::FileStatus::Old, io::Action::Read, io::Form::Text}), 0);
    std::int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(io::read_formatted(42, "(I3/I3)", nullptr, &a, &b), 0);
    ASSERT_EQ(io::read_formatted(42, "(I3)", nullptr, &c), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
}

// The configuration reader's pattern: lines read with "(A40)" while they begin with "#",
// "$" or a blank, then one step back so that the first other line is read again; with
// CR LF line ends, an empty line and a blank-only line among the comments.
TEST_F(TextFileTest, CommentSkipThenOneStepBackRereadsTheFirstDataLine) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        const std::string e = eol;
        const std::string p = write_file("wavemap.config", "# comment" + e + e + "$ more" + e + "   " + e +
                                                               "SPC FILE NAM:fct.20130101" + e + "# data" + e);
        ASSERT_EQ(io::open_unit(46, p, {io::FileStatus::Old, io::Action::Read, io::Form::Text}), 0);
        std::string mensa = "#" + blanks(81);
        int lines_read = 0;
        while (mensa[0] == '#' || mensa[0] == '$' || mensa[0] == ' ') {
            ASSERT_EQ(io::read_formatted(46, "(A40)", nullptr, &mensa), 0);
            ++lines_read;
        }
        EXPECT_EQ(lines_read, 5);
        io::backspace_unit(46);
        std::string name(20, '?');
        ASSERT_EQ(io::read_formatted(46, "(A13,A15)", nullptr, &mensa, &name), 0);
        EXPECT_EQ(name, "fct.20130101" + blanks(8));
        // A line after the first data line is data, whatever it begins with.
        std::string next(10, '?');
        ASSERT_EQ(io::read_formatted(46, "(A10)", nullptr, &next), 0);
        EXPECT_EQ(next, "# data" + blanks(4));
        io::close_unit(46);
    }
}

TEST_F(TextFileTest, ReadsWithoutAStatusEndTheProcessOnFailure) {
    const std::string bad = write_file("bad.txt", "  x1\n");
    EXPECT_EXIT(
        {
            io::open_unit(43, bad, {io::FileStatus::Old, io::Action::Read, io::Form::Text});
            std::int32_t v = 0;
            io::read_formatted(43, "(I4)", nullptr, &v);
        },
        ::testing::ExitedWithCode(127), "unit 43");
    const std::string short_list = write_file("short.txt", "0.5 0.5\n");
    EXPECT_EXIT(
        {
            io::open_unit(44, short_list, {io::FileStatus::Old, io::Action::Read, io::Form::Text});
            double v[5];
            io::read_list(44, v);
        },
        ::testing::ExitedWithCode(127), "unit 44");
    const std::string bad_list = write_file("badlist.txt", "0.5 0.5/\n");
    EXPECT_EXIT(
        {
            io::open_unit(45, bad_list, {io::FileStatus::Old, io::Action::Read, io::Form::Text});
            double v[2];
            io::read_list(45, v);
        },
        ::testing::ExitedWithCode(127), "unit 45");
}

}  // namespace
