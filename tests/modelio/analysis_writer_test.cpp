// Analysis file writing without MPI: the header record, single field records, and the
// gathering of one rank (which must not touch MPI: this program never calls MPI_Init).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/fixed_text.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"
#include "temp_dir.h"

namespace {

using namespace sigio_QEMMod;
using Bytes = std::vector<unsigned char>;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Big-endian framing of `data` as one record.
Bytes be_record(const Bytes& data) {
    // The length goes into 32 bits, most significant byte first, both before and after the data.
    // For example, 12 data bytes are framed as 00 00 00 0C … 00 00 00 0C.
    const auto n = static_cast<std::uint32_t>(data.size());
    const Bytes len{static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                    static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    Bytes out = len;
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), len.begin(), len.end());
    return out;
}

// Right-aligns a number in 12 columns, as the writer's error lines show a status; for example, 5
// becomes eleven spaces and then "5".
std::string right12(int value) {
    const std::string digits = std::to_string(value);
    return std::string(12 - digits.size(), ' ') + digits;
}

// Each test gets its own temporary folder named from "anlwriter". Record files are big-endian and
// are opened on the first free unit from 10.
class AnalysisWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // If the folder could not be made, the test stops here instead of writing into an empty
        // path.
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
    }
    // Closing every unit keeps a unit left open by one test from shifting the numbers that
    // first_free_unit hands to the next test.
    void TearDown() override { io::close_all(); }

    // A big-endian record file open for writing on a free unit.
    int open_record_file(const std::string& name, io::Action action = io::Action::Write) {
        const int unit = io::first_free_unit(10, 254);
        io::OpenOptions options;
        // Reading uses Unknown, so a missing file is created empty. Writing uses Replace, so every
        // open starts from an empty file even when a name is reused, as in the loop of
        // FieldValuesAreStoredAsNearestReal4.
        options.status = action == io::Action::Read ? io::FileStatus::Unknown : io::FileStatus::Replace;
        options.action = action;
        options.form = io::Form::Record;
        options.order = io::ByteOrder::Big;
        // The result of the open is not checked; the unit number is returned either way.
        io::open_unit(unit, (dir_ / name).string(), options);
        return unit;
    }

    Bytes close_and_read(int unit, const std::string& name) {
        // The close comes first so that buffered records are on disk before the bytes are read.
        io::close_unit(unit);
        return file_bytes(dir_ / name);
    }

    test_common::TempDir tmp_{"anlwriter"};
    std::filesystem::path dir_;
};

// Everything the writer sends to standard output while `body` runs.
template <class Body>
std::string stdout_of(Body body) {
    ::testing::internal::CaptureStdout();
    body();
    // Flushing before the capture ends makes sure text the writer buffered on the standard output
    // unit is included.
    io::flush_all();
    return ::testing::internal::GetCapturedStdout();
}

// 0x3C is 60 data bytes, that is 15 four-byte values: day count, time of day, the date twice,
// kmax+1 = 3 interfaces and kmax = 2 layer values. 4+4+16+16+12+8 = 60. A successful write prints
// nothing.
TEST_F(AnalysisWriter, HeaderRecordOfTwoLayers) {
    qemfile f;
    f.head.kmax = 2;
    f.head.delsig.resize(2);
    f.head.delsig(1) = 0.5;
    f.head.delsig(2) = 0.5;
    f.head.sigint.resize(3);
    f.head.sigint(1) = 1.0;
    f.head.sigint(2) = 0.5;
    f.head.sigint(3) = 0.0;
    f.head.sigmid.resize(2);
    f.head.sigmid(1) = 0.75;
    f.head.sigmid(2) = 0.25;
    f.uanl = open_record_file("header.anl");

    // Given as year, month, day and hour; the record stores it as hour, month, day and year.
    const int mydate[4] = {2013, 1, 15, 12};
    int istat = -99;
    const std::string out = stdout_of([&] { QEM_WriteAnlHeader(f, mydate, &istat); });
    EXPECT_EQ(istat, 0);
    EXPECT_EQ(out, "");

    const Bytes expected = {
        0x00, 0x00, 0x00, 0x3C,                          // 60 data bytes
        0x00, 0x00, 0x00, 0x00,                          // day count 0
        0x00, 0x00, 0x00, 0x00,                          // time of day 0.0
        0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01,  // hour 12, month 1
        0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x07, 0xDD,  // day 15, year 2013
        0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01,  // the date again
        0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x07, 0xDD,  //
        0x3F, 0x80, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00,  // interfaces 1.0, 0.5
        0x00, 0x00, 0x00, 0x00,                          // 0.0
        0x3F, 0x40, 0x00, 0x00, 0x3E, 0x80, 0x00, 0x00,  // layers 0.75, 0.25
        0x00, 0x00, 0x00, 0x3C,
    };
    EXPECT_EQ(close_and_read(f.uanl, "header.anl"), expected);
}

TEST_F(AnalysisWriter, HeaderRecordRoundsSigmasToNearestReal4) {
    // 0.1 and 0.9 lie between 4-byte reals; the record must hold the nearest ones.
    qemfile f;
    f.head.kmax = 1;
    f.head.delsig.resize(1);
    f.head.delsig(1) = 1.0;
    f.head.sigint.resize(2);
    f.head.sigint(1) = 0.9;
    f.head.sigint(2) = 0.1;
    f.head.sigmid.resize(1);
    f.head.sigmid(1) = 0.1;
    f.uanl = open_record_file("round.anl");
    const int mydate[4] = {1999, 12, 31, 18};
    QEM_WriteAnlHeader(f, mydate);

    const Bytes bytes = close_and_read(f.uanl, "round.anl");
    ASSERT_EQ(bytes.size(), 4u + 52u + 4u);
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 28),
              (Bytes{0, 0, 0, 18, 0, 0, 0, 12, 0, 0, 0, 31, 0, 0, 0x07, 0xCF}));
    // 0.9 -> 0x3F666666, 0.1 -> 0x3DCCCCCD (round half up of ...cccc|cd).
    EXPECT_EQ(Bytes(bytes.begin() + 44, bytes.begin() + 56),
              (Bytes{0x3F, 0x66, 0x66, 0x66, 0x3D, 0xCC, 0xCC, 0xCD, 0x3D, 0xCC, 0xCC, 0xCD}));
}

// Unlike WriteField_Serial, a header write on a read-only unit only sets the status and prints
// nothing.
TEST_F(AnalysisWriter, HeaderWriteOnUnitNotOpenForWritingGivesStatusOnly) {
    qemfile f;
    f.head.kmax = 0;
    f.head.delsig.resize(0);
    f.head.sigint.resize(1);
    f.head.sigint(1) = 1.0;
    f.head.sigmid.resize(0);
    f.uanl = open_record_file("readonly.anl", io::Action::Read);
    const int mydate[4] = {2013, 1, 15, 12};
    int istat = 0;
    const std::string out = stdout_of([&] { QEM_WriteAnlHeader(f, mydate, &istat); });
    EXPECT_EQ(istat, io::kNotOpen);
    EXPECT_EQ(out, "");
}

struct Real4Case {
    const char* what;
    double value;
    Bytes stored;
};

// The tie 0x1.ffffffp127 lies exactly halfway between the largest float and 2^128; it rounds to
// even, which here is infinity. Anything just below it stays at 0x7F7FFFFF. The sign survives
// overflow to infinity and negative zero.
TEST_F(AnalysisWriter, FieldValuesAreStoredAsNearestReal4) {
    const double largest = std::numeric_limits<float>::max();  // 0x1.fffffep127
    const Real4Case cases[] = {
        {"one", 1.0, {0x3F, 0x80, 0x00, 0x00}},
        {"tenth", 0.1, {0x3D, 0xCC, 0xCC, 0xCD}},
        {"1e40 overflows", 1.0e40, {0x7F, 0x80, 0x00, 0x00}},
        {"-1e40 overflows", -1.0e40, {0xFF, 0x80, 0x00, 0x00}},
        {"largest real4", largest, {0x7F, 0x7F, 0xFF, 0xFF}},
        {"just below the overflow tie", 0x1.fffffefffffffp127, {0x7F, 0x7F, 0xFF, 0xFF}},
        {"overflow tie rounds to even", 0x1.ffffffp127, {0x7F, 0x80, 0x00, 0x00}},
        {"tiny underflows to zero", 1.0e-50, {0x00, 0x00, 0x00, 0x00}},
        {"negative zero", -0.0, {0x80, 0x00, 0x00, 0x00}},
        {"infinity", -std::numeric_limits<double>::infinity(), {0xFF, 0x80, 0x00, 0x00}},
    };
    for (const Real4Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int unit = open_record_file("one.anl");
        const double field[1] = {c.value};
        int istat = -99;
        // A plain one-element array is accepted as the field.
        WriteField_Serial(unit, field, &istat);
        EXPECT_EQ(istat, 0);
        EXPECT_EQ(close_and_read(unit, "one.anl"), be_record(c.stored));
    }
}

TEST_F(AnalysisWriter, SerialFieldRecord) {
    const int unit = open_record_file("field.anl");
    common::Array<double, 1> field(3);
    field(1) = 1.0;
    field(2) = 0.1;
    field(3) = 1.0e40;
    int istat = -99;
    const std::string out = stdout_of([&] { QEM_WriteField(unit, field, &istat); });
    EXPECT_EQ(istat, 0);
    EXPECT_EQ(out, "");
    // 1.0e40 overflows the 4-byte real and is stored as +infinity, 0x7F800000.
    EXPECT_EQ(close_and_read(unit, "field.anl"),
              be_record({0x3F, 0x80, 0x00, 0x00, 0x3D, 0xCC, 0xCC, 0xCD, 0x7F, 0x80, 0x00, 0x00}));
}

TEST_F(AnalysisWriter, EmptyFieldGivesEmptyRecord) {
    const int unit = open_record_file("empty.anl");
    common::Array<double, 1> field(0);
    int istat = -99;
    WriteField_Serial(unit, field, &istat);
    EXPECT_EQ(istat, 0);
    // An empty field still produces a record: two zero length words, 8 bytes in all.
    EXPECT_EQ(close_and_read(unit, "empty.anl"), Bytes(8, 0x00));
}

// The stored order 1, 2, 3, 4 matches (1,1), (2,1), (1,2), (2,2), so the first index runs fastest.
TEST_F(AnalysisWriter, FieldOfRankTwoIsWrittenInElementOrder) {
    const int unit = open_record_file("grid.anl");
    common::Array<double, 2> grid(2, 2);
    grid(1, 1) = 1.0;
    grid(2, 1) = 2.0;
    grid(1, 2) = 3.0;
    grid(2, 2) = 4.0;
    WriteField_Serial(unit, grid);
    EXPECT_EQ(close_and_read(unit, "grid.anl"), be_record({0x3F, 0x80, 0, 0, 0x40, 0x00, 0, 0,  //
                                                           0x40, 0x40, 0, 0, 0x40, 0x80, 0, 0}));
}

TEST_F(AnalysisWriter, RecordsFollowEachOtherAfterTheHeader) {
    qemfile f;
    f.head.kmax = 1;
    f.head.delsig.resize(1);
    f.head.sigint.resize(2);
    f.head.sigint(1) = 1.0;
    f.head.sigmid.resize(1);
    f.head.sigmid(1) = 0.5;
    f.uanl = open_record_file("set.anl");
    const int mydate[4] = {2000, 2, 29, 6};
    QEM_WriteAnlHeader(f, mydate);
    const double a[2] = {2.0, -2.0};
    const double b[1] = {0.5};
    QEM_WriteField(f.uanl, a);
    QEM_WriteField(f.uanl, b);

    const Bytes bytes = close_and_read(f.uanl, "set.anl");
    // The header takes 8 + 52 bytes for kmax = 1. The fields follow at offset 60 as one record of
    // 8 bytes (2.0 and -2.0) and one of 4 bytes (0.5).
    ASSERT_EQ(bytes.size(), (8u + 52u) + (8u + 8u) + (8u + 4u));
    EXPECT_EQ(Bytes(bytes.begin() + 60, bytes.end()),
              (Bytes{0, 0, 0, 8, 0x40, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 8,  //
                     0, 0, 0, 4, 0x3F, 0, 0, 0, 0, 0, 0, 4}));
}

TEST_F(AnalysisWriter, SerialWriteOnUnitNotOpenForWriting) {
    const double field[2] = {1.0, 2.0};
    struct Case {
        const char* what;
        int unit;
    };
    const int read_only = open_record_file("input.anl", io::Action::Read);
    // Both a read-only unit and unit 77, which was never opened, give kNotOpen and the same
    // two-line message.
    for (const Case& c : {Case{"open for reading", read_only}, Case{"not open at all", 77}}) {
        SCOPED_TRACE(c.what);
        int istat = 0;
        const std::string out = stdout_of([&] { WriteField_Serial(c.unit, field, &istat); });
        EXPECT_EQ(istat, io::kNotOpen);
        EXPECT_EQ(out, ":: WriteFields_Serial( ... )\n: ERROR to write QEM file\n");
    }
    // The read-only file was created empty by its Unknown open, and the failed write added
    // nothing.
    EXPECT_EQ(close_and_read(read_only, "input.anl"), Bytes{});
}

TEST_F(AnalysisWriter, StatusIsOptional) {
    const double field[1] = {1.0};
    // Without a status pointer the failure is still reported on standard output, and the test goes
    // on running.
    const std::string out = stdout_of([&] { WriteField_Serial(77, field); });
    EXPECT_EQ(out, ":: WriteFields_Serial( ... )\n: ERROR to write QEM file\n");
}

// A gathering over one rank writes the writer's own slice and calls no MPI routine:
// MPI is never initialised in this program, so any call would end it.
TEST_F(AnalysisWriter, GatheringOfOneRankNeedsNoMpi) {
    const int unit = open_record_file("one_rank.anl");
    const double field[2] = {0.25, -8.0};
    int istat = -99;
    // The last two numbers are 0 and 1; 0.25 is stored as 0x3E800000 and -8.0 as 0xC1000000.
    const std::string out = stdout_of([&] { QEM_WriteField(unit, field, 0, 1, &istat); });
    EXPECT_EQ(istat, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(close_and_read(unit, "one_rank.anl"), be_record({0x3E, 0x80, 0, 0, 0xC1, 0x00, 0, 0}));
}

TEST_F(AnalysisWriter, GatheringOfNoRanksWritesNothing) {
    const int unit = open_record_file("no_rank.anl");
    const double field[2] = {0.25, -8.0};
    int istat = -99;
    // With the last number at 0, not even an empty record is written, and the status is 0.
    WriteField_MPI(unit, field, 0, 0, &istat);
    EXPECT_EQ(istat, 0);
    EXPECT_EQ(close_and_read(unit, "no_rank.anl"), Bytes{});
}

TEST_F(AnalysisWriter, GatheringReportsFailedWriteOfOwnSlice) {
    const double field[1] = {1.0};
    int istat = 0;
    // The serial writer's message comes first, then the gathering's own line with the status
    // right-aligned in 12 columns.
    const std::string out = stdout_of([&] { WriteField_MPI(77, field, 0, 1, &istat); });
    EXPECT_EQ(istat, io::kNotOpen);
    EXPECT_EQ(out, ":: WriteFields_Serial( ... )\n: ERROR to write QEM file\n"
                   " :: WriteFields_MPI( ... ): error to write field,  " +
                       right12(io::kNotOpen) + "\n");
}

// The whole road of an analysis file: the header comes from a directory file read into
// the record, the ANL file is opened for writing on the same record, and what was
// written is read back with the record-read family.
TEST_F(AnalysisWriter, AnlFileForHeaderOfDirectoryFile) {
    {
        std::ofstream dir(dir_ / "case.dir");
        // Following its inline comment, the second line holds iyr 2013, imo 1, idy 15 and ihr 12.
        // The last line gives two layer thicknesses of 0.5.
        dir << "QEM ANALYSIS TEST\n"
            // nexp sdain trunc | mmax kmax kmax fhr fdy fmo fyr ihr imo idy iyr | dtin
            << "EXP1 SDAI T0002     3    2    2   18   16    1 2013   12    1   15 2013 DTIN\n"
            << "first title line 3\n"
            << "0.5 0.5\n";
    }
    const std::string anl = (dir_ / "case.anl").string();

    qemfile f;
    f.fdir = common::fixed((dir_ / "case.dir").string(), 1024);
    f.fanl = common::fixed(anl, 1024);
    int istat = -99;
    // The directory file is read into f; what this prints is not checked.
    stdout_of([&] { QEM_Open(f, "r", "dir", &istat); });
    ASSERT_EQ(istat, 0);
    istat = -99;
    // Opens f.fanl for writing; later calls write through f.uanl.
    const std::string opened = stdout_of([&] { QEM_Open(f, "w", &istat); });
    ASSERT_EQ(istat, 0);
    EXPECT_EQ(opened, "");

    // Built from the directory file as year 2013, month 1, day 15 and hour 12, so the header
    // should hold 12, 1, 15 and 2013.
    const int mydate[4] = {QEM_GetTimeInfo(f, "iyr"), QEM_GetTimeInfo(f, "imo"), QEM_GetTimeInfo(f, "idy"),
                           QEM_GetTimeInfo(f, "ihr")};
    istat = -99;
    QEM_WriteAnlHeader(f, mydate, &istat);
    EXPECT_EQ(istat, 0);
    common::Array<double, 1> first(3);
    first(1) = 280.5;
    first(2) = -0.125;
    first(3) = 1.0e40;
    QEM_WriteField(f.uanl, first, &istat);
    EXPECT_EQ(istat, 0);
    const double second[1] = {7.0};
    // The second record is written through the one-rank gathering, which must produce the same
    // framing as a serial write.
    QEM_WriteField(f.uanl, second, 0, 1, &istat);
    EXPECT_EQ(istat, 0);
    QEM_Close(f, &istat);
    EXPECT_EQ(istat, 0);

    // A fresh record reopens the same ANL file for reading, so nothing carries over from f.
    qemfile g;
    g.fanl = common::fixed(anl, 1024);
    QEM_Open(g, "r", "anl", &istat);
    ASSERT_EQ(istat, 0);

    // Header: 15 values of 4 bytes for two layers.
    common::Array<float, 1> head(15);
    // The header record is read as 15 four-byte reals, like the 60-byte header of two layers
    // above.
    ReadField(g.uanl, head, &istat);
    ASSERT_EQ(istat, 0);
    // The date fields are integers stored in 4-byte slots, so their bits are compared as int32 and
    // not as float values.
    auto as_int = [](float v) { return std::bit_cast<std::int32_t>(v); };
    EXPECT_EQ(as_int(head(1)), 0);
    EXPECT_EQ(head(2), 0.0f);
    const std::int32_t date_stored[4] = {12, 1, 15, 2013};  // hour, month, day, year
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(as_int(head(3 + i)), date_stored[i]) << i;
        EXPECT_EQ(as_int(head(7 + i)), date_stored[i]) << i;
    }
    // The interfaces 1.0, 0.5 and 0.0 bound the two layers of thickness 0.5.
    EXPECT_EQ(head(11), 1.0f);
    EXPECT_EQ(head(12), 0.5f);
    EXPECT_EQ(head(13), 0.0f);
    // Layer means of two equal layers by the Phillips formula.
    EXPECT_NEAR(head(14), 0.73985830, 1e-7);
    EXPECT_NEAR(head(15), 0.20746749, 1e-7);

    common::Array<float, 1> values(3);
    SRead1D_(g.uanl, values, &istat);
    ASSERT_EQ(istat, 0);
    EXPECT_EQ(values(1), 280.5f);
    EXPECT_EQ(values(2), -0.125f);
    // The 1.0e40 written earlier comes back as +infinity.
    EXPECT_TRUE(std::isinf(values(3)) && values(3) > 0);

    // The second record holds one value: asking for two is a short record.
    common::Array<float, 1> two(2);
    const std::string short_out = stdout_of([&] { SRead1D_(g.uanl, two, &istat); });
    // The second record holds one value but two are asked for, so the read fails with
    // kRecordTooShort and prints the status in 12 columns.
    EXPECT_EQ(istat, io::kRecordTooShort);
    EXPECT_EQ(short_out, " :: SRead1D_( ... ): error to read field,  " + right12(io::kRecordTooShort) + "\n");
    SkipRead_(g.uanl, &istat);
    // The short read still moved past the second record, so the skip meets the end of the file and
    // reports -1.
    EXPECT_EQ(istat, -1);  // nothing follows the two field records
    QEM_Close(g);
}

}  // namespace
