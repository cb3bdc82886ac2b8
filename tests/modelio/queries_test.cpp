// Header queries on a record never read, after a directory read and after closing.
#include <cmath>
#include <vector>

#include "test_support.h"
#include "transforms/InputParameters.h"

namespace {

using namespace sigio_QEMMod;
using namespace modelio_test;

// Each test reads one directory file with 4 levels, thicknesses 0.1 to 0.4, fixed times, and three
// fields. Two of the fields, temp and Temp, differ only in case and level count, and one name has
// leading blanks.
class Queries : public ModelioTest {
protected:
    void SetUp() override {
        ModelioTest::SetUp();
        DirFile d = simple_dir(4, 22);
        d.thickness = {" 0.1 0.2 0.3 0.4"};
        d.line2.fhr = 6, d.line2.fdy = 21, d.line2.fmo = 3, d.line2.fyr = 1999;
        d.line2.ihr = 18, d.line2.imo = 11, d.line2.idy = 30, d.line2.iyr = 1998;
        d.fields = {field_line("temp", "PROD", 506, 4, 40), field_line("Temp", "PROD", 506, 9, 40),
                    field_line("  lnps", "PROD", 506, 1, 142)};
        prepare_set(f, d);
        int st = 0;
        capture_stdout([&] { QEM_Open(f, "r", &st); });
        ASSERT_EQ(st, 0);
    }
    qemfile f;
};

// The status argument is never written by this query; it stays 5 in all three states. The fresh,
// read and closed states are told apart by 0/-1, the grid values, and -1/-2 respectively.
TEST_F(Queries, DimsInTheThreeStates) {
    int imax = 7, jmax = 7, kmax = 7, mend = 7, st = 5;
    const qemfile fresh;
    QEM_GetDims(fresh, imax, jmax, kmax, mend, &st);
    EXPECT_EQ(std::vector<int>({imax, jmax, kmax, mend}), std::vector<int>({0, 0, 0, -1}));
    EXPECT_EQ(st, 5);

    QEM_GetDims(f, imax, jmax, kmax, mend, &st);
    EXPECT_EQ(std::vector<int>({imax, jmax, kmax, mend}), std::vector<int>({64, 32, 4, 21}));
    EXPECT_EQ(st, 5);

    QEM_Close(f);
    QEM_GetDims(f, imax, jmax, kmax, mend, &st);
    EXPECT_EQ(std::vector<int>({imax, jmax, kmax, mend}), std::vector<int>({-1, -1, -1, -2}));
    EXPECT_EQ(st, 5);
}

// The name is trimmed at both ends and matched without regard to case, on its first four
// characters only. So "KMAXIMUM" means kmax, while the three-letter "ima" fails.
TEST_F(Queries, OneDim) {
    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {{"imax", 64}, {"JMAX", 32}, {"KMax", 4},     {" kmax", 4},
                          {"KMAXIMUM", 4}, {"mend", 21}, {"  Mend  ", 21}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(capture_stdout([&] { v = QEM_GetOneDim(f, c.name); }), "") << c.name;
        EXPECT_EQ(v, c.expected) << c.name;
    }
    struct Bad {
        const char* name;
        const char* key;
    };
    // A failed name returns -1 and is echoed trimmed and in lower case: "  X" shows as "x".
    const Bad bad[] = {{"lat", "lat"}, {"ima", "ima"}, {"  X", "x"}, {"", ""}};
    for (const Bad& b : bad) {
        int v = 0;
        const std::string out = capture_stdout([&] { v = QEM_GetOneDim(f, b.name); });
        EXPECT_EQ(v, -1) << b.name;
        EXPECT_EQ(out, std::string(":: QEM_GetOneDim( ... ): wrong dimension <") + b.key +
                           ">\ntry: imax, jmax, kmax, mend\n");
    }
}

// Time names work like dimension names: the first four characters, trimmed, matched without regard
// to case. "iyr 1" cuts to "iyr", "fhour" cuts to "fhou" and fails, and "iyrs" keeps its s and
// fails.
TEST_F(Queries, TimeInfo) {
    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {{"iyr", 1998}, {"IMO", 11},  {"idy", 30}, {" ihr", 18},   {"fyr", 1999},
                          {"fmo", 3},    {"FDY", 21},  {"FHR", 6},  {"iyr 1", 1998}, {"IYR", 1998}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(capture_stdout([&] { v = QEM_GetTimeInfo(f, c.name); }), "") << c.name;
        EXPECT_EQ(v, c.expected) << c.name;
    }
    struct Bad {
        const char* name;
        const char* key;
    };
    const Bad bad[] = {{"fhour", "fhou"}, {"iyrs", "iyrs"}, {"yr", "yr"}};
    for (const Bad& b : bad) {
        int v = 0;
        const std::string out = capture_stdout([&] { v = QEM_GetTimeInfo(f, b.name); });
        EXPECT_EQ(v, -1);
        EXPECT_EQ(out, std::string(":: QEM_GetTimeInfo( ... ): wrong dimension <") + b.key +
                           ">\n"
                           "try:\n"
                           " * ihr, idy, imo, iyr: Initial Time\n"
                           " * fhr, fdy, fmo, fyr: Forecast Time\n"
                           "\n");
    }
}

// The request is trimmed and matched without regard to case against trimmed entry names. The first
// matching entry wins, so temp gives 4 and not Temp's 9. A hit sets the status to 0.
TEST_F(Queries, NLevels) {
    int st = 5;
    int v = 0;
    EXPECT_EQ(capture_stdout([&] { v = QEM_GetNLevels(f, "  TEMP  ", &st); }), "");
    EXPECT_EQ(v, 4);  // the first of the two entries
    EXPECT_EQ(st, 0);
    EXPECT_EQ(QEM_GetNLevels(f, "LnPs", &st), 1);  // leading blanks of the entry's name do not count

    // A miss returns -1, sets the status to -1, and echoes the trimmed request in lower case.
    const std::string out = capture_stdout([&] { v = QEM_GetNLevels(f, "  Psfc ", &st); });
    EXPECT_EQ(v, -1);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(out, ":: QEM_GetNLevels( ... ): variable not found ! <psfc>\n");
}

TEST_F(Queries, NLevelsKeepsAtMost1024CharactersOfTheRequest) {
    // After its leading blanks go, the request is cut to 1024 characters: what stood
    // beyond them does not count, so "temp", 1020 blanks and "x" is the name temp.
    int st = 5;
    int v = 0;
    // After the two leading blanks go, the x would be the 1025th character, so the cut removes it
    // and only blanks follow TEMP.
    const std::string cut_off = "  TEMP" + std::string(1020, ' ') + "x";
    EXPECT_EQ(capture_stdout([&] { v = QEM_GetNLevels(f, cut_off, &st); }), "");
    EXPECT_EQ(v, 4);
    EXPECT_EQ(st, 0);
    // One blank fewer and the x is the request's 1024th character: no such field, and
    // the message shows the prepared request whole.
    const std::string kept = "  TEMP" + std::string(1019, ' ') + "X";
    const std::string out = capture_stdout([&] { v = QEM_GetNLevels(f, kept, &st); });
    EXPECT_EQ(v, -1);
    EXPECT_EQ(st, -1);
    // The echoed request is lowered but keeps the 1019 blanks, because the x ends it and nothing
    // trailing is trimmed.
    EXPECT_EQ(out, ":: QEM_GetNLevels( ... ): variable not found ! <temp" + std::string(1019, ' ') + "x>\n");
}

// A record never read and a closed one both have no field entries, so every name is not found and
// gets -1 with the usual message.
TEST_F(Queries, NLevelsOnEmptyAndClosedDirectories) {
    const qemfile fresh;
    int st = 5;
    int v = 0;
    std::string out = capture_stdout([&] { v = QEM_GetNLevels(fresh, "temp", &st); });
    EXPECT_EQ(v, -1);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(out, ":: QEM_GetNLevels( ... ): variable not found ! <temp>\n");
    QEM_Close(f);
    st = 5;
    out = capture_stdout([&] { v = QEM_GetNLevels(f, "temp", &st); });
    EXPECT_EQ(v, -1);
    EXPECT_EQ(st, -1);
}

// On success the status is left as it was (5). Latitudes come out equal to the header's 1-based
// rlat, element by element.
TEST_F(Queries, WCoordCopiesLatitudesSouthToNorth) {
    std::vector<float> lat(32, 99.0f);
    int st = 5;
    EXPECT_EQ(capture_stdout([&] { QEM_GetWCoord(f, "rlat", lat, &st); }), "");
    EXPECT_EQ(st, 5);
    EXPECT_NEAR(lat[0], -85.760587f, 1e-5);
    EXPECT_NEAR(lat[31], 85.760587f, 1e-5);
    for (int j = 1; j <= 32; ++j) EXPECT_EQ(lat[j - 1], f.head.rlat(j));

    std::vector<float> lon(64);
    // Trailing blanks after the name are accepted. The first longitude is 0, so its cosine is
    // exactly 1.
    QEM_GetWCoord(f, "clon   ", lon, &st);
    EXPECT_EQ(lon[0], 1.0f);
    EXPECT_EQ(st, 5);
}

// Each name gives its own array: the grid's longitudes and latitudes (latitudes south to
// north) and their cosines and sines, in 8 bytes rounded once to 4.  The degrees-to-radians
// divisor is the 4-byte 57.29578 widened, not 180/pi.
TEST_F(Queries, WCoordGivesEachArrayByItsName) {
    constexpr double rd8 = 57.295780181884766;
    const int imax = 64, jmax = 32;
    ASSERT_EQ(InputParameters::flat.size(), jmax);
    std::vector<double> lon(imax), lat(jmax);
    for (int i = 0; i < imax; ++i) lon[i] = i * (360.0 / imax);
    // flat is 1-based and runs north to south: j = 0 reads flat(32), the southern end, as the
    // assert below confirms.
    for (int j = 0; j < jmax; ++j) lat[j] = InputParameters::flat(jmax - j);  // south to north
    ASSERT_LT(lat[0], 0.0);
    // Each value is computed in 8 bytes and converted to float once at the end, which is the
    // rounding the header arrays must match exactly.
    const auto as_float = [](const std::vector<double>& v, double (*fn)(double), double divisor) {
        std::vector<float> r;
        for (double x : v) r.push_back(static_cast<float>(fn ? fn(x / divisor) : x));
        return r;
    };
    struct Case {
        const char* name;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"rlon", as_float(lon, nullptr, 1.0)},
        {"clon", as_float(lon, [](double x) { return std::cos(x); }, rd8)},
        {"slon", as_float(lon, [](double x) { return std::sin(x); }, rd8)},
        {"rlat", as_float(lat, nullptr, 1.0)},
        {"clat", as_float(lat, [](double x) { return std::cos(x); }, rd8)},
        {"slat", as_float(lat, [](double x) { return std::sin(x); }, rd8)},
    };
    for (const Case& c : cases) {
        std::vector<float> got(c.expected.size(), 99.0f);
        int st = 5;
        EXPECT_EQ(capture_stdout([&] { QEM_GetWCoord(f, c.name, got, &st); }), "") << c.name;
        EXPECT_EQ(st, 5) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // Spot values that tell the arrays apart by hand: column 17 lies at 90 degrees.
    EXPECT_EQ(cases[0].expected[16], 90.0f);
    EXPECT_EQ(cases[2].expected[16], 1.0f);
    EXPECT_LT(std::fabs(cases[1].expected[16]), 1e-6f);
}

// An array whose size differs from the grid is left untouched, the status is kept, and the two
// sizes are printed.
TEST_F(Queries, WCoordSizeMismatch) {
    std::vector<float> lat(33, 99.0f);
    int st = 5;
    const std::string out = capture_stdout([&] { QEM_GetWCoord(f, "slat", lat, &st); });
    EXPECT_EQ(out,
              " :: QEM_GetWCoord( ... ) :ERROR, wrong size of coordinate array:\n"
              "  33  .ne.    32\n");
    EXPECT_EQ(st, 5);
    EXPECT_EQ(lat, std::vector<float>(33, 99.0f));

    std::vector<float> big(12345);
    // 12345 does not fit the four-character field, so stars are printed in its place.
    EXPECT_EQ(capture_stdout([&] { QEM_GetWCoord(f, "rlon", big, &st); }),
              " :: QEM_GetWCoord( ... ) :ERROR, wrong size of coordinate array:\n"
              "****  .ne.    64\n");
}

// Coordinate names are matched exactly: upper case, a leading blank or a short name all fail. Each
// failure gives status -1, leaves the array as it was, and echoes the name as given.
TEST_F(Queries, WCoordUnknownName) {
    for (const char* name : {"RLAT", " rlat", "lat"}) {
        std::vector<float> lat(32, 99.0f);
        int st = 5;
        const std::string out = capture_stdout([&] { QEM_GetWCoord(f, name, lat, &st); });
        EXPECT_EQ(st, -1);
        EXPECT_EQ(lat, std::vector<float>(32, 99.0f));
        EXPECT_EQ(out, std::string(" :: QEM_GetWCoord( ... ) : ERROR\n"
                                   " Wrong coordinate inquired : ") +
                           name +
                           "\n"
                           " validy coordinates:\n"
                           "  \n"
                           " rlon : real longitude\n"
                           " clon : cosine of real longitude\n"
                           " slon : sine of real longitude\n"
                           "  \n"
                           " rlat : real latitude\n"
                           " clat : cosine of real latitude\n"
                           " slat : sine of real latitude\n");
    }
}

// An unread record has empty coordinate arrays, so an empty output array matches in size: no
// message, and the status is kept.
TEST(QueriesFresh, WCoordOfAnUnreadRecordWithNoValues) {
    const qemfile fresh;
    std::vector<float> none;
    int st = 5;
    EXPECT_EQ(capture_stdout([&] { QEM_GetWCoord(fresh, "rlon", none, &st); }), "");
    EXPECT_EQ(st, 5);
}

// bk is 1 minus the running sum of the thicknesses: 1, 1 - 0.1 = 0.9, 0.9 - 0.2 = 0.7, 0.7 - 0.3 =
// 0.4. Unlike the coordinate query, success sets the status to 0.
TEST_F(Queries, VerticalCoord) {
    std::vector<double> bk(4, 7.0);
    int st = 5;
    EXPECT_EQ(capture_stdout([&] { QEM_GetVerticalCoord(f, "bk", bk, &st); }), "");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(bk[0], 1.0);
    EXPECT_DOUBLE_EQ(bk[1], 0.9);
    EXPECT_DOUBLE_EQ(bk[2], 0.7);
    EXPECT_DOUBLE_EQ(bk[3], 0.4);

    std::vector<double> si(5);
    // Names are matched without regard to case on their first two characters, so "BKxyz" is bk.
    // sigma has kmax + 1 entries, ending at 0.
    QEM_GetVerticalCoord(f, "SIgma", si, &st);
    EXPECT_EQ(si[4], 0.0);
    QEM_GetVerticalCoord(f, "BKxyz", si, &st);
    EXPECT_EQ(si[0], 1.0);

    std::vector<double> ak(3);
    QEM_GetVerticalCoord(f, "ak", ak, &st);
    // ak and Ck both give -9.99 as a 4-byte value widened to 8 bytes.
    EXPECT_EQ(ak, std::vector<double>(3, -9.989999771118164));
    QEM_GetVerticalCoord(f, "Ck", ak, &st);
    EXPECT_EQ(ak, std::vector<double>(3, -9.989999771118164));

    std::vector<double> dl(4), sl(4);
    QEM_GetVerticalCoord(f, "DL", dl, &st);
    EXPECT_DOUBLE_EQ(dl[3], 0.4);
    QEM_GetVerticalCoord(f, "sl", sl, &st);
    // Each mid-level value lies strictly between the two interfaces around it.
    for (int k = 0; k < 4; ++k) {
        EXPECT_LT(sl[k], si[k]);
        EXPECT_GT(sl[k], si[k + 1]);
    }

    std::vector<double> none;
    st = 5;
    QEM_GetVerticalCoord(f, "bk", none, &st);
    EXPECT_EQ(st, 0);
}

// An output array longer than the header copies the kmax values it holds; the extra elements keep
// their old contents.
TEST_F(Queries, VerticalCoordLongerThanTheHeaderCopiesWhatItHolds) {
    std::vector<double> dl(6, 7.0);
    int st = 5;
    QEM_GetVerticalCoord(f, "dl", dl, &st);
    EXPECT_EQ(st, 0);
    EXPECT_DOUBLE_EQ(dl[0], 0.1);
    EXPECT_DOUBLE_EQ(dl[3], 0.4);
    EXPECT_EQ(dl[4], 7.0);
    EXPECT_EQ(dl[5], 7.0);
}

TEST_F(Queries, VerticalCoordUnknownName) {
    struct Case {
        const char* name;
        const char* shown;
    };
    // The echo is the request cut to two characters and upper-cased. A leading blank is kept, so "
    // bk" becomes " B" and does not match bk.
    const Case cases[] = {{"pk", "PK"}, {" bk", " B"}, {"b", "B"}, {"", ""}};
    for (const Case& c : cases) {
        std::vector<double> v(2, 7.0);
        int st = 0;
        const std::string out = capture_stdout([&] { QEM_GetVerticalCoord(f, c.name, v, &st); });
        EXPECT_EQ(st, -1) << c.name;
        EXPECT_EQ(v, std::vector<double>(2, 7.0));
        EXPECT_EQ(out, std::string(" :: QEM_GetVerticalCoord( ... ) : unknown requested parameter,: ") + c.shown +
                           "\n");
    }
}

// One call fills the thicknesses, the kmax + 1 interface values from 1 down to 0, and the header's
// 1-based mid-level values, then sets the status to 0.
TEST_F(Queries, SigValues) {
    std::vector<double> del(4), si(5), sl(4);
    int st = 5;
    EXPECT_EQ(capture_stdout([&] { QEM_GetSigValues(f, del, si, sl, &st); }), "");
    EXPECT_EQ(st, 0);
    EXPECT_DOUBLE_EQ(del[0], 0.1);
    EXPECT_EQ(si[0], 1.0);
    EXPECT_EQ(si[4], 0.0);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(sl[k - 1], f.head.sigmid(k));
}

}  // namespace
