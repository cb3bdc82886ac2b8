// Field reading from the forecast file: lookup, record positions, raw copy against
// synthesis, the 2-D and 4-byte front ends, reading every field, and the failure lines.
//
// Every set here has truncation 2 (mmax 3): a grid of 8 longitudes by 4 Gaussian
// latitudes and 12 reals per spectral level.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "io/record_file.h"
#include "test_support.h"

namespace {

using namespace sigio_QEMMod;
using namespace modelio_test;

constexpr int kImax = 8;
constexpr int kJmax = 4;
constexpr int kSpectral = 12;

// Gauss-Legendre nodes of degree 4: the sines of the northern latitudes, north first.
constexpr double kMu[kJmax] = {0.8611363115940526, 0.3399810435848563, -0.3399810435848563, -0.8611363115940526};

const double kPi = std::acos(-1.0);

// An integer as a free-form line writes it: a separating blank, then 12 columns.
std::string int12(int v) {
    std::string digits = std::to_string(v);
    return " " + std::string(12 - digits.size(), ' ') + digits;
}

using Record = std::vector<float>;

// A spectral level holding one coefficient (m, n) = (re, im), wavenumber-major order.
Record one_coefficient(int m, int n, float re, float im) {
    constexpr int M = 2;
    const int position = m * (M + 1) - m * (m - 1) / 2 + (n - m) + 1;
    Record r(kSpectral, 0.0f);
    r[2 * position - 2] = re;
    r[2 * position - 1] = im;
    return r;
}

// Grid values that tell their field, level and place apart: 1000 f + 100 L + l.
Record marked(int field, int level, int count) {
    Record r;
    for (int l = 1; l <= count; ++l) r.push_back(static_cast<float>(1000 * field + 100 * level + l));
    return r;
}

// The main set: Temp (spectral, 3 levels), PSFC (grid of 40 values, 2 levels), SHORT
// (5 values, 1 level).
const float kA = 0.75f, kB = -1.25f;  // the (1,1) coefficient of Temp level 3
std::vector<std::string> main_fields() {
    return {field_line("Temp", "PROD", kSpectral, 3, 40), field_line("PSFC", "PROD", 40, 2, 1),
            field_line("SHORT", "PROD", 5, 1, 2)};
}
std::vector<Record> main_records() {
    return {one_coefficient(0, 0, 2.5f, 7.0f), one_coefficient(0, 1, 1.0f, 0.0f), one_coefficient(1, 1, kA, kB),
            marked(2, 1, 40), marked(2, 2, 40), marked(3, 1, 5)};
}

// Closed forms of the three Temp levels at longitude i of row j (north to south).
double temp_level(int level, int i, int j) {
    const double mu = kMu[j - 1];
    const double lambda = 2.0 * kPi * (i - 1) / kImax;
    switch (level) {
        case 1: return 2.5 * std::sqrt(0.5);
        case 2: return std::sqrt(1.5) * mu;
        default:
            return 2.0 * std::sqrt(0.75) * std::sqrt(1.0 - mu * mu) *
                   (kA * std::cos(lambda) - kB * std::sin(lambda));
    }
}

class FieldReader : public ModelioTest {
protected:
    void SetUp() override {
        ModelioTest::SetUp();
        // Short relative names keep every message line below the free-form wrap.
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        ModelioTest::TearDown();
    }

    // Writes the forecast file f.fct through the file layer: the 40-byte date record
    // (`date_bytes` of it), then `records`.
    static void write_fct(const std::vector<Record>& records, int date_bytes = 40) {
        constexpr int unit = 99;
        ASSERT_EQ(io::open_unit(unit, "f.fct", {io::FileStatus::Replace, io::Action::Write, io::Form::Record,
                                                io::ByteOrder::Big}),
                  0);
        if (date_bytes >= 0) {
            const std::int32_t date[10] = {17, 0, 12, 15, 1, 2013, 0, 1, 14, 2013};
            const io::WriteItem item = io::write_from(std::span<const std::int32_t>(date, date_bytes / 4));
            io::write_record(unit, std::span<const io::WriteItem>(&item, 1));
        }
        for (const Record& r : records) {
            const io::WriteItem item = io::write_from(std::span<const float>(r));
            io::write_record(unit, std::span<const io::WriteItem>(&item, 1));
        }
        io::close_unit(unit);
    }

    // Writes f.dir (two layers, the given directory lines, line 2 as `line2` gives it)
    // and f.fct, and opens the set for reading; returns the open's status.
    int open_with_line2(const std::string& line2, const std::vector<std::string>& fields,
                        const std::vector<Record>& records, int date_bytes = 40) {
        DirFile d;
        d.line2.kmax_first = d.line2.kmax = 2;
        d.thickness = {" 0.5 0.5"};
        d.fields = fields;
        std::string text = d.text();
        const std::size_t line2_start = text.find('\n') + 1;
        text.replace(line2_start, text.find('\n', line2_start) - line2_start, line2);
        write_file("f.dir", text);
        write_fct(records, date_bytes);
        f.ffct = common::fixed("f.fct", 1024);
        f.fdir = common::fixed("f.dir", 1024);
        int st = 99;
        capture_stdout([&] { QEM_Open(f, "r", &st); });
        return st;
    }

    // The usual set: truncation 2 (mmax 3).
    void open_set(const std::vector<std::string>& fields, const std::vector<Record>& records, int date_bytes = 40) {
        Line2 line2;
        line2.mmax = 3;
        line2.kmax_first = line2.kmax = 2;
        ASSERT_EQ(open_with_line2(line2.text(), fields, records, date_bytes), 0);
        ASSERT_EQ(f.head.imax, kImax);
        ASSERT_EQ(f.head.jmax, kJmax);
    }

    common::Array<double, 1> read1(std::string_view name, int wlev, std::ptrdiff_t n, int* st) {
        common::Array<double, 1> grd(n);
        grd.fill(42.0);  // so that values the reader leaves alone show
        DGetFLD_1D(f, name, wlev, grd, st);
        return grd;
    }

    qemfile f;
    fs::path old_cwd_;
};

// ---------------------------------------------------------------- lookup

TEST_F(FieldReader, FindsFieldsByPreparedNameAndChecksTheLevel) {
    open_set({field_line("Temp", "P", kSpectral, 3, 1), field_line("PSFC", "P", 32, 2, 1),
              field_line("   Omega", "P", 32, 4, 1), field_line("TEMP", "P", kSpectral, 9, 1)},
             {});
    struct Case {
        const char* wfld;
        int wlev;
        int position;
        std::string out;
    };
    const std::string too_high = " :: FindFLD_( ... ): error, wlev > nlevs :";
    const Case cases[] = {
        {"TEMP", 1, 1, ""},
        {"  temp  ", 3, 1, ""},
        {"tEmP", 0, 1, ""},    // a level below 1 passes
        {"psfc", -5, 2, ""},
        {"OMEGA", 4, 3, ""},   // leading blanks of the stored name do not count
        {"omega ", 5, -1, too_high + int12(5) + int12(4) + "\n"},
        // The first entry of a name decides, although a later one has more levels.
        {"temp", 4, -1, too_high + int12(4) + int12(3) + "\n"},
        {"omeg", 1, -1, ""},
        {"temp x", 1, -1, ""},
        {"", 1, -1, ""},
    };
    for (const Case& c : cases) {
        int position = 0;
        const std::string out = capture_stdout([&] { position = FindFLD_(f, c.wfld, c.wlev); });
        EXPECT_EQ(position, c.position) << c.wfld << " " << c.wlev;
        EXPECT_EQ(out, c.out) << c.wfld << " " << c.wlev;
    }
}

TEST_F(FieldReader, EmptyDirectoryFindsNothing) {
    open_set({}, {});
    EXPECT_EQ(f.fcount, 0);
    EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(FindFLD_(f, "", 1), -1); }), "");
    const qemfile fresh{};
    EXPECT_EQ(FindFLD_(fresh, "temp", 1), -1);
}

// ---------------------------------------------------------------- record positions

TEST_F(FieldReader, ReadsTheRecordOfFieldAndLevel) {
    open_set(main_fields(), main_records());
    struct Case {
        const char* wfld;
        int wlev;
        Record expected;  // the leading values of the record that must be read
    };
    const Case cases[] = {
        // First entry, level 3: record 4 (the date record and two levels before it).
        {"temp", 3, one_coefficient(1, 1, kA, kB)},
        {"TEMP", 1, one_coefficient(0, 0, 2.5f, 7.0f)},
        {"psfc", 1, marked(2, 1, 12)},
        {"  PSFC  ", 2, marked(2, 2, 12)},
        {"psfc", 0, marked(2, 1, 12)},   // levels below 1 read level 1
        {"psfc", -3, marked(2, 1, 12)},
        {"Short", 1, marked(3, 1, 5)},
    };
    for (const Case& c : cases) {
        int st = 99;
        const auto grd = read1(c.wfld, c.wlev, static_cast<std::ptrdiff_t>(c.expected.size()), &st);
        EXPECT_EQ(st, 0) << c.wfld << " " << c.wlev;
        for (std::size_t l = 0; l < c.expected.size(); ++l)
            EXPECT_EQ(grd(static_cast<std::ptrdiff_t>(l + 1)), static_cast<double>(c.expected[l]))
                << c.wfld << " " << c.wlev << " value " << l + 1;
    }
}

// ---------------------------------------------------------------- raw copy and synthesis

TEST_F(FieldReader, SpectralFieldWithGridSizedArrayIsSynthesised) {
    open_set(main_fields(), main_records());
    for (int level = 1; level <= 3; ++level) {
        int st = 99;
        const auto grd = read1("Temp", level, kImax * kJmax, &st);
        EXPECT_EQ(st, 0);
        for (int j = 1; j <= kJmax; ++j)
            for (int i = 1; i <= kImax; ++i) {
                const double value = grd((j - 1) * kImax + i);
                if (level == 1)  // a lone (0,0): every value the coefficient times P_0^0 exactly
                    EXPECT_DOUBLE_EQ(value, temp_level(1, i, j)) << i << " " << j;
                else
                    EXPECT_NEAR(value, temp_level(level, i, j), 1e-13) << level << " " << i << " " << j;
            }
    }
    // Row 1 is the northernmost: the (0,1) harmonic is largest and positive there.
    int st = 0;
    const auto grd = read1("Temp", 2, kImax * kJmax, &st);
    EXPECT_GT(grd(1), 1.05);
    EXPECT_LT(grd(3 * kImax + 1), -1.05);
}

TEST_F(FieldReader, OtherArraySizesReceiveTheStoredValues) {
    open_set(main_fields(), main_records());
    struct Case {
        const char* wfld;
        int wlev;
        int npts;
        Record stored;  // the record; values past it arrive as zeros
    };
    const Case cases[] = {
        {"Temp", 3, kSpectral, one_coefficient(1, 1, kA, kB)},  // the coefficients in file order
        {"Temp", 1, 20, one_coefficient(0, 0, 2.5f, 7.0f)},     // longer than the record
        {"Temp", 2, 5, one_coefficient(0, 1, 1.0f, 0.0f)},
        {"PSFC", 2, kImax * kJmax, marked(2, 2, 40)},  // a grid field is never synthesised
        {"PSFC", 1, 45, marked(2, 1, 40)},
        {"SHORT", 1, 8, marked(3, 1, 5)},
        {"SHORT", 1, 0, {}},
    };
    for (const Case& c : cases) {
        int st = 99;
        const auto grd = read1(c.wfld, c.wlev, c.npts, &st);
        EXPECT_EQ(st, 0);
        for (int l = 1; l <= c.npts; ++l) {
            const double expected = l <= static_cast<int>(c.stored.size()) ? c.stored[l - 1] : 0.0;
            EXPECT_EQ(grd(l), expected) << c.wfld << " " << c.wlev << " " << c.npts << " value " << l;
        }
    }
}

// ---------------------------------------------------------------- front ends

TEST_F(FieldReader, TwoDimensionalReaderFillsFirstIndexFastest) {
    open_set(main_fields(), main_records());
    int st1 = 99, st2 = 99;
    const auto flat = read1("Temp", 3, kImax * kJmax, &st1);
    common::Array<double, 2> grid(kImax, kJmax);
    DGetFLD_2D(f, "Temp", 3, grid, &st2);
    EXPECT_EQ(st1, 0);
    EXPECT_EQ(st2, 0);
    for (int j = 1; j <= kJmax; ++j)
        for (int i = 1; i <= kImax; ++i) {
            EXPECT_EQ(grid(i, j), flat((j - 1) * kImax + i));
            EXPECT_NEAR(grid(i, j), temp_level(3, i, j), 1e-13);
        }

    // Another shape of 12 values receives the coefficients, (1,1), (2,1), (3,1), (1,2), ...
    common::Array<double, 2> coef(3, 4);
    DGetFLD_2D(f, "Temp", 3, coef, &st2);
    const Record stored = one_coefficient(1, 1, kA, kB);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(coef(i, j), stored[(j - 1) * 3 + i - 1]);
}

TEST_F(FieldReader, FourByteReadersRoundTheEightByteValues) {
    open_set(main_fields(), main_records());
    for (int level = 1; level <= 3; ++level) {
        int st = 99;
        const auto wide = read1("Temp", level, kImax * kJmax, &st);
        common::Array<float, 1> narrow(kImax * kJmax);
        SGetFLD_1D(f, "Temp", level, narrow, &st);
        EXPECT_EQ(st, 0);
        common::Array<float, 2> narrow2(kImax, kJmax);
        st = 99;
        SGetFLD_2D(f, "Temp", level, narrow2, &st);
        EXPECT_EQ(st, 0);
        for (int j = 1; j <= kJmax; ++j)
            for (int i = 1; i <= kImax; ++i) {
                const float nearest = static_cast<float>(wide((j - 1) * kImax + i));
                EXPECT_EQ(narrow((j - 1) * kImax + i), nearest);
                EXPECT_EQ(narrow2(i, j), nearest);
            }
    }
}

TEST_F(FieldReader, FrontEndsPassTheStatusAndKeepTheArrayOfAMissingField) {
    open_set(main_fields(), main_records());
    common::Array<double, 1> d1(6);
    common::Array<double, 2> d2(2, 3);
    common::Array<float, 1> s1(6);
    common::Array<float, 2> s2(3, 2);
    d1.fill(4.5);
    d2.fill(-3.25);
    s1.fill(1.5f);
    s2.fill(8.0f);
    int st[4] = {0, 0, 0, 0};
    capture_stderr([&] {
        DGetFLD_1D(f, "nosuch", 1, d1, &st[0]);
        DGetFLD_2D(f, "nosuch", 1, d2, &st[1]);
        SGetFLD_1D(f, "nosuch", 1, s1, &st[2]);
        capture_stdout([&] { SGetFLD_2D(f, "psfc", 3, s2, &st[3]); });
    });
    for (int s : st) EXPECT_EQ(s, -1);
    for (double v : d1) EXPECT_EQ(v, 4.5);
    for (double v : d2) EXPECT_EQ(v, -3.25);
    for (float v : s1) EXPECT_EQ(v, 1.5f);
    for (float v : s2) EXPECT_EQ(v, 8.0f);
}

TEST_F(FieldReader, GenericNameChoosesByTypeAndRank) {
    open_set(main_fields(), main_records());
    const Record stored = marked(2, 2, 40);
    int st = 99;
    common::Array<double, 1> d1(6);
    QEM_GetField(f, "psfc", 2, d1, &st);
    EXPECT_EQ(st, 0);
    common::Array<double, 2> d2(2, 3);
    QEM_GetField(f, "psfc", 2, d2, &st);
    common::Array<float, 1> s1(6);
    QEM_GetField(f, "psfc", 2, s1, &st);
    common::Array<float, 2> s2(3, 2);
    QEM_GetField(f, "psfc", 2, s2, &st);
    for (int l = 1; l <= 6; ++l) {
        EXPECT_EQ(d1(l), stored[l - 1]);
        EXPECT_EQ(d2((l - 1) % 2 + 1, (l - 1) / 2 + 1), stored[l - 1]);
        EXPECT_EQ(s1(l), stored[l - 1]);
        EXPECT_EQ(s2((l - 1) % 3 + 1, (l - 1) / 3 + 1), stored[l - 1]);
    }
    st = 99;
    QEM_GetField(f, &st);
    EXPECT_EQ(st, 219);  // SHORT holds fewer values than a grid level
    EXPECT_EQ(f.root->grid.extent(3), 3);
}

// ---------------------------------------------------------------- failure lines

TEST_F(FieldReader, MissingFieldAndLevelAboveNlevs) {
    open_set(main_fields(), main_records());
    const std::string not_found = "Error at :: DGetFLD_1D( ... ) : Field Not Found ...[f.fct ]\n";
    struct Case {
        const char* wfld;
        int wlev;
        std::string out;
    };
    const Case cases[] = {
        {"nosuch", 1, ""},
        {"PSFC", 3, " :: FindFLD_( ... ): error, wlev > nlevs :" + int12(3) + int12(2) + "\n"},
    };
    for (const Case& c : cases) {
        common::Array<double, 1> grd(kImax * kJmax);
        grd.fill(42.0);
        int st = 99;
        std::string err;
        const std::string out = capture_stdout([&] { err = capture_stderr([&] { DGetFLD_1D(f, c.wfld, c.wlev, grd, &st); }); });
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, not_found);
        EXPECT_EQ(st, -1);
        for (double v : grd) EXPECT_EQ(v, 42.0);
    }
}

TEST_F(FieldReader, FileEndingEarlyReportsEverySkipAndTheRead) {
    const std::string read_lines = " :: SRead1D_( ... ): error to read field, " + int12(-1) + "\n" +
                                   " :: DGetFLD_1D( ... ): error to read file ::[f.fct ], " + int12(-1) + "\n";
    const std::string skip_line = " SkipRead_( ... ): error to skip read file, " + int12(-1) + "\n";
    const std::string jump1 = " :: DGetFLD_1D( ... ): error to read file <jump 1> ::[f.fct ], " + int12(-1) + "\n";
    const std::string jump2 = " :: DGetFLD_1D( ... ): error to read file <jump 2> ::[f.fct ], " + int12(-1) + "\n";
    struct Case {
        std::vector<Record> records;  // after the date record
        int cut_bytes;                // taken off the end of the file
        const char* wfld;
        int wlev;
        int npts;
        std::string out;
    };
    const Case cases[] = {
        // Only the date record: the read of the first field's first level fails.
        {{}, 0, "temp", 1, kImax * kJmax, read_lines},
        {{}, 0, "temp", 1, kSpectral, read_lines},
        // The file ends inside the data of the level asked for: what was read is dropped.
        {{one_coefficient(0, 0, 3.0f, 1.0f)}, 12, "temp", 1, kImax * kJmax, read_lines},
        {{marked(5, 1, 12)}, 12, "temp", 1, kSpectral, read_lines},
        // The second field: one pair of lines per level of the first field, then the read.
        {{}, 0, "psfc", 1, 3, skip_line + jump1 + skip_line + jump1 + skip_line + jump1 + read_lines},
        // The file ends inside the first field: the second level skip fails.
        {{one_coefficient(0, 0, 1.0f, 0.0f)}, 0, "temp", 3, kImax * kJmax, skip_line + jump2 + read_lines},
        // The file ends inside the second field: the first field is skipped cleanly.
        {{one_coefficient(0, 0, 1.0f, 0.0f), one_coefficient(0, 0, 1.0f, 0.0f), one_coefficient(0, 0, 1.0f, 0.0f)},
         0,
         "psfc",
         2,
         10,
         skip_line + jump2 + read_lines},
    };
    for (const Case& c : cases) {
        open_set(main_fields(), c.records);
        fs::resize_file("f.fct", fs::file_size("f.fct") - static_cast<std::uintmax_t>(c.cut_bytes));
        common::Array<double, 1> grd(c.npts);
        grd.fill(42.0);
        int st = 99;
        std::string err;
        const std::string out = capture_stdout([&] { err = capture_stderr([&] { DGetFLD_1D(f, c.wfld, c.wlev, grd, &st); }); });
        EXPECT_EQ(out, c.out) << c.wfld << " " << c.wlev;
        EXPECT_EQ(err, "");
        EXPECT_EQ(st, -1);
        // A level that could not be read arrives as zeros, synthesised or copied.
        for (double v : grd) EXPECT_EQ(v, 0.0);
        QEM_Close(f);
    }
}

TEST_F(FieldReader, RecordShorterThanItsDirectoryEntry) {
    // The directory promises 5 values per SHORT level; the file holds 3.
    std::vector<Record> records = main_records();
    records.back() = marked(3, 1, 3);
    open_set(main_fields(), records);
    common::Array<double, 1> grd(4);
    grd.fill(42.0);
    int st = 99;
    const std::string out = capture_stdout([&] { DGetFLD_1D(f, "short", 1, grd, &st); });
    EXPECT_EQ(out, " :: SRead1D_( ... ): error to read field, " + int12(219) + "\n" +
                       " :: DGetFLD_1D( ... ): error to read file ::[f.fct ], " + int12(219) + "\n");
    EXPECT_EQ(st, 219);
    for (double v : grd) EXPECT_EQ(v, 0.0);
}

TEST_F(FieldReader, MissingOrShortDateRecordEndsTheProcess) {
    for (int date_bytes : {-1, 36}) {
        open_set(main_fields(), {}, date_bytes);
        common::Array<double, 1> grd(3);
        const std::string diagnostic = "during read on unit " + std::to_string(f.ufct);
        EXPECT_EXIT(DGetFLD_1D(f, "temp", 1, grd), testing::ExitedWithCode(127), diagnostic) << date_bytes;
        EXPECT_EXIT(ReadFLDS_(f), testing::ExitedWithCode(127), diagnostic) << date_bytes;
        QEM_Close(f);
    }
}

// ---------------------------------------------------------------- every field at once

TEST_F(FieldReader, ReadFldsFillsEveryGrid) {
    open_set({field_line("Temp", "PROD", kSpectral, 3, 40), field_line("PSFC", "PROD", 40, 2, 1),
              field_line("SHORT", "PROD", 5, 1, 2), field_line("LAST", "PROD", 32, 1, 3)},
             {one_coefficient(0, 0, 2.5f, 7.0f), one_coefficient(0, 1, 1.0f, 0.0f), one_coefficient(1, 1, kA, kB),
              marked(2, 1, 40), marked(2, 2, 40), marked(3, 1, 5), marked(4, 1, 32)});
    const qem_fld* temp = f.root.get();
    const qem_fld* psfc = temp->next.get();
    const qem_fld* shortf = psfc->next.get();
    const qem_fld* last = shortf->next.get();

    auto check = [&] {
        ASSERT_EQ(temp->grid.extent(1), kImax);
        ASSERT_EQ(temp->grid.extent(2), kJmax);
        ASSERT_EQ(temp->grid.extent(3), 3);
        for (int level = 1; level <= 3; ++level)
            for (int j = 1; j <= kJmax; ++j)
                for (int i = 1; i <= kImax; ++i)
                    EXPECT_NEAR(temp->grid(i, j, level), temp_level(level, i, j), 1e-6) << level << i << j;
        ASSERT_EQ(psfc->grid.extent(3), 2);
        for (int level = 1; level <= 2; ++level) {
            const Record stored = marked(2, level, 40);
            for (int j = 1; j <= kJmax; ++j)
                for (int i = 1; i <= kImax; ++i) EXPECT_EQ(psfc->grid(i, j, level), stored[(j - 1) * kImax + i - 1]);
        }
        // The short record cannot fill a grid level: 219, a level of zeros, and the next
        // field's record is still read from its own position.
        for (float v : shortf->grid) EXPECT_EQ(v, 0.0f);
        const Record stored = marked(4, 1, 32);
        for (int l = 1; l <= 32; ++l) EXPECT_EQ(last->grid((l - 1) % kImax + 1, (l - 1) / kImax + 1, 1), stored[l - 1]);
        EXPECT_EQ(f.flds, last->next.get());
    };

    int st = 99;
    EXPECT_EQ(capture_stdout([&] { ReadFLDS_(f, &st); }), "");
    EXPECT_EQ(st, 219);
    check();

    // A second call builds the grids anew.
    f.root->grid.fill(-1.0f);
    f.flds = nullptr;
    st = 99;
    ReadFLDS_(f, &st);
    EXPECT_EQ(st, 219);
    check();

    // The Temp grid agrees with the level reader's, converted to 4 bytes.
    for (int level = 1; level <= 3; ++level) {
        common::Array<float, 2> g(kImax, kJmax);
        SGetFLD_2D(f, "temp", level, g);
        for (int j = 1; j <= kJmax; ++j)
            for (int i = 1; i <= kImax; ++i) EXPECT_EQ(temp->grid(i, j, level), g(i, j));
    }
}

TEST_F(FieldReader, ReadFldsOnAFileEndingEarly) {
    struct Case {
        int temp_levels;   // Temp levels present in the file
        bool psfc_part;    // then part of PSFC level 1 (its record cut inside the data)
    };
    for (const Case c : {Case{2, false}, Case{3, true}}) {
        std::vector<Record> records = main_records();
        records.resize(static_cast<std::size_t>(c.temp_levels + (c.psfc_part ? 1 : 0)));
        open_set(main_fields(), records);
        if (c.psfc_part) fs::resize_file("f.fct", fs::file_size("f.fct") - 100);
        int st = 99;
        EXPECT_EQ(capture_stdout([&] { ReadFLDS_(f, &st); }), "");
        EXPECT_EQ(st, -1);
        const qem_fld* temp = f.root.get();
        for (int level = 1; level <= 3; ++level)
            for (int j = 1; j <= kJmax; ++j)
                for (int i = 1; i <= kImax; ++i) {
                    if (level <= c.temp_levels)
                        EXPECT_NEAR(temp->grid(i, j, level), temp_level(level, i, j), 1e-6);
                    else
                        EXPECT_EQ(temp->grid(i, j, level), 0.0f);
                }
        // Every level after the end, the one cut short included, is all zeros.
        for (const qem_fld* e = temp->next.get(); e != f.flds; e = e->next.get())
            for (float v : e->grid) EXPECT_EQ(v, 0.0f);
        QEM_Close(f);
    }
}

// ---------------------------------------------------------------- truncations without tables

// Line 2 of a two-layer set whose columns 17-21 hold `mmax_field`.
std::string line2_with_mmax(const std::string& mmax_field) {
    Line2 line2;
    line2.kmax_first = line2.kmax = 2;
    std::string text = line2.text();
    text.replace(16, 5, mmax_field);
    return text;
}

// Below truncation 0 there are no coefficients: the grid is 2 x 2 and a spectral level
// holds (mend+1)(mend+2) reals, 0 for mmax 0 and -1, 2 for mmax -2.  Asking for such a
// level on the grid fails before anything is read; grid fields still read as stored.
TEST_F(FieldReader, TruncationWithoutCoefficientsRefusesTheSynthesisOnly) {
    struct Case {
        const char* what;
        std::string mmax_field;
        int nharm;
    };
    const Case cases[] = {
        {"mmax 0", "    0", 0},
        {"blank mmax field", "     ", 0},
        {"mmax -1", "   -1", 0},
        {"mmax -2", "   -2", 2},
    };
    const std::string refused = " :: DGetFLD_1D( ... ): error, no coefficients ::[f.fct ], " + int12(-1) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Record spectral(static_cast<std::size_t>(c.nharm), 3.0f);
        ASSERT_EQ(open_with_line2(line2_with_mmax(c.mmax_field),
                                  {field_line("SPEC", "PROD", c.nharm, 2, 40), field_line("PSFC", "PROD", 4, 1, 1)},
                                  {spectral, spectral, marked(2, 1, 4)}),
                  0);
        ASSERT_EQ(f.head.imax, 2);
        ASSERT_EQ(f.head.jmax, 2);

        int st = 99;
        common::Array<double, 1> grd;
        std::string out = capture_stdout([&] { grd = read1("spec", 2, 4, &st); });
        EXPECT_EQ(out, refused);
        EXPECT_EQ(st, -1);
        for (double v : grd) EXPECT_EQ(v, 42.0);  // untouched

        // The 4-byte and two-dimensional front ends pass the refusal on.
        common::Array<float, 2> g(2, 2);
        g.fill(7.0f);
        st = 99;
        out = capture_stdout([&] { SGetFLD_2D(f, "spec", 1, g, &st); });
        EXPECT_EQ(out, refused);
        EXPECT_EQ(st, -1);
        for (float v : g) EXPECT_EQ(v, 7.0f);

        // A grid field of the same set, and the spectral record asked for raw.
        st = 99;
        grd = read1("psfc", 1, 4, &st);
        EXPECT_EQ(st, 0);
        const Record stored = marked(2, 1, 4);
        for (int l = 1; l <= 4; ++l) EXPECT_EQ(grd(l), stored[static_cast<std::size_t>(l - 1)]);
        if (c.nharm > 0) {
            st = 99;
            grd = read1("spec", 1, c.nharm, &st);
            EXPECT_EQ(st, 0);
            for (double v : grd) EXPECT_EQ(v, 3.0);
        }

        // Every field at once: the spectral field's records are passed over, its levels
        // stay zero, and the grid field comes from its own record.
        st = 99;
        out = capture_stdout([&] { ReadFLDS_(f, &st); });
        EXPECT_EQ(out, " :: ReadFLDS_( ... ): error, no coefficients ::[f.fct ], " + int12(-1) + "\n");
        EXPECT_EQ(st, -1);
        const qem_fld* spec = f.root.get();
        ASSERT_EQ(spec->grid.extent(3), 2);
        for (float v : spec->grid) EXPECT_EQ(v, 0.0f);
        const qem_fld* psfc = spec->next.get();
        for (int l = 1; l <= 4; ++l)
            EXPECT_EQ(psfc->grid((l - 1) % 2 + 1, (l - 1) / 2 + 1, 1), stored[static_cast<std::size_t>(l - 1)]);
        QEM_Close(f);
    }
}

// Truncation 0 (mmax 1) is the smallest with coefficients: a 2 x 2 grid (the first
// transform length from 3*0+1 on is 2, two rows) and one coefficient (0,0) of 2 reals.
// Its synthesis is the constant coefficient times P_0^0 = sqrt(1/2), through every
// reader, the imaginary part of m = 0 left out.
TEST_F(FieldReader, TruncationZeroSynthesisesTheConstantField) {
    const Record coefficient = {2.5f, 7.0f};
    ASSERT_EQ(open_with_line2(line2_with_mmax("    1"), {field_line("SPEC", "PROD", 2, 1, 40)}, {coefficient}), 0);
    ASSERT_EQ(f.head.imax, 2);
    ASSERT_EQ(f.head.jmax, 2);
    const double constant = 2.5 * std::sqrt(0.5);

    int st = 99;
    std::string out;
    common::Array<double, 1> grd;
    out = capture_stdout([&] { grd = read1("spec", 1, 4, &st); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(st, 0);
    for (double v : grd) EXPECT_DOUBLE_EQ(v, constant);

    common::Array<float, 2> g(2, 2);
    st = 99;
    SGetFLD_2D(f, "spec", 1, g, &st);
    EXPECT_EQ(st, 0);
    for (float v : g) EXPECT_FLOAT_EQ(v, static_cast<float>(constant));

    st = 99;
    out = capture_stdout([&] { ReadFLDS_(f, &st); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(st, 0);
    const qem_fld* spec = f.root.get();
    ASSERT_EQ(spec->grid.size(), 4);
    for (float v : spec->grid) EXPECT_FLOAT_EQ(v, static_cast<float>(constant));
    QEM_Close(f);
}

// A truncation too large for 4-byte sizes is refused by the directory reader; reading
// from the set afterwards builds no synthesis tables (they alone would take tens of
// gigabytes) and hands grid records over as stored.
TEST_F(FieldReader, RefusedLargeTruncationBuildsNoTables) {
    const int st = open_with_line2(line2_with_mmax("99999"), {field_line("PSFC", "PROD", 4, 1, 1)}, {marked(2, 1, 4)});
    ASSERT_EQ(st, EOVERFLOW);
    ASSERT_EQ(f.head.imax, 0);
    int rst = 99;
    const common::Array<double, 1> grd = read1("psfc", 1, 4, &rst);
    EXPECT_EQ(rst, 0);
    const Record stored = marked(2, 1, 4);
    for (int l = 1; l <= 4; ++l) EXPECT_EQ(grd(l), stored[static_cast<std::size_t>(l - 1)]);
    rst = 99;
    EXPECT_EQ(capture_stdout([&] { ReadFLDS_(f, &rst); }), "");
    EXPECT_EQ(rst, 0);
}

}  // namespace
