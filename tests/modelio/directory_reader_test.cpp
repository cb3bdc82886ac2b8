// The directory file reader: header lines, thicknesses, sigma levels, field directory
// and the grid copied into the header.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "test_support.h"
#include "transforms/InputParameters.h"

namespace {

using namespace sigio_QEMMod;
using namespace modelio_test;

// Each test gets a fresh qemfile f. read_dir writes the directory text through prepare_set and
// opens it with the "dir" selector. It leaves the open's status in *st and returns only the
// captured standard output, so results are checked through f itself.
class DirectoryReader : public ModelioTest {
protected:
    // Opens the directory file alone and reads it; returns what went to standard output.
    std::string read_dir(qemfile& f, const DirFile& d, int* st) {
        // prepare_set has to run first: it fills f.fdir, which the open reads and which later
        // tests use to build the expected error text.
        prepare_set(f, d);
        return capture_stdout([&] { QEM_Open(f, "r", "dir", st); });
    }
    qemfile f;
};

// Field names come back fixed to 40 columns, so expectations are built the same way;
// name40("FIRST") is "FIRST" plus 35 blanks.
std::string name40(const std::string& s) { return common::fixed(s, 40); }

// A header read that stopped before the grid: header lines, dates and the sigmas of four
// layers are set; the grid sizes of a fresh record stay 0 and no coordinates exist.
void expect_header_without_grid(const qemfile& f, int mmax) {
    // Four layers give five interfaces in sigint, kmax + 1.
    EXPECT_EQ(f.head.kmax, 4);
    EXPECT_EQ(f.head.mmax, mmax);
    EXPECT_EQ(f.head.sigint.size(), 5);
    // Zero here is the value of a never-read record, not the -1 that closing sets.
    EXPECT_EQ(f.head.imax, 0);
    EXPECT_EQ(f.head.jmax, 0);
    EXPECT_EQ(f.head.mnwv2, 0);
    for (const auto* a : {&f.head.rlon, &f.head.clon, &f.head.slon, &f.head.rlat, &f.head.clat, &f.head.slat})
        EXPECT_FALSE(a->allocated());
}

// The thicknesses go five to a line: 28 values take five full lines plus one line of three, which
// makes six. They sum to 27 * 0.035 + 0.055 = 1.0.
TEST_F(DirectoryReader, TwentyEightLayersTakeSixLines) {
    DirFile d;
    d.line2.kmax_first = d.line2.kmax = 28;
    std::vector<std::string> v(27, "0.035");
    v.push_back("0.055");
    d.thickness = thickness_lines(v);
    ASSERT_EQ(d.thickness.size(), 6u);
    // field_line takes name, product code, nharm, nlevs and fldunit, in the order the assertions
    // below check them.
    d.fields = {field_line("FIRST", "ABCD", 506, 28, 40), field_line("SECOND", "EFGH", 2048, 1, 7)};
    int st = 99;
    const std::string out = read_dir(f, d, &st);
    EXPECT_EQ(st, 0);
    // sigma_block gives the text SetSig prints for kmax and the sum of the thicknesses, here 28
    // and 1.0.
    EXPECT_EQ(out, sigma_block(28, "1.00000000"));
    EXPECT_EQ(f.head.kmax, 28);
    ASSERT_EQ(f.head.delsig.size(), 28);
    // delsig is indexed from 1.
    EXPECT_DOUBLE_EQ(f.head.delsig(1), 0.035);
    EXPECT_DOUBLE_EQ(f.head.delsig(27), 0.035);
    EXPECT_DOUBLE_EQ(f.head.delsig(28), 0.055);
    // 28 layers give 29 interfaces and 28 layer means.
    EXPECT_EQ(f.head.sigint.size(), 29);
    EXPECT_EQ(f.head.sigmid.size(), 28);
    EXPECT_EQ(f.fcount, 2);
    ASSERT_NE(f.root, nullptr);
    EXPECT_EQ(f.root->name, name40("FIRST"));
    EXPECT_EQ(f.root->prodia, "ABCD");
    EXPECT_EQ(f.root->nharm, 506);
    EXPECT_EQ(f.root->nlevs, 28);
    EXPECT_EQ(f.root->fldunit, 40);
    ASSERT_NE(f.root->next, nullptr);
    EXPECT_EQ(f.root->next->name, name40("SECOND"));
    EXPECT_EQ(f.root->next->nharm, 2048);
    EXPECT_EQ(f.root->next->fldunit, 7);
    // The list ends with one empty entry, which the cursor designates.
    ASSERT_NE(f.root->next->next, nullptr);
    // fcount counts only the two filled entries, while the list holds three nodes. The cursor
    // rests on the trailing empty one.
    EXPECT_EQ(f.flds, f.root->next->next.get());
    EXPECT_EQ(f.flds->name, std::string(40, '\0'));
    EXPECT_EQ(f.flds->nharm, 0);
    EXPECT_EQ(f.flds->next, nullptr);
}

// 20 values at five a line take exactly four lines, summing to 20 * 0.05 = 1.0.
TEST_F(DirectoryReader, TwentyLayersTakeFourLines) {
    DirFile d;
    d.line2.kmax_first = d.line2.kmax = 20;
    d.thickness = thickness_lines(std::vector<std::string>(20, "0.05"));
    ASSERT_EQ(d.thickness.size(), 4u);
    d.fields = {field_line("ONLY", "P", 12, 3, 1)};
    int st = 99;
    EXPECT_EQ(read_dir(f, d, &st), sigma_block(20, "1.00000000"));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.fcount, 1);
    EXPECT_EQ(f.root->name, name40("ONLY"));
    EXPECT_EQ(f.root->nlevs, 3);
}

// With kmax 0 no thickness line is read, and the printed sum is 0.
TEST_F(DirectoryReader, NoLayersReadNoThicknessLine) {
    DirFile d;
    d.line2.kmax_first = d.line2.kmax = 0;
    d.fields = {field_line("ONLY", "P", 12, 3, 1)};
    int st = 99;
    EXPECT_EQ(read_dir(f, d, &st), sigma_block(0, "0.00000000"));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.head.delsig.size(), 0);
    ASSERT_EQ(f.head.sigint.size(), 1);
    // The single interface is expected to be 0, not the bottom value 1.
    EXPECT_EQ(f.head.sigint(1), 0.0);
    EXPECT_EQ(f.head.sigmid.size(), 0);
    EXPECT_EQ(f.fcount, 1);
    EXPECT_EQ(f.root->name, name40("ONLY"));
}

// Every field of the second line is set to a distinct value so that a column slip shows up. mmax
// is left at the Line2 default.
TEST_F(DirectoryReader, SecondLineTraps) {
    DirFile d;
    d.line2.nexp = "AB12";
    d.line2.sdain = "sd1n";
    d.line2.trunc = "TQ062";
    d.line2.dtin = "dt04";
    d.line2.kmax_first = 99;  // read, then overwritten by the next field
    d.line2.kmax = 3;
    d.line2.fhr = 6, d.line2.fdy = 21, d.line2.fmo = 3, d.line2.fyr = 1999;
    d.line2.ihr = 18, d.line2.imo = 11, d.line2.idy = 30, d.line2.iyr = 1998;
    // Three layers fit on one line and sum to 1.0.
    d.thickness = {" 0.2 0.3 0.5"};
    int st = 99;
    read_dir(f, d, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.head.kmax, 3);
    // 22 is the Line2 default, since this test never sets mmax.
    EXPECT_EQ(f.head.mmax, 22);
    EXPECT_EQ(f.head.fhr, 6);
    EXPECT_EQ(f.head.fdy, 21);
    EXPECT_EQ(f.head.fmo, 3);
    EXPECT_EQ(f.head.fyr, 1999);
    EXPECT_EQ(f.head.ihr, 18);
    EXPECT_EQ(f.head.imo, 11);
    EXPECT_EQ(f.head.idy, 30);
    EXPECT_EQ(f.head.iyr, 1998);
    // nexp sits among the header's integers, so its four characters are compared as raw bytes.
    EXPECT_EQ(std::memcmp(&f.head.nexp, "AB12", 4), 0);
    EXPECT_EQ(f.head.sdain, "sd1n");
    EXPECT_EQ(f.head.trunc, "TQ062");
    EXPECT_EQ(f.head.dtin, "dt04");
    EXPECT_EQ(f.head.ittl, common::fixed("QEM TEST RUN", 20));
    EXPECT_EQ(f.fcount, 0);
    // With no field lines, the empty cursor entry is the root itself and fcount stays 0.
    EXPECT_EQ(f.root.get(), f.flds);
}

// Thicknesses are read in groups of five, and each group starts on a new line. A short line
// carries its group on to the next line. Values beyond the fifth on the line that completes a
// group are dropped, as the 9s and 0.9s in these cases show. The first case also shows that a
// comma separates values like a blank does.
TEST_F(DirectoryReader, ThicknessGroupsStartOnNewLines) {
    struct Case {
        const char* what;
        int kmax;
        std::vector<std::string> lines;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"seven values on a line: the last two ignored", 7,
         {" 0.1 0.1 0.1 0.1 0.1 9 9", " 0.2,0.3"},
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.2, 0.3}},
        {"three values on a line: the group goes on", 10,
         {" 0.1 0.1 0.1", " 0.1 0.1 0.9 0.9", " 0.2 0.2 0.2 0.2 0.2"},
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.2, 0.2, 0.2, 0.2, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's qemfile g goes out of scope without QEM_Close, so units left open by the
        // previous case are closed here.
        io::close_all();
        qemfile g;
        DirFile d;
        d.line2.kmax_first = d.line2.kmax = c.kmax;
        d.thickness = c.lines;
        // The field line checks that reading resumed on the line right after the last thickness
        // group.
        d.fields = {field_line("NEXT", "P", 1, 1, 1)};
        int st = 99;
        read_dir(g, d, &st);
        EXPECT_EQ(st, 0);
        ASSERT_EQ(g.head.delsig.size(), c.kmax);
        for (int k = 1; k <= c.kmax; ++k) EXPECT_DOUBLE_EQ(g.head.delsig(k), c.expected[k - 1]) << k;
        EXPECT_EQ(g.fcount, 1);
        EXPECT_EQ(g.root->name, name40("NEXT"));
    }
}

// An empty directory line still counts as an entry: a blank name and product code, with zeros for
// the numbers.
TEST_F(DirectoryReader, BlankDirectoryLineIsAnEntry) {
    DirFile d = simple_dir(4);
    d.fields = {field_line("TEMP", "PROD", 506, 4, 40), "", field_line("lnps", "PROD", 506, 1, 142)};
    int st = 99;
    read_dir(f, d, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.fcount, 3);
    const qem_fld& blank = *f.root->next;
    EXPECT_EQ(blank.name, std::string(40, ' '));
    EXPECT_EQ(blank.prodia, "    ");
    EXPECT_EQ(blank.nharm, 0);
    EXPECT_EQ(blank.nlevs, 0);
    EXPECT_EQ(blank.fldunit, 0);
    EXPECT_EQ(blank.next->name, name40("lnps"));
}

// OpenDir_ and ReadHead_ are called directly to see ReadHead_'s own status and output, without the
// extra line Open_ adds (compare the next test).
TEST_F(DirectoryReader, MalformedDirectoryLineStopsTheRead) {
    DirFile d = simple_dir(4);
    std::string bad = field_line("BAD FIELD", "QQQQ", 1, 1, 1);
    // Offset 48, length 8, is columns 49-56 counted from 1.
    bad.replace(48, 8, "  abc   ");  // letters in columns 49-56
    d.fields = {field_line("TEMP", "PROD", 506, 4, 40), bad, field_line("lnps", "PROD", 506, 1, 142)};
    prepare_set(f, d);
    const std::string fdir(common::trim_right(f.fdir));

    int st = 0;
    OpenDir_(f, "R", &st);
    ASSERT_EQ(st, 0);
    int hst = 77;
    const std::string out = capture_stdout([&] { ReadHead_(f, &hst); });
    EXPECT_GT(hst, 0);
    // Failure text: the sigma block, then "!!! wrong header file" with the trimmed name, then the
    // status on a line of its own.
    EXPECT_EQ(hst, io::kBadValue);
    EXPECT_EQ(out, sigma_block(4, "1.00000000") + "!!! wrong header file " + fdir + "\n" + std::to_string(hst) + "\n");

    expect_header_without_grid(f, 22);
    // One filled entry, then the entry that was being read with what the read stored.
    EXPECT_EQ(f.fcount, 1);
    EXPECT_EQ(f.root->name, name40("TEMP"));
    ASSERT_NE(f.root->next, nullptr);
    // The cursor rests on the partial entry, which still holds the name read before the bad
    // number. The lnps line is never reached.
    EXPECT_EQ(f.flds, f.root->next.get());
    EXPECT_EQ(f.flds->name, name40("BAD FIELD"));
    EXPECT_EQ(f.flds->next, nullptr);
}

// Through QEM_Open, Open_ appends its own line, and its I3 field cannot hold io::kBadValue, so it
// prints asterisks.
TEST_F(DirectoryReader, MalformedLineThroughOpenAddsItsOwnLine) {
    DirFile d = simple_dir(4);
    std::string bad = field_line("BAD", "QQQQ", 1, 1, 1);
    bad.replace(48, 8, "  12x4  ");
    d.fields = {bad};
    int st = 0;
    const std::string out = read_dir(f, d, &st);
    const std::string fdir(common::trim_right(f.fdir));
    ASSERT_GT(io::kBadValue, 999);  // too wide for the I3 of Open_'s line
    EXPECT_EQ(st, io::kBadValue);
    EXPECT_EQ(out, sigma_block(4, "1.00000000") + "!!! wrong header file " + fdir + "\n" +
                       std::to_string(io::kBadValue) + "\n" + "Open_( ... )  error to get Header of QEM file***\n");
    // The bad line is the first entry, so nothing was filled.
    EXPECT_EQ(f.fcount, 0);
}

// A truncation whose sizes do not fit a 4-byte integer is refused like a bad directory
// line, after the whole directory has been read: no grid, no coordinates.
TEST_F(DirectoryReader, TruncationTooLargeForFourByteSizesIsRefused) {
    // Both truncations must be refused in the same way.
    for (const int mmax : {46340, 99999}) {
        SCOPED_TRACE(mmax);
        DirFile d = simple_dir(4);
        d.line2.mmax = mmax;
        qemfile g;
        int st = 0;
        const std::string out = read_dir(g, d, &st);
        const std::string fdir(common::trim_right(g.fdir));
        // Unlike io::kBadValue, EOVERFLOW fits Open_'s three-column field, so the number itself
        // appears in the %3d line below.
        EXPECT_EQ(st, EOVERFLOW);
        char open_line[64];
        std::snprintf(open_line, sizeof open_line, "Open_( ... )  error to get Header of QEM file%3d\n", EOVERFLOW);
        EXPECT_EQ(out, sigma_block(4, "1.00000000") + "!!! wrong header file " + fdir + "\n" +
                           std::to_string(EOVERFLOW) + "\n" + open_line);
        expect_header_without_grid(g, mmax);
        // The directory was read in full (two entries and the trailing cursor entry) before the
        // refusal, yet no grid was built.
        EXPECT_EQ(g.fcount, 2);
        EXPECT_EQ(g.flds, g.root->next->next.get());
        // This closes g's units before the next case opens a fresh record.
        QEM_Close(g);
    }
}

TEST_F(DirectoryReader, TitleLineThreeOfEightyTwoColumns) {
    DirFile d = simple_dir(4);
    const std::string first = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcde";  // 41
    const std::string second = "fghijklmnopqrstuvwxyzFGHIJKLMNOPQRSTUVWX";  // 40
    ASSERT_EQ(first.size(), 41u);
    ASSERT_EQ(second.size(), 40u);
    d.line3 = first + "#" + second;
    int st = 0;
    read_dir(f, d, &st);
    EXPECT_EQ(f.head.jttl, first);
    EXPECT_EQ(f.head.specal, second);
}

TEST_F(DirectoryReader, GridOfTheTruncation) {
    int st = 0;
    read_dir(f, simple_dir(4, 22), &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(f.head.imax, 64);
    EXPECT_EQ(f.head.jmax, 32);
    EXPECT_EQ(f.head.mnwv2, 506);
    ASSERT_EQ(f.head.rlat.size(), 32);
    ASSERT_EQ(f.head.rlon.size(), 64);
    for (const auto* a : {&f.head.clat, &f.head.slat}) EXPECT_EQ(a->size(), 32);
    for (const auto* a : {&f.head.clon, &f.head.slon}) EXPECT_EQ(a->size(), 64);
    // South to north: the first latitude is the southernmost Gaussian latitude of 32.
    EXPECT_NEAR(f.head.rlat(1), -85.760587, 1e-5);
    EXPECT_NEAR(f.head.rlat(32), 85.760587, 1e-5);
    for (int j = 1; j < 32; ++j) EXPECT_LT(f.head.rlat(j), f.head.rlat(j + 1));
    // slat(1) is the sine of the southernmost latitude, and clat(32) is the cosine of the
    // northernmost.
    EXPECT_NEAR(f.head.slat(1), -0.9972639, 1e-6);
    EXPECT_NEAR(f.head.clat(32), 0.0739242, 1e-6);
    EXPECT_EQ(f.head.rlon(1), 0.0f);
    EXPECT_EQ(f.head.rlon(2), 5.625f);
    EXPECT_EQ(f.head.rlon(64), 354.375f);
    EXPECT_EQ(f.head.clon(1), 1.0f);
    EXPECT_EQ(f.head.slon(1), 0.0f);
    EXPECT_EQ(f.head.slon(17), 1.0f);
    EXPECT_LT(std::fabs(f.head.clon(17)), 1e-6f);
}

// Subtle: the degrees are turned into radians by dividing by the 4-byte 57.29578 widened
// to 57.295780181884766, not by 180/pi.  At 90, 180 and 270 degrees the cosine or sine
// that would be 0 is therefore pi/2 * (1 - (180/pi)/57.295780181884766) and its
// multiples, about 1.8e-8, and these are the nearest 4-byte reals to them.
TEST_F(DirectoryReader, CoordinatesDivideByTheWidenedFourByteRd) {
    // Here rlon(17), rlon(33) and rlon(49) are 90, 180 and 270 degrees: 16, 32 and 48 steps of
    // 5.625.
    int st = 0;
    read_dir(f, simple_dir(4, 22), &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(f.head.imax, 64);
    EXPECT_EQ(f.head.rlon(17), 90.0f);
    EXPECT_EQ(f.head.clon(17), 0x1.3b00d0p-26f);   // cos(90/rd) = 1.8335598e-8
    EXPECT_EQ(f.head.slon(17), 1.0f);
    EXPECT_EQ(f.head.clon(33), -1.0f);
    EXPECT_EQ(f.head.slon(33), 0x1.3b00d0p-25f);   // sin(180/rd) = 3.6671196e-8
    EXPECT_EQ(f.head.clon(49), -0x1.d8813ap-25f);  // cos(270/rd) = -5.5006797e-8
    EXPECT_EQ(f.head.slon(49), -1.0f);

    // The latitudes: the Gaussian latitudes of the grid, turned south to north, with
    // the same divisor.
    constexpr double rd_widened = 57.295780181884766;
    const int jmax = f.head.jmax;
    for (int j = 1; j <= jmax; ++j) {
        // flat is taken in reverse, flat(32) down to flat(1), to match the south-to-north order.
        // Each expected value is computed in double and then narrowed to float, so the comparison
        // is exact.
        const double lat = InputParameters::flat(jmax + 1 - j);
        EXPECT_EQ(f.head.rlat(j), static_cast<float>(lat)) << j;
        EXPECT_EQ(f.head.clat(j), static_cast<float>(std::cos(lat / rd_widened))) << j;
        EXPECT_EQ(f.head.slat(j), static_cast<float>(std::sin(lat / rd_widened))) << j;
    }
}

// SetSig fills si (kmax + 1 interfaces) from del, starting at 1.0 at the bottom. It fills sl with
// the kmax layer means and prints kmax and the sum of del. Here 1.0 - 0.5 gives the 0.5 interface.
TEST(SetSig, TwoEqualLayers) {
    std::vector<double> si(3), sl(2);
    const std::vector<double> del{0.5, 0.5};
    const std::string out = capture_stdout([&] { SetSig(si, sl, del); });
    EXPECT_EQ(si, (std::vector<double>{1.0, 0.5, 0.0}));
    EXPECT_NEAR(sl[0], 0.73985830, 5e-9);
    EXPECT_NEAR(sl[1], 0.20746749, 5e-9);
    // The printout is a blank line, kmax in three columns, the sum with eight decimals, and a
    // blank line.
    EXPECT_EQ(out, "\n kmax =   2 sum del =   1.00000000\n\n");
}

TEST(SetSig, OneLayer) {
    std::vector<double> si(2), sl(1);
    const std::vector<double> del{1.0};
    const std::string out = capture_stdout([&] { SetSig(si, sl, del); });
    EXPECT_EQ(si, (std::vector<double>{1.0, 0.0}));
    EXPECT_NEAR(sl[0], 0.41493499, 5e-9);
    EXPECT_EQ(out, "\n kmax =   1 sum del =   1.00000000\n\n");
}

// The layer means to full precision, worked through the Phillips formula with
// rk = 0.28562188148498535 (powers through exp and log).  The other readings of R/cp
// (0.2856219 as a 4-byte real, or 287.05/1005) move them by 1e-10 to 3e-10, far more
// than the few units in the last place allowed here: with 0.28562191128730774 the
// two-layer values would be 0.7398583030564909 and 0.20746749514049126.
TEST(SetSig, LayerMeansUseTheFourByteKappa) {
    struct Case {
        std::vector<double> del;
        std::vector<double> si;
        std::vector<double> sl;
    };
    // In the third case the third interface comes out just below 0.4 from double rounding of 0.1,
    // 0.2 and 0.3. EXPECT_DOUBLE_EQ keeps the check within a few units in the last place.
    const Case cases[] = {
        {{0.5, 0.5}, {1.0, 0.5, 0.0}, {0.7398583026297556, 0.20746749293677644}},
        {{1.0}, {1.0, 0.0}, {0.4149349858735529}},
        {{0.1, 0.2, 0.3, 0.4},
         {1.0, 0.9, 0.7, 0.3999999999999999, 0.0},
         {0.9496865110426134, 0.7985072619560816, 0.5450581648977892, 0.165973994349421}},
    };
    for (const Case& c : cases) {
        std::vector<double> si(c.si.size()), sl(c.sl.size());
        capture_stdout([&] { SetSig(si, sl, c.del); });
        for (std::size_t k = 0; k < c.si.size(); ++k) EXPECT_DOUBLE_EQ(si[k], c.si[k]) << k;
        for (std::size_t k = 0; k < c.sl.size(); ++k) EXPECT_DOUBLE_EQ(sl[k], c.sl[k]) << k;
    }
}

// The thicknesses sum to 0.99, yet the top interface is still exactly 0. The sum is printed, not
// corrected.
TEST(SetSig, TopForcedWhateverTheSum) {
    std::vector<double> si(3), sl(2);
    const std::vector<double> del{0.5, 0.49};
    const std::string out = capture_stdout([&] { SetSig(si, sl, del); });
    EXPECT_EQ(si[0], 1.0);
    EXPECT_EQ(si[1], 0.5);
    EXPECT_EQ(si[2], 0.0);
    EXPECT_EQ(out, "\n kmax =   2 sum del =   0.99000000\n\n");
}

// Reads that check no status end the process with 127.
class DirectoryReaderDeath : public DirectoryReader {};

TEST_F(DirectoryReaderDeath, TruncatedHeaderEndsTheProcess) {
    // The threadsafe style runs each death test in a freshly started child, so the fixture's open
    // units and files do not leak into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::string text;
    };
    DirFile ok = simple_dir(4);
    Line2 bad_kmax = ok.line2;
    std::string bad_line2 = bad_kmax.text();
    // The replaced span, offset 21 length 5, is columns 22-26 counted from 1.
    bad_line2.replace(21, 5, "  x4 ");
    const Case cases[] = {
        {"file ends after line 2", ok.title + "\n" + ok.line2.text() + "\n"},
        {"empty file", ""},
        {"letters in the first kmax field", ok.title + "\n" + bad_line2 + "\n" + ok.line3 + "\n 0.25 0.25 0.25 0.25\n"},
        {"file ends inside the thicknesses", ok.title + "\n" + ok.line2.text() + "\n" + ok.line3 + "\n 0.25 0.25\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path("bad.dir"), c.text);
        qemfile g;
        g.fdir = set_name(path("bad.dir"));
        // The empty matcher accepts any standard error output; only the exit code 127 is checked.
        EXPECT_EXIT(QEM_Open(g, "r", "dir"), testing::ExitedWithCode(127), "");
    }
}

}  // namespace
