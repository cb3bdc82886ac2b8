// Closing a file set: what is closed, what is reset and what is left alone.
#include <cerrno>
#include <vector>

#include "io/record_file.h"
#include "test_support.h"

namespace {

using namespace sigio_QEMMod;
using namespace modelio_test;

class Close : public ModelioTest {
protected:
    qemfile f;
};

void expect_reset_header(const qem_head& h) {
    EXPECT_EQ(h.ittl, std::string(20, ' '));
    EXPECT_EQ(h.specal, std::string(40, ' '));
    EXPECT_EQ(h.jttl, std::string(41, ' '));
    EXPECT_EQ(h.sdain, "    ");
    EXPECT_EQ(h.dtin, "    ");
    EXPECT_EQ(h.trunc, "     ");
    for (int v : {h.nexp, h.mmax, h.mnwv2, h.imax, h.jmax, h.kmax, h.ihr, h.idy, h.imo, h.iyr, h.fhr, h.fdy, h.fmo,
                  h.fyr})
        EXPECT_EQ(v, -1);
    for (const auto* a : {&h.delsig, &h.sigint, &h.sigmid}) EXPECT_FALSE(a->allocated());
    for (const auto* a : {&h.rlon, &h.clon, &h.slon, &h.rlat, &h.clat, &h.slat}) EXPECT_FALSE(a->allocated());
}

TEST_F(Close, SetOpenedForReading) {
    hold_program_units();
    prepare_set(f, simple_dir(4));
    int st = 0;
    capture_stdout([&] { QEM_Open(f, "r", &st); });
    ASSERT_EQ(st, 0);
    // Grids filled by a field reader go with their entries.
    f.root->grid.resize(64, 32, 4);
    f.root->next->grid.resize(64, 32, 1);

    st = 99;
    EXPECT_EQ(capture_stdout([&] { QEM_Close(f, &st); }), "");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.ufct, -1);
    EXPECT_EQ(f.udir, -1);
    EXPECT_EQ(f.ffct, blank_name());
    EXPECT_EQ(f.fdir, blank_name());
    EXPECT_EQ(f.uanl, 0);
    EXPECT_EQ(f.fanl, std::string(1024, '\0'));
    EXPECT_FALSE(io::is_open(10));
    EXPECT_FALSE(io::is_open(11));
    EXPECT_TRUE(io::is_open(9));  // the caller's own units stay open
    expect_reset_header(f.head);
    EXPECT_EQ(f.fcount, -1);
    EXPECT_EQ(f.root, nullptr);
    EXPECT_EQ(f.flds, nullptr);
    EXPECT_TRUE(fs::exists(path("model.dir")));
    EXPECT_TRUE(fs::exists(path("model.fct")));

    int imax, jmax, kmax, mend;
    QEM_GetDims(f, imax, jmax, kmax, mend);
    EXPECT_EQ(std::vector<int>({imax, jmax, kmax, mend}), std::vector<int>({-1, -1, -1, -2}));

    // Closing twice changes nothing.
    st = 99;
    QEM_Close(f, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.ufct, -1);
    EXPECT_EQ(f.fcount, -1);

    // The record can be opened again once its names are set anew.
    prepare_set(f, simple_dir(4));
    capture_stdout([&] { QEM_Open(f, "r", &st); });
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.ufct, 10);
    EXPECT_EQ(f.head.imax, 64);
    EXPECT_EQ(f.fcount, 2);
}

TEST_F(Close, RecordNeverOpened) {
    int st = 99;
    EXPECT_EQ(capture_stdout([&] { QEM_Close(f, &st); }), "");
    EXPECT_EQ(st, 0);
    const qemfile fresh;
    EXPECT_EQ(f.fanl, fresh.fanl);
    EXPECT_EQ(f.ffct, fresh.ffct);
    EXPECT_EQ(f.uanl, 0);
    EXPECT_EQ(f.ufct, 0);
    EXPECT_EQ(f.udir, 0);
    EXPECT_EQ(f.head.ittl, fresh.head.ittl);
    EXPECT_EQ(f.head.kmax, 0);
    EXPECT_EQ(f.fcount, 0);
    EXPECT_TRUE(io::is_open(0));
    EXPECT_EQ(capture_stderr([] { perr1_("here", "still open"); }), "Error at here : still open\n");
}

TEST_F(Close, MissingForecastFileClosesOnlyTheDirectory) {
    prepare_set(f, simple_dir(4), /*fct_exists=*/false);
    int st = 0;
    capture_stdout([&] { QEM_Open(f, "r", &st); });
    ASSERT_EQ(st, -80);
    const std::string ffct = f.ffct;
    QEM_Close(f, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.ffct, ffct);
    EXPECT_EQ(f.ufct, 0);
    EXPECT_EQ(f.udir, -1);
    EXPECT_EQ(f.fdir, blank_name());
    expect_reset_header(f.head);
    EXPECT_EQ(f.fcount, -1);
    EXPECT_EQ(f.root, nullptr);
}

TEST_F(Close, OnlyTheAnalysisFileOpen) {
    prepare_set(f, simple_dir(4));
    int st = 0;
    capture_stdout([&] { QEM_Open(f, "r", "dir", &st); });
    f.fanl = set_name(path("model.anl"));
    capture_stdout([&] { QEM_Open(f, "w", &st); });
    ASSERT_EQ(f.uanl, 11);
    // Pretend the directory file went away on its own: only the analysis file is open.
    io::close_unit(f.udir);
    QEM_Close(f, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.uanl, -1);
    EXPECT_EQ(f.fanl, blank_name());
    EXPECT_EQ(f.udir, 10);
    EXPECT_EQ(f.head.imax, 64);
    EXPECT_EQ(f.head.rlat.size(), 32);
    EXPECT_EQ(f.fcount, 2);
    EXPECT_NE(f.root, nullptr);
}

// Subtle: after a refused forecast open both members hold the same number; the
// forecast step closes the directory file and the directory step finds nothing.
TEST_F(Close, RefusedForecastOpenSharesTheUnit) {
    prepare_set(f, simple_dir(4), /*fct_exists=*/false);
    fs::create_directory(path("model.fct"));
    int st = 0;
    capture_stdout([&] { QEM_Open(f, "r", &st); });
    ASSERT_EQ(f.ufct, 10);
    ASSERT_EQ(f.udir, 10);
    const std::string fdir = f.fdir;
    QEM_Close(f, &st);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(io::is_open(10));
    EXPECT_EQ(f.ufct, -1);
    EXPECT_EQ(f.ffct, blank_name());
    EXPECT_EQ(f.udir, 10);
    EXPECT_EQ(f.fdir, fdir);
    EXPECT_EQ(f.head.imax, 64);
    EXPECT_EQ(f.fcount, 2);
    EXPECT_NE(f.root, nullptr);
}

TEST_F(Close, ResetHeadReleasesOnlyWhatExists) {
    f.head.delsig.resize(3);
    ResetHead_(f);
    expect_reset_header(f.head);
}


TEST_F(Close, FailedCloseIsReportedAndTheFileForgotten) {
    // Writes to /dev/full stay buffered until the close, whose flush then fails.
    ASSERT_TRUE(fs::exists("/dev/full"));
    f.fanl = set_name("/dev/full");
    int st = 0;
    capture_stdout([&] { QEM_Open(f, "w", &st); });
    ASSERT_EQ(st, 0);
    const float one = 1.0f;
    const io::WriteItem item = io::write_from(one);
    io::write_record(f.uanl, std::span<const io::WriteItem>(&item, 1), &st);
    // Not capture_stdout: its flush of every unit would meet the full device first.
    testing::internal::CaptureStdout();
    QEM_Close(f, &st);
    io::flush_all();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(st, ENOSPC);
    EXPECT_EQ(out, " :: QEM_Close( ... ) : ERROR to close file /dev/full\n");
    EXPECT_EQ(f.uanl, -1);
    EXPECT_EQ(f.fanl, blank_name());
}

}  // namespace
