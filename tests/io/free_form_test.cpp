// Free-form lines: the editors of the three kinds of value and the 79-column wrap.
// Every expected text is worked out by hand from the free-form rules.

#include "io/free_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "io/units.h"
#include "io_test_support.h"

namespace {

std::string blanks(std::size_t n) { return std::string(n, ' '); }

constexpr float kInf4 = std::numeric_limits<float>::infinity();
constexpr double kInf8 = std::numeric_limits<double>::infinity();

TEST(FreeFormInt, RightAlignedInTwelveColumns) {
    EXPECT_EQ(io::free_form_int(384), blanks(9) + "384");
    EXPECT_EQ(io::free_form_int(0), blanks(11) + "0");
    EXPECT_EQ(io::free_form_int(-1), blanks(10) + "-1");
    EXPECT_EQ(io::free_form_int(-2147483647 - 1), blanks(1) + "-2147483648");
    EXPECT_EQ(io::free_form_int(2147483647), blanks(2) + "2147483647");
}

// An 8-byte integer shares the 12 columns while its digits fit there.
TEST(FreeFormInt, EightByteIntegersShareTheColumns) {
    EXPECT_EQ(io::free_form_int(std::int64_t{384}), blanks(9) + "384");
    EXPECT_EQ(io::free_form_int(std::int64_t{9999900000}), blanks(2) + "9999900000");
    EXPECT_EQ(io::free_form_int(std::int64_t{-99999999999}), "-99999999999");
    EXPECT_EQ(io::free_form_int(std::int64_t{999999999999}), "999999999999");
    EXPECT_EQ(io::free_form_int(std::int64_t{-1234567890123}), "-1234567890123");
    EXPECT_EQ(io::free_form_lines(std::vector<io::FreeValue>{std::string_view("mnWV2"), std::int64_t{9999900000}}),
              std::vector<std::string>{" mnWV2" + blanks(3) + "9999900000"});
}

struct Real4Case {
    float value;
    std::string text;
};

TEST(FreeFormReal4, FixedAndScientificForms) {
    const std::vector<Real4Case> cases = {
        // The worked values: fixed forms are 11 columns plus 4 blanks.
        {0.5f, blanks(2) + "0.5000000" + blanks(4)},
        {1013.25f, blanks(3) + "1013.250" + blanks(4)},
        {0.0123456789f, blanks(2) + "1.2345679E-02"},
        {0.0f, blanks(3) + "0.000000" + blanks(4)},
        {-0.0f, blanks(2) + "-0.000000" + blanks(4)},
        {-0.5f, blanks(1) + "-0.5000000" + blanks(4)},
        {-0.0123456789f, blanks(1) + "-1.2345679E-02"},
        {-1013.25f, blanks(2) + "-1013.250" + blanks(4)},
        // Seven significant digits, rounded: 0.3f is 0.300000011920929, 1/3 is
        // 0.333333343267, 123456.789f is 123456.7890625.
        {0.3f, blanks(2) + "0.3000000" + blanks(4)},
        {1.0f / 3.0f, blanks(2) + "0.3333333" + blanks(4)},
        {123456.789f, blanks(3) + "123456.8" + blanks(4)},
        // Exact ties go to the even digit: 2097152.5 and 2097153.5 are 4-byte reals.
        {2097152.5f, blanks(3) + "2097152." + blanks(4)},
        {2097153.5f, blanks(3) + "2097154." + blanks(4)},
        // 25/1024 = 0.0244140625 has nine digits; the eighth rounds to even.
        {0.0244140625f, blanks(2) + "2.4414062E-02"},
        // Around 0.1: 0.1f is 0.100000001490116 (fixed); the 4-byte real below it,
        // 0.0999999940395355, is below 0.1 at 8 digits (scientific).  The literal
        // 0.099999999 becomes 0.1f itself and rounds to 0.1 at 8 digits.
        {0.1f, blanks(2) + "0.1000000" + blanks(4)},
        {0.099999999f, blanks(2) + "0.1000000" + blanks(4)},
        {std::nextafter(0.1f, 0.0f), blanks(2) + "9.9999994E-02"},
        {0.0625f, blanks(2) + "6.2500000E-02"},
        {-std::nextafter(0.1f, 0.0f), blanks(1) + "-9.9999994E-02"},
        // The decimals follow the magnitude: 123456.7f is 123456.703125 (one decimal),
        // 9.999999f is 9.99999904632568 (six), 1 - 2^-24 is 0.99999994039535522 (seven,
        // the eighth digit 4 rounds down).
        {123456.7f, blanks(3) + "123456.7" + blanks(4)},
        {9.999999f, blanks(3) + "9.999999" + blanks(4)},
        {std::nextafter(1.0f, 0.0f), blanks(2) + "0.9999999" + blanks(4)},
        // Around 10^7: 9999999 is the last fixed value and keeps its point; 9999999.6
        // is the 4-byte real 10^7 itself.
        {9999999.0f, blanks(3) + "9999999." + blanks(4)},
        {-9999999.0f, blanks(2) + "-9999999." + blanks(4)},
        {9999999.6f, blanks(2) + "1.0000000E+07"},
        {1.0e7f, blanks(2) + "1.0000000E+07"},
        {12345678.0f, blanks(2) + "1.2345678E+07"},
        // Far out: 1e20f is 100000002004087734272, the smallest subnormal 1.4012985e-45.
        {1.0e20f, blanks(2) + "1.0000000E+20"},
        {std::numeric_limits<float>::denorm_min(), blanks(2) + "1.4012985E-45"},
        // Not numbers: right-aligned in the full 15 columns, NaN without a sign.
        {std::numeric_limits<float>::quiet_NaN(), blanks(12) + "NaN"},
        {-std::numeric_limits<float>::quiet_NaN(), blanks(12) + "NaN"},
        {kInf4, blanks(12) + "Inf"},
        {-kInf4, blanks(11) + "-Inf"},
    };
    for (const Real4Case& c : cases) {
        const std::string text = io::free_form_real4(c.value);
        EXPECT_EQ(text, c.text) << "value " << c.value;
        EXPECT_EQ(text.size(), 15u) << "value " << c.value;
    }
}

struct Real8Case {
    double value;
    std::string text;
};

TEST(FreeFormReal8, FixedAndScientificForms) {
    const std::vector<Real8Case> cases = {
        // Fixed forms are 20 columns plus 5 blanks, with 16 significant digits.
        {0.0, blanks(3) + "0.000000000000000" + blanks(5)},
        {-0.0, blanks(2) + "-0.000000000000000" + blanks(5)},
        {0.5, blanks(2) + "0.5000000000000000" + blanks(5)},
        {1013.25, blanks(3) + "1013.250000000000" + blanks(5)},
        {-1013.25, blanks(2) + "-1013.250000000000" + blanks(5)},
        // 1/3 is 0.33333333333333331483, 2/3 is 0.66666666666666662966.
        {1.0 / 3.0, blanks(2) + "0.3333333333333333" + blanks(5)},
        {2.0 / 3.0, blanks(2) + "0.6666666666666666" + blanks(5)},
        // The worked value, and 2^-7.
        {0.01, blanks(2) + "1.0000000000000000E-002"},
        {0.0078125, blanks(2) + "7.8125000000000000E-003"},
        {-0.0078125, blanks(1) + "-7.8125000000000000E-003"},
        // Around 0.1: 0.1 is 0.1000000000000000055511; the 8-byte real below it is
        // 0.09999999999999999167, which is 9.9999999999999992E-02 at 17 digits.
        {0.1, blanks(2) + "0.1000000000000000" + blanks(5)},
        {std::nextafter(0.1, 0.0), blanks(2) + "9.9999999999999992E-002"},
        // 1 - 2^-53 is 0.99999999999999988898: sixteen digits round the seventeenth up.
        {std::nextafter(1.0, 0.0), blanks(2) + "0.9999999999999999" + blanks(5)},
        // Around 10^16: 9999999999999998 is the largest 8-byte real below it.
        {9999999999999998.0, blanks(3) + "9999999999999998." + blanks(5)},
        {1.0e16, blanks(2) + "1.0000000000000000E+016"},
        // 2^50 + 0.5 and 2^50 + 1.5 are exact ties at 16 digits: to the even digit.
        {1125899906842624.5, blanks(3) + "1125899906842624." + blanks(5)},
        {1125899906842625.5, blanks(3) + "1125899906842626." + blanks(5)},
        // 2^60 = 1152921504606846976: 17 digits round the 18th (7) up.
        {1152921504606846976.0, blanks(2) + "1.1529215046068470E+018"},
        {1.0e100, blanks(2) + "1.0000000000000000E+100"},
        {std::numeric_limits<double>::quiet_NaN(), blanks(22) + "NaN"},
        {kInf8, blanks(22) + "Inf"},
        {-kInf8, blanks(21) + "-Inf"},
    };
    for (const Real8Case& c : cases) {
        const std::string text = io::free_form_real8(c.value);
        EXPECT_EQ(text, c.text) << "value " << c.value;
        EXPECT_EQ(text.size(), 25u) << "value " << c.value;
    }
}

struct LinesCase {
    const char* what;
    std::vector<io::FreeValue> values;
    std::vector<std::string> lines;
};

std::string text_of(std::size_t n, char c = 'x') { return std::string(n, c); }

TEST(FreeFormLines, SeparatorsAndWrap) {
    const std::string t64 = text_of(64);
    const std::string t65 = text_of(65);
    const std::string t66 = text_of(66);
    const std::string t78 = text_of(78);
    const std::string t100 = text_of(100);
    const std::string d05 = blanks(2) + "0.5000000000000000" + blanks(5);
    const std::string d1013 = blanks(3) + "1013.250000000000" + blanks(5);
    const std::string i7 = blanks(11) + "7";
    const std::vector<LinesCase> cases = {
        {"IMAx and 384: 18 characters", {std::string_view("IMAx"), 384}, {" IMAx" + blanks(10) + "384"}},
        {"an integer and two 8-byte reals: 65 characters", {7, 0.5, 1013.25}, {" " + i7 + " " + d05 + " " + d1013}},
        {"64 characters and a 4-byte real: 66 and 16",
         {std::string_view(t64), 1.5f},
         {" " + t64 + " ", " " + blanks(3) + "1.500000" + blanks(4)}},
        {"no values", {}, {" "}},
        {"two texts touch", {std::string_view("ab"), std::string_view("cd")}, {" abcd"}},
        {"texts keep their blanks",
         {std::string_view(" Evaluation VUZ: rotine qvcheck:  ")},
         {"  Evaluation VUZ: rotine qvcheck:  "}},
        {"text, integer, text", {std::string_view("a"), 1, std::string_view("b")}, {" a" + blanks(12) + "1 b"}},
        {"an empty text", {std::string_view("")}, {" "}},
        {"a long first value is never moved", {std::string_view(t100)}, {" " + t100}},
        {"exactly 79 stays on the line", {std::string_view(t65), 7}, {" " + t65 + " " + i7}},
        {"80 wraps after the separator", {std::string_view(t66), 7}, {" " + t66 + " ", " " + i7}},
        // Three 8-byte reals take 78 columns; the separator makes 79, the fourth value wraps.
        {"a line of exactly 79 ending with the separator",
         {0.5, 0.5, 0.5, 0.5, 0.5},
         {" " + d05 + " " + d05 + " " + d05 + " ", " " + d05 + " " + d05}},
        // A full line cannot take the separator: it begins the next line after its blank.
        {"a separator that finds the line full", {std::string_view(t78), 7}, {" " + t78, "  " + i7}},
        {"a long text after a value starts a new line",
         {7, std::string_view(t100)},
         {" " + i7 + " ", " " + t100}},
    };
    for (const LinesCase& c : cases) EXPECT_EQ(io::free_form_lines(c.values), c.lines) << c.what;
}

TEST(FreeFormLines, RelativeHumidityHeaderAndValue) {
    // The 64-character header and a 4-byte value: the value never shares the header's line.
    const std::string header = "         level       Maximum values             Minimum  values ";
    ASSERT_EQ(header.size(), 64u);
    const std::vector<io::FreeValue> values = {std::string_view(header), 87.5f};
    const std::vector<std::string> expected = {" " + header + " ", " " + blanks(3) + "87.50000" + blanks(4)};
    EXPECT_EQ(io::free_form_lines(values), expected);
    EXPECT_EQ(expected[0].size(), 66u);
    EXPECT_EQ(expected[1].size(), 16u);
}

using FreeFormFileTest = io_test::TempDirTest;

TEST_F(FreeFormFileTest, WritesEveryLineOfAStatement) {
    ASSERT_EQ(io::open_unit(31, path("out.txt"), {io::FileStatus::Replace, io::Action::Write, io::Form::Text}), 0);
    io::write_free(31, "IMAx", 384);
    io::write_free(31);
    io::write_free(31, std::string(64, '%'), 1.5f);
    ASSERT_EQ(io::close_unit(31), 0);
    EXPECT_EQ(get_text("out.txt"), " IMAx" + blanks(10) + "384\n" + " \n" + " " + std::string(64, '%') + " \n" + " " +
                                  blanks(3) + "1.500000" + blanks(4) + "\n");
}

// 8-byte integers keep every digit on their way through the write call, beyond the
// range of 4 bytes on both sides.
TEST_F(FreeFormFileTest, WritesEightByteIntegersWhole) {
    ASSERT_EQ(io::open_unit(31, path("out.txt"), {io::FileStatus::Replace, io::Action::Write, io::Form::Text}), 0);
    io::write_free(31, "mnWV2", std::int64_t{9999900000});
    io::write_free(31, std::int64_t{-2147483649}, std::int64_t{2147483648});
    ASSERT_EQ(io::close_unit(31), 0);
    // A separating blank, then 12 columns: 2 or 1 of them blank.
    EXPECT_EQ(get_text("out.txt"),
              " mnWV2" + blanks(3) + "9999900000\n" + " " + blanks(1) + "-2147483649" + blanks(3) + "2147483648\n");
}

}  // namespace
