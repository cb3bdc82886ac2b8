// Formatted lines: the walker alone, the editors alone, and whole statements compared
// byte for byte with texts worked out by hand from the format rules.

#include "io/format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "io/format_editors.h"
#include "io/format_walker.h"
#include "io/units.h"
#include "io_test_support.h"

namespace {

using io::FormatValue;
using io::detail::EditDescriptor;
using io::detail::EditKind;

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Each builder picks a FormatValue constructor by its parameter type, so integer(3) is held as an
// integer and real(1.0) as a real; the two are edited differently (an integer under F becomes the
// equal real, a text under A is copied).
FormatValue text(std::string_view s) { return FormatValue(s); }
FormatValue integer(std::int64_t v) { return FormatValue(v); }
FormatValue real(double v) { return FormatValue(v); }

// ---- the walker, with a sink that records what it hands out ----

std::vector<EditDescriptor> walk(std::string_view format, int descriptors, bool revert_at_end) {
    // The parsed format is filled in place; a non-zero status fails the test with the format
    // string in the message, but the walk still goes on.
    io::detail::ParsedFormat parsed;
    EXPECT_EQ(io::detail::parse_format(format, parsed), 0) << format;
    io::detail::FormatWalker walker(parsed);
    std::vector<EditDescriptor> seen;
    // `descriptors` caps the result; with reversion on, the walker never runs dry, so without the
    // cap this loop would not end.
    while (static_cast<int>(seen.size()) < descriptors) {
        const auto d = walker.next();
        // An empty result from next() means the end of the format was reached; without reversion
        // that ends the walk, otherwise a marker is recorded, revert() moves the walker back, and
        // the loop checks the cap again before asking for more.
        if (!d) {
            if (!revert_at_end) break;
            // Width -99 tells the reversion marker apart from a real slash, which is also NewLine
            // but has width 0; the Revert constant below is this same value.
            seen.push_back({EditKind::NewLine, -99, 0});  // marks the reversion
            walker.revert();
            continue;
        }
        seen.push_back(*d);
    }
    return seen;
}

// Width -1 stands for a bare A with no width, the form the editors take as "the whole text".
constexpr EditDescriptor A(int w = -1) { return {EditKind::Text, w, 0}; }
constexpr EditDescriptor I(int w) { return {EditKind::Integer, w, 0}; }
constexpr EditDescriptor F(int w, int d) { return {EditKind::Fixed, w, d}; }
// For a skip the width field holds the number of blanks.
constexpr EditDescriptor X(int n) { return {EditKind::Skip, n, 0}; }
constexpr EditDescriptor Slash{EditKind::NewLine, 0, 0};
constexpr EditDescriptor Revert{EditKind::NewLine, -99, 0};

// Repeat counts expand in place and groups in order: 3(I3) gives three I(3), and 2(I1,2(I2)) gives
// I1 I2 I2 twice.
TEST(FormatWalker, ExpandsRepeatsAndGroupsInOrder) {
    EXPECT_EQ(walk("(A8,A7,I5,3(I3),2(F10.2))", 100, false),
              (std::vector<EditDescriptor>{A(8), A(7), I(5), I(3), I(3), I(3), F(10, 2), F(10, 2)}));
    EXPECT_EQ(walk("(/,a,i3,a,f12.8,/)", 100, false),
              (std::vector<EditDescriptor>{Slash, A(), I(3), A(), F(12, 8), Slash}));
    EXPECT_EQ(walk("(2(1x,A))", 100, false), (std::vector<EditDescriptor>{X(1), A(), X(1), A()}));
    EXPECT_EQ(walk("(4A)", 100, false), (std::vector<EditDescriptor>{A(), A(), A(), A()}));
    EXPECT_EQ(walk("(2A41)", 100, false), (std::vector<EditDescriptor>{A(41), A(41)}));
    EXPECT_EQ(walk("(A4,2x,A26)", 100, false), (std::vector<EditDescriptor>{A(4), X(2), A(26)}));
    EXPECT_EQ(walk("(2(I1,2(I2)))", 100, false),
              (std::vector<EditDescriptor>{I(1), I(2), I(2), I(1), I(2), I(2)}));
    // A slash also separates descriptors without commas, so "A/I2" gives three entries.
    EXPECT_EQ(walk("(A/I2)", 100, false), (std::vector<EditDescriptor>{A(), Slash, I(2)}));
}

TEST(FormatWalker, IgnoresBlanksAndCase) {
    EXPECT_EQ(walk("(   A   )", 100, false), std::vector<EditDescriptor>{A()});
    EXPECT_EQ(walk("( A)", 100, false), std::vector<EditDescriptor>{A()});
    // Blanks are dropped even inside numbers ("a 1 2" is A(12), "F 1 0 . 2" is F(10,2)), and lower
    // case letters are read as upper case.
    EXPECT_EQ(walk(" ( a 1 2 , 1 X , i 3 , F 1 0 . 2 ) ", 100, false),
              (std::vector<EditDescriptor>{A(12), X(1), I(3), F(10, 2)}));
}

// Traced for the second case with a cap of 13: seven descriptors, the marker, then the last
// outermost group 3(I2) and the I4 after it (four), then the marker again: 7 + 1 + 4 + 1 = 13.
TEST(FormatWalker, RevertsToTheLastOutermostGroupWithItsRepeatCount) {
    // No inner group: back to the start.
    EXPECT_EQ(walk("(A,I2)", 6, true), (std::vector<EditDescriptor>{A(), I(2), Revert, A(), I(2), Revert}));
    // The last group of the outermost level, then on to the end of the format.
    EXPECT_EQ(walk("(2(I1),A,3(I2),I4)", 13, true),
              (std::vector<EditDescriptor>{I(1), I(1), A(), I(2), I(2), I(2), I(4), Revert, I(2), I(2), I(2), I(4),
                                           Revert}));
    // Nested groups: the outermost one counts, not the innermost.
    EXPECT_EQ(walk("(A,2(I1,2(I2)))", 11, true),
              (std::vector<EditDescriptor>{A(), I(1), I(2), I(2), I(1), I(2), I(2), Revert, I(1), I(2), I(2)}));
}

TEST(FormatWalker, RefusesMalformedLiterals) {
    // One ParsedFormat is reused for every bad string; each must give kBadFormat, whatever the
    // earlier calls left in it.
    io::detail::ParsedFormat parsed;
    for (const char* bad : {"", "A", "(A", "A)", "(Q5)", "(F10)", "(F10.)", "(0A)", "(A0)", "(I)", "(A,I3)x",
                            "((A)", "(3)", "(A 2 B)"})
        EXPECT_EQ(io::detail::parse_format(bad, parsed), io::kBadFormat) << bad;
}

// ---- the editors ----

TEST(FormatEditors, Text) {
    // Width -1 copies the text; a wider field pads on the left; a narrower one keeps the leftmost
    // bytes.
    EXPECT_EQ(io::detail::edit_text("abc", -1), "abc");
    EXPECT_EQ(io::detail::edit_text("", -1), "");
    EXPECT_EQ(io::detail::edit_text("abc", 5), "  abc");
    EXPECT_EQ(io::detail::edit_text("abc", 3), "abc");
    EXPECT_EQ(io::detail::edit_text("abcdef", 2), "ab");
    EXPECT_EQ(io::detail::edit_text("fct20130101.bin", 7), "fct2013");
    // Bytes, not characters: the cut may fall inside "é" (0xC3 0xA9).
    EXPECT_EQ(io::detail::edit_text("\xC3\xA9t\xC3\xA9", 4), "\xC3\xA9t\xC3");
}

// Fields are right-aligned and the minus sign takes a column: -10 fits in 3 but fills 2 with
// asterisks; width 0 gives just the digits the value needs.
TEST(FormatEditors, Integer) {
    EXPECT_EQ(io::detail::edit_integer(2013, 4), "2013");
    EXPECT_EQ(io::detail::edit_integer(0, 2), " 0");
    EXPECT_EQ(io::detail::edit_integer(5, 5), "    5");
    EXPECT_EQ(io::detail::edit_integer(-42, 5), "  -42");
    EXPECT_EQ(io::detail::edit_integer(1000, 3), "***");
    EXPECT_EQ(io::detail::edit_integer(-10, 2), "**");
    EXPECT_EQ(io::detail::edit_integer(-10, 3), "-10");
    EXPECT_EQ(io::detail::edit_integer(-123, 0), "-123");
}

TEST(FormatEditors, Fixed) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int w, d;
        std::string text;
    };
    // Each case lists the value, the width w, the decimals d and the expected field of exactly w
    // bytes.
    const std::vector<Case> cases = {
        {0.5, 10, 2, "      0.50"},
        {0.0, 12, 8, "  0.00000000"},
        {1.0, 12, 8, "  1.00000000"},
        {0.99, 12, 8, "  0.99000000"},
        {1013.25, 10, 2, "   1013.25"},
        {-1013.25, 10, 2, "  -1013.25"},
        {28.0, 10, 2, "     28.00"},
        // Negative values that round to zero, and a negative zero, keep the sign.
        {-0.001, 5, 2, "-0.00"},
        {-0.0, 10, 2, "     -0.00"},
        // Exact binary ties round to even: 0.125 and 0.375 are exact, 2.5 and 3.5 too.
        {0.125, 5, 2, " 0.12"},
        {0.375, 5, 2, " 0.38"},
        // Rounding starts from the exact binary value: 2.675 is 2.67499999999999982236...
        // and 1.005 is 1.00499999999999989342..., both just below the tie.
        {2.675, 6, 2, "  2.67"},
        {1.005, 6, 2, "  1.00"},
        {-2.675, 6, 2, " -2.67"},
        {2.5, 3, 0, " 2."},
        {3.5, 3, 0, " 4."},
        // The leading zero gives way only when the field is one short for it.
        {0.5, 3, 2, ".50"},
        {-0.5, 4, 2, "-.50"},
        {0.5, 2, 2, "**"},
        // Too wide: the whole field in asterisks.
        {10000000.0, 10, 2, "**********"},
        {9999999.99, 10, 2, "9999999.99"},
        {-1000000.0, 10, 2, "**********"},
        {-999999.99, 10, 2, "-999999.99"},
        {inf, 10, 2, "       Inf"},
        {-inf, 10, 2, "      -Inf"},
        {std::numeric_limits<double>::quiet_NaN(), 10, 2, "       NaN"},
        {-inf, 3, 1, "***"},
        {inf, 2, 1, "**"},
    };
    // On a failure the message shows the value and the descriptor as F<w>.<d>.
    for (const Case& c : cases)
        EXPECT_EQ(io::detail::edit_fixed(c.value, c.w, c.d), c.text) << c.value << " F" << c.w << "." << c.d;
}

// ---- whole statements ----

struct StatementCase {
    const char* format;
    std::vector<FormatValue> values;
    // Expected output, one string per line and without line ends.
    std::vector<std::string> lines;
};

TEST(FormatLines, StatementsOfTheReportAndTheMessages) {
    // The "é" takes two bytes, so the text is 63 bytes although it shows 62 characters; A62 keeps
    // the first 62 bytes and so drops one trailing '%'.
    const std::string pressao = "%%%%%%%%%%%%%%    Pressao Atmosf\xC3\xA9rica          %%%%%%%%%%%%%%%";
    ASSERT_EQ(pressao.size(), 63u);
    const std::vector<StatementCase> cases = {
        {"(A30,I4,3(I2))",
         {text(" Analysis date(YYYYMMDDHH): "), integer(2013), integer(1), integer(5), integer(0)},
         {"   Analysis date(YYYYMMDDHH): 2013 1 5 0"}},
        {"(A30,I4,3(I2))",
         {text(" Forecast date(YYYYMMDDHH): "), integer(0), integer(0), integer(0), integer(0)},
         {"   Forecast date(YYYYMMDDHH):    0 0 0 0"}},
        {"(A30,I4,3(I2))",
         {text(" Analysis date(YYYYMMDDHH): "), integer(20130), integer(12), integer(100), integer(-1)},
         {"   Analysis date(YYYYMMDDHH): ****12**-1"}},
        {"(A62)",
         {text(pressao)},
         {"%%%%%%%%%%%%%%    Pressao Atmosf\xC3\xA9rica          %%%%%%%%%%%%%%"}},
        {"(/,a,i3,a,f12.8,/)",
         {text(" kmax = "), integer(2), text(" sum del = "), real(1.0)},
         {"", " kmax =   2 sum del =   1.00000000", ""}},
        {"(/,a,i3,a,f12.8,/)",
         {text(" kmax = "), integer(0), text(" sum del = "), real(0.0)},
         {"", " kmax =   0 sum del =   0.00000000", ""}},
        {"(A6,A20)", {text("DSET ^"), text("fct20130101.RH.bin")}, {"DSET ^  fct20130101.RH.bin"}},
        {"(A6,A20)", {text("DSET ^"), text("abcdefghijklmnopqrstuvwxyz")}, {"DSET ^abcdefghijklmnopqrst"}},
        {"(A4,1X,I2)", {text("VARS"), integer(8)}, {"VARS  8"}},
        {"(A4,I3,I3,2X,A26)",
         {text("PSLC"), integer(1), integer(99), text("Presure at surface [hPa]")},
         {"PSLC  1 99    Presure at surface [hPa]"}},
        {"(A4,I3,I3,2X,A36)",
         {text("Ursv"), integer(28), integer(99), text("Sum of Relative humidity saturate[%]")},
         {"Ursv 28 99  Sum of Relative humidity saturate[%]"}},
        {"(A7)", {text("ENDVARS")}, {"ENDVARS"}},
        {"( A)",
         {text("Variable  File_Name   YYYY MM DD HH  Antartico  HemiSul  Tropical  HemiNorte   Artico")},
         {"Variable  File_Name   YYYY MM DD HH  Antartico  HemiSul  Tropical  HemiNorte   Artico"}},
        {"(A14,A7,I5,3(I3),5(F10.2))",
         {text("#URnegCONdomi_"), text("fct2013"), integer(2013), integer(1), integer(5), integer(0), real(0.0),
          real(12.0), real(345.5), real(10000000.0), real(-0.25)},
         {"#URnegCONdomi_fct2013 2013  1  5  0      0.00     12.00    345.50**********     -0.25"}},
        {"(A)", {text("Program qvcheck ends  normaly")}, {"Program qvcheck ends  normaly"}},
        // An integer under A: its digits, no padding; the second value starts a new line.
        {"(A)",
         {text("!!! wrong header file dir.20130101"), integer(5010)},
         {"!!! wrong header file dir.20130101", "5010"}},
        {"(A)", {text("")}, {""}},
        {"(   A   )", {text("QEM warning =>")}, {"QEM warning =>"}},
        {"(4A)",
         {text("Error at "), text("ReadHead_"), text(" : "), text("bad")},
         {"Error at ReadHead_ : bad"}},
        {"(4A)", {text("a"), text("b"), text("c")}, {"abc"}},
        {"(1(1x,A))", {text(":: QEM_Open( ... )")}, {" :: QEM_Open( ... )"}},
        // Fewer values than fields: the X before the missing value is not written.
        {"(3(1x,A))", {text("a"), text("b")}, {" a b"}},
        {"(2(1x,A))", {text(" ")}, {"  "}},
        {"(2(1x,A))", {text("a"), text("b"), text("c")}, {" a b", " c"}},
        {"(1A)",
         {text(":: WriteFields_Serial( ... )"), text(": ERROR to write QEM file")},
         {":: WriteFields_Serial( ... )", ": ERROR to write QEM file"}},
        {"(A,1x,A,1x,A)", {text("QEM error =>"), text("Open_( ... )"), text("x")}, {"QEM error => Open_( ... ) x"}},
        {"(A,1x,A,1x,A,1x,I3)",
         {text("a"), text("b"), text("c"), integer(1000)},
         {"a b c ***"}},
        {"(A,1x,A,I3)", {text("a"), text("b"), integer(7)}, {"a b  7"}},
        {"(I4,1x,A,1x,I4)", {integer(64), text(" .ne. "), integer(32)}, {"  64  .ne.    32"}},
        {"(I4,1x,A,1x,I4)", {integer(12345), text(" .ne. "), integer(-1)}, {"****  .ne.    -1"}},
        {"(2A,I5,1x,A,1x,I5)",
         {text(":: QEM_SendField( ... )"), text(": ERROR to send field from"), integer(3), text("to"), integer(0)},
         {":: QEM_SendField( ... ): ERROR to send field from    3 to     0"}},
        // X after the last value moves nothing onto the line; between values it leaves blanks.
        {"(A,2X)", {text("ab")}, {"ab"}},
        {"(A,2X,A)", {text("ab"), text("cd")}, {"ab  cd"}},
        // A / still ends the line after the last value, also around a reversion.
        {"(A,/)", {text("a"), text("b")}, {"a", "", "b", ""}},
        // Reversion to the last outermost group, with its repeat count, then to the end.
        {"(A,2(I2,I3))",
         {text("x"), integer(1), integer(2), integer(3), integer(4), integer(5), integer(6)},
         {"x 1  2 3  4", " 5  6"}},
        {"(2(I1),A,3(I2),I4)",
         {integer(1), integer(2), text("a"), integer(3), integer(4), integer(5), integer(6), integer(7), integer(8),
          integer(9)},
         {"12a 3 4 5   6", " 7 8 9"}},
        // No values: the statement still writes its line.
        {"(A)", {}, {""}},
        {"(/)", {}, {"", ""}},
        // An integer under F is the equal real; a text under I or F fills the field.
        {"(F6.1)", {integer(3)}, {"   3.0"}},
        {"(I3,F4.1)", {text("x"), text("y")}, {"*******"}},
        // One decimal: the zero before the point gives way only when the field is one short.
        {"(F3.1)", {real(0.5)}, {"0.5"}},
        {"(F2.1)", {real(0.5)}, {".5"}},
        {"(F2.1)", {real(0.04)}, {".0"}},
        {"(F3.1)", {real(-0.5)}, {"-.5"}},
        {"(F2.1)", {real(-0.5)}, {"**"}},
    };
    // The status starts at -7, so the check below proves that format_lines set it to 0 rather than
    // leaving it untouched.
    for (const StatementCase& c : cases) {
        int status = -7;
        EXPECT_EQ(io::format_lines(c.format, c.values, &status), c.lines) << c.format;
        EXPECT_EQ(status, 0) << c.format;
    }
}

// Six header values (two texts, then year, month, day and hour) followed by the reals 1.0 up to
// `levels`.
std::vector<FormatValue> level_line(std::size_t levels) {
    std::vector<FormatValue> values = {text("#URnegH_"), text("fct20130101.bin"), integer(2013),
                                       integer(1),       integer(5),                 integer(0)};
    for (std::size_t k = 1; k <= levels; ++k) values.push_back(real(static_cast<double>(k)));
    return values;
}

// The field of level k's value k.00 in 10 columns.
std::string level_field(std::size_t k) {
    // 6 blanks plus one digit plus ".00" make 10 columns, and 5 blanks plus two digits do the
    // same; this holds only for k below 100.
    return k < 10 ? blanks(6) + std::to_string(k) + ".00" : blanks(5) + std::to_string(k) + ".00";
}

TEST(FormatLines, LevelTableOf28Levels) {
    // Header fields: A8 "#URnegH_" (8), A7 cuts the file name to "fct2013" (7), I5 " 2013" (5),
    // three I3 "  1  5  0" (9): 29 columns.
    std::string expected = "#URnegH_fct2013 2013  1  5  0";
    for (std::size_t k = 1; k <= 28; ++k) expected += level_field(k);
    const auto lines = io::format_lines("(A8,A7,I5,3(I3),64(F10.2))", level_line(28));
    ASSERT_EQ(lines.size(), 1u);
    // 29 + 28 x 10 = 309; the group allows 64 values, but the line ends once the 28 values run
    // out, so a repeat of 28 gives the same line.
    EXPECT_EQ(lines[0].size(), 309u);
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(io::format_lines("(A8,A7,I5,3(I3),28(F10.2))", level_line(28)), lines);
}

TEST(FormatLines, LevelTableOf96LevelsRevertsToTheValueGroup) {
    std::string first = "#URnegH_fct2013 2013  1  5  0";
    for (std::size_t k = 1; k <= 64; ++k) first += level_field(k);
    std::string second;
    for (std::size_t k = 65; k <= 96; ++k) second += level_field(k);
    // 96 values: the first line takes the header and 64 levels (29 + 640 columns); the remaining
    // 32 go, after reverting to 64(F10.2), onto a second line of 320 columns.
    const auto lines = io::format_lines("(A8,A7,I5,3(I3),64(F10.2))", level_line(96));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 29u + 640u);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1].size(), 320u);
    EXPECT_EQ(lines[1], second);
}

TEST(FormatLines, BadFormatsGiveNoLines) {
    int status = 0;
    const std::vector<FormatValue> one = {text("a")};
    // An unbalanced format yields no lines at all and the kBadFormat status.
    EXPECT_TRUE(io::format_lines("(A", one, &status).empty());
    EXPECT_EQ(status, io::kBadFormat);
    // Values that the format can never place.
    EXPECT_TRUE(io::format_lines("(1X)", one, &status).empty());
    EXPECT_EQ(status, io::kBadFormat);
    EXPECT_TRUE(io::format_lines("(/)", one, &status).empty());
    EXPECT_EQ(status, io::kBadFormat);
    // The part reverted to places nothing: the second value has no field.
    const std::vector<FormatValue> two = {text("a"), text("b")};
    // The reversion goes to the empty group, which offers no field for "b"; with one value no
    // reversion is needed and "a" is written with status 0.
    EXPECT_TRUE(io::format_lines("(A,())", two, &status).empty());
    EXPECT_EQ(status, io::kBadFormat);
    EXPECT_EQ(io::format_lines("(A,())", one, &status), std::vector<std::string>{"a"});
    EXPECT_EQ(status, 0);
}

using FormatFileTest = io_test::TempDirTest;

TEST_F(FormatFileTest, WritesTheLinesWithTheirLineEnds) {
    // open_unit returns 0 on success, and the later writes rely on the unit being open.
    ASSERT_EQ(io::open_unit(32, path("out.ctl"), {io::FileStatus::Replace, io::Action::Write, io::Form::Text}), 0);
    io::write_formatted(32, "(A4,1X,I2)", "VARS", 8);
    const std::vector<float> bands = {1.5f, -2.0f};
    // Going by the expected text, the two floats of the vector fill the two F6.2 fields as
    // separate values: "  1.50" and " -2.00".
    io::write_formatted(32, "(A14,2(F6.2))", std::string("#URsatVALdomi_"), bands);
    io::write_formatted(32, "(/,a,i3,a,f12.8,/)", " kmax = ", 28, " sum del = ", 0.99);
    ASSERT_EQ(io::close_unit(32), 0);
    // Each line ends in "\n"; the leading and trailing slashes of the last statement each add an
    // empty line, and 0.99 under F12.8 shows as "  0.99000000".
    EXPECT_EQ(get_text("out.ctl"), "VARS  8\n#URsatVALdomi_  1.50 -2.00\n\n kmax =  28 sum del =   0.99000000\n\n");
}

TEST_F(FormatFileTest, ABadFormatEndsTheProcess) {
    const std::string name = path("bad.txt");
    // A bad format in a write to a unit ends the process with status 127, and the diagnostic names
    // the unit.
    EXPECT_EXIT(
        {
            io::open_unit(33, name, {io::FileStatus::Replace, io::Action::Write, io::Form::Text});
            io::write_formatted(33, "(A,Q)", "x");
        },
        ::testing::ExitedWithCode(127), "unit 33");
}

}  // namespace
