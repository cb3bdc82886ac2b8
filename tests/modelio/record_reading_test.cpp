// The record-read family on big-endian record files written byte by byte.
#include <bit>
#include <cstdint>
#include <cstring>

#include "test_support.h"

namespace {

using namespace sigio_QEMMod;
using namespace modelio_test;

// Writes the most significant byte first, giving four bytes from shifts 24, 16, 8 and 0. For
// example, 12 becomes the bytes 00 00 00 0C, which is the length marker of a three-float record.
void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
// Writes the eight bytes of a double's bit pattern, high byte first, for the records of 8-byte
// values.
void put_be64(std::string& out, std::uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// One big-endian record of the given data bytes.
std::string record(const std::string& data, std::uint32_t trailing_length = 0xffffffff) {
    std::string out;
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    // The sentinel 0xffffffff means the trailing marker repeats the real length. Any other value
    // is written as given, so a record can end with a marker that disagrees with its header, as
    // the 999 case does.
    put_be32(out, trailing_length == 0xffffffff ? static_cast<std::uint32_t>(data.size()) : trailing_length);
    return out;
}
std::string floats(std::initializer_list<float> values) {
    std::string out;
    // std::bit_cast takes each float's bit pattern unchanged, and put_be32 then stores it
    // big-endian, matching the byte order the unit is opened with.
    for (float v : values) put_be32(out, std::bit_cast<std::uint32_t>(v));
    return out;
}
std::string doubles(std::initializer_list<double> values) {
    std::string out;
    for (double v : values) put_be64(out, std::bit_cast<std::uint64_t>(v));
    return out;
}

// The free-form line of a failed read: tag and text touch, then the status in 12 columns.
std::string failure_line(const std::string& tag, const std::string& text, int status) {
    std::string number = std::to_string(status);
    // Pads the status to 12 columns. For 219 that is 9 blanks before the digits; for -1 it is 10
    // blanks before the two characters.
    return " " + tag + text + " " + std::string(12 - number.size(), ' ') + number + "\n";
}

// Each test builds one record file in the fixture's temporary folder and reads it through unit 30,
// opened as an old, read-only, record-form, big-endian file.
class RecordReading : public ModelioTest {
protected:
    void open_records(const std::string& bytes) {
        write_file(path("data.fct"), bytes);
        // If the open fails, the assertion only leaves this helper, so the calling test still runs
        // on.
        ASSERT_EQ(io::open_unit(unit, path("data.fct").string(),
                                {io::FileStatus::Old, io::Action::Read, io::Form::Record, io::ByteOrder::Big}),
                  0);
    }
    const int unit = 30;
};

// A read takes values from the front of the next record and then passes the rest of that record.
// Five values from a ten-value record therefore leave the third record for the following read.
TEST_F(RecordReading, ValuesFromTheFrontOfEachRecord) {
    const std::string ten = floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    open_records(record(ten) + record(ten) + record(floats({42.0f})));
    common::Array<float, 1> all(10), five(5), one(1);
    int st = 99;
    // A successful read prints nothing and replaces the preset status 99 with 0.
    EXPECT_EQ(capture_stdout([&] { SRead1D_(unit, all, &st); }), "");
    EXPECT_EQ(st, 0);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(all(i), static_cast<float>(i));
    SRead1D_(unit, five, &st);
    EXPECT_EQ(st, 0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(five(i), static_cast<float>(i));
    SRead1D_(unit, one, &st);  // the rest of the second record was skipped
    EXPECT_EQ(one(1), 42.0f);
}

// Eleven values wanted from a ten-value record gives status 219 and one printed line. The array
// keeps its -5 fill, so nothing is copied in part. The unit still moves past the short record,
// because the next read gets 42.
TEST_F(RecordReading, RecordTooShortLeavesTheArrayAndMovesOn) {
    open_records(record(floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) + record(floats({42.0f})));
    common::Array<float, 1> eleven(11), one(1);
    eleven.fill(-5.0f);
    int st = 0;
    const std::string out = capture_stdout([&] { SRead1D_(unit, eleven, &st); });
    EXPECT_EQ(st, 219);
    EXPECT_EQ(out, failure_line(":: SRead1D_( ... )", ": error to read field, ", 219));
    for (float v : eleven) EXPECT_EQ(v, -5.0f);
    SRead1D_(unit, one, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(one(1), 42.0f);
}

// Three empty records. SkipRead_ passes the first; a one-value read fails with 219 on the second
// and keeps 3.0; a zero-length array accepts the third. Only then is the value 7 read.
TEST_F(RecordReading, EmptyRecords) {
    open_records(record("") + record("") + record("") + record(floats({7.0f})));
    int st = 99;
    EXPECT_EQ(capture_stdout([&] { SkipRead_(unit, &st); }), "");
    EXPECT_EQ(st, 0);
    common::Array<float, 1> one(1), none(0);
    one(1) = 3.0f;
    const std::string out = capture_stdout([&] { SRead1D_(unit, one, &st); });
    EXPECT_EQ(st, 219);
    EXPECT_EQ(one(1), 3.0f);
    EXPECT_EQ(out, failure_line(":: SRead1D_( ... )", ": error to read field, ", 219));
    SRead1D_(unit, none, &st);  // no values: passes over the record
    EXPECT_EQ(st, 0);
    SRead1D_(unit, one, &st);
    EXPECT_EQ(one(1), 7.0f);
}

// Once the last record is gone, every read and skip returns -1, prints its line and leaves the
// array as it was.
TEST_F(RecordReading, EndOfFileKeepsFailing) {
    open_records(record(floats({1.0f})));
    common::Array<float, 1> one(1);
    int st = 0;
    SRead1D_(unit, one, &st);
    ASSERT_EQ(st, 0);
    one(1) = 9.0f;
    std::string out = capture_stdout([&] { SRead1D_(unit, one, &st); });
    EXPECT_EQ(st, -1);
    EXPECT_EQ(one(1), 9.0f);
    EXPECT_EQ(out, failure_line(":: SRead1D_( ... )", ": error to read field, ", -1));
    out = capture_stdout([&] { SkipRead_(unit, &st); });
    EXPECT_EQ(st, -1);
    EXPECT_EQ(out, failure_line("SkipRead_( ... )", ": error to skip read file, ", -1));
    out = capture_stdout([&] { SkipRead_(unit, &st); });
    EXPECT_EQ(st, -1);
    EXPECT_EQ(out, failure_line("SkipRead_( ... )", ": error to skip read file, ", -1));
}

TEST_F(RecordReading, FileEndingInsideTheData) {
    std::string bytes = record(floats({1, 2, 3}));
    // Keeps the 4-byte header and 6 of the 12 data bytes. A cut inside the data is reported as end
    // of file (-1), not as the 219 of a short record.
    bytes.resize(4 + 6);
    open_records(bytes);
    common::Array<float, 1> three(3);
    int st = 0;
    capture_stdout([&] { SRead1D_(unit, three, &st); });
    EXPECT_EQ(st, -1);
}

TEST_F(RecordReading, TrailingLengthIsNotChecked) {
    // The trailing marker says 999 for an 8-byte record; both this record and the next one still
    // read correctly.
    open_records(record(floats({1, 2}), 999) + record(floats({5.0f})));
    common::Array<float, 1> two(2), one(1);
    int st = 99;
    SRead1D_(unit, two, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(two(2), 2.0f);
    SRead1D_(unit, one, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(one(1), 5.0f);
}

// Values fill the array with the first index fastest. The floats 11, 21, 12, 22, 13, 23 make a(i,
// j) equal 10i + j; for example a(2, 3) = 23 is the sixth value.
TEST_F(RecordReading, RanksFillFirstIndexFastest) {
    open_records(record(floats({11, 21, 12, 22, 13, 23})) + record(floats({1, 2, 3, 4, 5, 6, 7, 8})) +
                 record(doubles({0.5, 1.5, 2.5, 3.5, 4.5})) + record(doubles({1, 2, 3, 4})) +
                 record(doubles({1, 2, 3, 4, 5, 6, 7, 8})));
    common::Array<float, 2> a(2, 3);
    common::Array<float, 3> b(2, 2, 2);
    common::Array<double, 1> c(5);
    common::Array<double, 2> d(2, 2);
    common::Array<double, 3> e(2, 2, 2);
    int st = 99;
    ReadField(unit, a, &st);
    EXPECT_EQ(st, 0);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(a(i, j), static_cast<float>(10 * i + j));
    ReadField(unit, b, &st);
    // In a 2x2x2 array, b(2,1,1) is the 2nd value, b(1,2,1) the 3rd and b(1,1,2) the 5th.
    EXPECT_EQ(b(2, 1, 1), 2.0f);
    EXPECT_EQ(b(1, 2, 1), 3.0f);
    EXPECT_EQ(b(1, 1, 2), 5.0f);
    ReadField(unit, c, &st);  // a record of 40 bytes holds five 8-byte values
    EXPECT_EQ(st, 0);
    EXPECT_EQ(c(1), 0.5);
    EXPECT_EQ(c(5), 4.5);
    ReadField(unit, d, &st);
    EXPECT_EQ(d(1, 2), 3.0);
    ReadField(unit, e, &st);
    EXPECT_EQ(e(2, 2, 2), 8.0);
    EXPECT_EQ(st, 0);
}

// Each routine's own line, chosen through the generic name: the status stays with it.
TEST_F(RecordReading, EachRoutineReportsWithItsOwnLine) {
    // An empty file makes every call meet end of file at once, so each case reports -1.
    open_records("");
    common::Array<float, 1> s1(1);
    common::Array<float, 2> s2(1, 1);
    common::Array<float, 3> s3(1, 1, 1);
    common::Array<double, 1> d1(1);
    common::Array<double, 2> d2(1, 1);
    common::Array<double, 3> d3(1, 1, 1);
    struct Case {
        std::function<void(int*)> call;
        const char* tag;
        const char* text;
    };
    // The texts differ by routine: SRead1D_ and SRead2D_ say "read field", the rest say "read
    // file", and SkipRead_'s tag has no leading "::".
    const Case cases[] = {
        {[&](int* st) { ReadField(unit, s1, st); }, ":: SRead1D_( ... )", ": error to read field, "},
        {[&](int* st) { ReadField(unit, s2, st); }, ":: SRead2D_( ... )", ": error to read field, "},
        {[&](int* st) { ReadField(unit, s3, st); }, ":: SRead3D_( ... )", ": error to read file, "},
        {[&](int* st) { ReadField(unit, d1, st); }, ":: DRead1D_( ... )", ": error to read file, "},
        {[&](int* st) { ReadField(unit, d2, st); }, ":: DRead2D_( ... )", ": error to read file, "},
        {[&](int* st) { ReadField(unit, d3, st); }, ":: DRead3D_( ... )", ": error to read file, "},
        {[&](int* st) { ReadField(unit, st); }, "SkipRead_( ... )", ": error to skip read file, "},
    };
    for (const Case& c : cases) {
        int st = 0;
        EXPECT_EQ(capture_stdout([&] { c.call(&st); }), failure_line(c.tag, c.text, -1));
        EXPECT_EQ(st, -1) << c.tag;
        // Without a status the line is the only report and the run goes on.
        EXPECT_EQ(capture_stdout([&] { c.call(nullptr); }), failure_line(c.tag, c.text, -1));
    }
}

}  // namespace
