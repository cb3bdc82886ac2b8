// Opening a model file set: modes, file types, help texts, unit numbers and statuses;
// the text helpers and the unit chooser.
#include <cerrno>
#include <vector>

#include "io/record_file.h"
#include "test_support.h"

namespace {

using namespace sigio_QEMMod;
using namespace modelio_test;

// Each test gets a fresh qemfile record. fct() and dir() drop the trailing padding of the
// fixed-width names, so expected messages can be built from the same text that the open routines
// print.
class Open : public ModelioTest {
protected:
    qemfile f;
    std::string fct() const { return std::string(common::trim_right(f.ffct)); }
    std::string dir() const { return std::string(common::trim_right(f.fdir)); }
};

// With mode "r" and no file type, both the forecast and the directory files are opened, in that
// order, so they take units 10 and 11. Reading the directory prints the sigma block.
TEST_F(Open, DefaultReadInTheProgramsRun) {
    hold_program_units();
    prepare_set(f, simple_dir(4));
    int st = 99;
    const std::string out = capture_stdout([&] {
        io::write_line(6, "before");
        QEM_Open(f, "r", &st);
        io::write_line(6, "after");
    });
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.ufct, 10);
    EXPECT_EQ(f.udir, 11);
    // The sigma block comes out between "before" and "after", so the directory read writes through
    // unit 6 in call order with the caller's own output.
    EXPECT_EQ(out, "before\n" + sigma_block(4, "1.00000000") + "after\n");
    EXPECT_TRUE(io::is_open(10));
    EXPECT_TRUE(io::is_open(11));
    EXPECT_EQ(f.fcount, 2);
    EXPECT_EQ(f.head.imax, 64);
    // The read path leaves the analysis members alone.
    EXPECT_EQ(f.fanl, std::string(1024, '\0'));
    // The read path gives no analysis unit, so uanl keeps its zero.
    EXPECT_EQ(f.uanl, 0);
}

// A missing forecast file gives status -80 and one message. The directory is still read.
TEST_F(Open, MissingForecastFileStillReadsTheDirectory) {
    hold_program_units();
    prepare_set(f, simple_dir(4), /*fct_exists=*/false);
    f.ufct = 42;
    int st = 0;
    const std::string out = capture_stdout([&] { QEM_Open(f, "read", &st); });
    EXPECT_EQ(st, -80);
    EXPECT_EQ(out, "QEM error => OpenFct_( ... ) Model file not found : " + fct() + "\n" +
                       sigma_block(4, "1.00000000"));
    // The not-found path leaves ufct as the caller set it (42). No unit number was used up for the
    // forecast, so the directory file took 10, the first free number.
    EXPECT_EQ(f.ufct, 42);
    EXPECT_EQ(f.udir, 10);
    EXPECT_EQ(f.fcount, 2);
}

// The forecast file exists but the open is refused (it is a folder).  Subtle: the two
// members then share the unit number, which QEM_Close relies on.
TEST_F(Open, RefusedForecastOpenIsReportedInTheCombinedStatus) {
    hold_program_units();
    prepare_set(f, simple_dir(4), /*fct_exists=*/false);
    fs::create_directory(path("model.fct"));
    int st = 0;
    const std::string out = capture_stdout([&] { QEM_Open(f, "r", &st); });
    // On this platform 21 is EISDIR, which is asserted on the next line, so the status printed
    // after the name is the open's own error code.
    EXPECT_EQ(out, "QEM error => OpenFct_( ... ) Error to open model file: " + fct() + "  21\n" +
                       sigma_block(4, "1.00000000"));
    ASSERT_EQ(EISDIR, 21);
    EXPECT_EQ(st, EISDIR);  // not 0: a failed open is not a success
    // The failed forecast open tried unit 10 and left it free, so the directory then took 10 as
    // well.
    EXPECT_EQ(f.ufct, 10);
    EXPECT_EQ(f.udir, 10);
    EXPECT_EQ(f.fcount, 2);
}

TEST_F(Open, CombinedStatusIsTheSmallerFailure) {
    // A refused forecast open (21) and a missing directory file (-80): -80.
    prepare_set(f, simple_dir(4), /*fct_exists=*/false);
    fs::create_directory(path("model.fct"));
    fs::remove(path("model.dir"));
    int st = 0;
    const std::string out = capture_stdout([&] { QEM_Open(f, "r", &st); });
    EXPECT_EQ(st, -80);
    EXPECT_EQ(out, "QEM error => OpenFct_( ... ) Error to open model file: " + fct() + "  21\n" +
                       "QEM error => OpenDir_( ... ) Model file not found : " + dir() + "\n");
    // Both missing: -80.
    io::close_all();
    // This record's names both point at absent files. Both opens fail with -80, and neither the
    // header nor the field list is built: imax stays 0 and root stays null.
    qemfile g;
    g.ffct = set_name(path("none.fct"));
    g.fdir = set_name(path("none.dir"));
    capture_stdout([&] { QEM_Open(g, "R", &st); });
    EXPECT_EQ(st, -80);
    EXPECT_EQ(g.head.imax, 0);
    EXPECT_EQ(g.root, nullptr);
}

// Only the first character of the mode decides: "read" and "rubbish" both behave as "r".
TEST_F(Open, ModeIsItsFirstCharacter) {
    struct Case {
        const char* mode;
        int status;
        bool opened;
    };
    // Every case starts with r or R. Because close_all runs at the start of each pass, the units
    // come back as 10 and 11 every time.
    const Case cases[] = {{"r", 0, true}, {"R", 0, true}, {"read", 0, true}, {"rubbish", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        io::close_all();
        qemfile g;
        prepare_set(g, simple_dir(4));
        int st = 99;
        capture_stdout([&] { QEM_Open(g, c.mode, &st); });
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(g.ufct, 10);
        EXPECT_EQ(g.udir, 11);
    }
}

// A mode whose first character is neither r nor w gives status -1 and two lines, and no unit is
// assigned.
TEST_F(Open, UnknownModeWritesTwoLines) {
    struct Case {
        const char* mode;
        const char* shown;
    };
    // The first character is not trimmed, so " r" fails. In the message, trailing blanks are
    // dropped ("x  " shows as "x") while leading ones stay.
    const Case cases[] = {{" r", " r"}, {"x  ", "x"}, {"append", "append"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        qemfile g;
        prepare_set(g, simple_dir(4));
        int st = 0;
        const std::string out = capture_stdout([&] { QEM_Open(g, c.mode, &st); });
        EXPECT_EQ(st, -1);
        EXPECT_EQ(out, std::string(" :: QEM_Open( ... ) : Unknown mode type: ") + c.shown + "\n" +
                           " :: QEM_Open( ... ) : use <w/W> for write and <r/R> for read\n");
        EXPECT_EQ(g.ufct, 0);
        EXPECT_EQ(g.udir, 0);
        EXPECT_FALSE(io::is_open(10));
    }
}

// In read mode the file type is matched without regard to case and after trailing blanks are
// dropped. Leading blanks, extra characters or an empty type match nothing: nothing is opened,
// nothing is printed, and the status is still 0.
TEST_F(Open, FileTypeSelection) {
    struct Case {
        const char* ftype;
        bool opens_dir;
    };
    const Case cases[] = {{"dir", true}, {"DIR", true}, {"DiR   ", true}, {" dir", false}, {"dirx", false},
                          {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("<") + c.ftype + ">");
        io::close_all();
        qemfile g;
        prepare_set(g, simple_dir(4));
        int st = 99;
        const std::string out = capture_stdout([&] { QEM_Open(g, "r", c.ftype, &st); });
        EXPECT_EQ(st, 0);
        if (c.opens_dir) {
            EXPECT_EQ(g.udir, 10);
            EXPECT_EQ(out, sigma_block(4, "1.00000000"));
        } else {
            EXPECT_EQ(g.udir, 0);
            EXPECT_EQ(out, "");
            EXPECT_FALSE(io::is_open(10));
        }
        // Only the directory can be asked for here, so the forecast unit stays 0 in every case.
        EXPECT_EQ(g.ufct, 0);
    }
}

// Mode "r" with no type and a blank forecast name prints the read help block and returns -1. The
// directory is not read, even though its name is set.
TEST_F(Open, ReadHelpBlock) {
    prepare_set(f, simple_dir(4));
    f.ffct = blank_name();
    int st = 0;
    const std::string out = capture_stdout([&] { QEM_Open(f, "r", &st); });
    EXPECT_EQ(st, -1);
    EXPECT_EQ(out,
              " :: QEM_Open( ... )  error : Undefined ftype, try open default files.\n"
              "\n"
              " Default files to read-only open type are DIR and FCT file,\n"
              " but ffct and dir names are undefined!\n"
              "\n"
              " use ftype= :\n"
              "    <anl> : to read anl file\n"
              "    <fct> : to read fct file\n"
              "    <dir> : to read dir file\n"
              "\n"
              " define file name:\n"
              "    <fanl> : Name of anl file\n"
              "    <ffct> : Name of fct file\n"
              "    <fdir> : Name of dir file\n");
    EXPECT_EQ(f.udir, 0);
    EXPECT_EQ(f.root, nullptr);
    EXPECT_FALSE(io::is_open(10));
}

// In write mode the default file is the analysis file. With its name blank, the write help block
// is printed and uanl stays 0.
TEST_F(Open, WriteHelpBlock) {
    f.fanl = blank_name();
    int st = 0;
    const std::string out = capture_stdout([&] { QEM_Open(f, "W", &st); });
    EXPECT_EQ(st, -1);
    EXPECT_EQ(out,
              " :: QEM_Open( ... )  error : Undefined ftype, try open default files.\n"
              "\n"
              " Default files to write open type is ANL file,\n"
              " but anl file name is undefined!\n"
              "\n"
              " use ftype= :\n"
              "    <anl> : to write anl file\n"
              "    <fct> : to write fct file\n"
              "    <dir> : to write dir file\n"
              "\n"
              " define file name:\n"
              "    <fanl> : Name of anl file\n"
              "    <ffct> : Name of fct file\n"
              "    <fdir> : Name of dir file\n");
    EXPECT_EQ(f.uanl, 0);
}

TEST_F(Open, NulNamesCountAsSet) {
    // A zeroed record's names are NUL characters, not blanks: no help block, the opens
    // are tried and fail.
    int st = 0;
    const std::string out = capture_stdout([&] { QEM_Open(f, "r", &st); });
    // -80 is the same not-found status as in the missing-file tests, so the NUL names were handed
    // to the open as real names.
    EXPECT_EQ(st, -80);
    EXPECT_EQ(out.find("Undefined ftype"), std::string::npos);
    EXPECT_NE(out.find("OpenFct_( ... ) Model file not found"), std::string::npos);
}

// An existing analysis file draws a warning, but it is replaced, not appended to.
TEST_F(Open, WriteModeReplacesAnExistingAnalysisFile) {
    write_file(path("model.anl"), std::string(100, 'x'));
    f.fanl = set_name(path("model.anl"));
    int st = 99;
    const std::string out = capture_stdout([&] { QEM_Open(f, "w", &st); });
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out, "QEM warning => OpenAnl_ ( ... ) Model File Already Exists : " + path("model.anl").string() +
                       "\nOverwriting existing file!\n");
    EXPECT_EQ(f.uanl, 10);

    const float one = 1.0f;
    const io::WriteItem item = io::write_from(one);
    io::write_record(f.uanl, std::span<const io::WriteItem>(&item, 1));
    io::close_unit(f.uanl);
    // After one record holding one 4-byte value is written, the file has 12 bytes: the length, the
    // value, and the length again. None of the 100 old bytes remain.
    EXPECT_EQ(read_file(path("model.anl")), std::string("\0\0\0\x04\x3f\x80\0\0\0\0\0\x04", 12));
}

// A new analysis file opens with no message. Type "ANL" is accepted in upper case in write mode as
// well.
TEST_F(Open, WriteModeCreatesAMissingAnalysisFileSilently) {
    f.fanl = set_name(path("new.anl"));
    int st = 99;
    EXPECT_EQ(capture_stdout([&] { QEM_Open(f, "w", "ANL", &st); }), "");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(f.uanl, 10);
    EXPECT_TRUE(fs::exists(path("new.anl")));
}

// In write mode an existing forecast file is not replaced. The same "Overwriting" text is printed,
// then the open fails with 17 (EEXIST, asserted), and the file keeps its contents.
TEST_F(Open, WriteModeRefusesAnExistingForecastFile) {
    write_file(path("model.fct"), "keep");
    f.ffct = set_name(path("model.fct"));
    int st = 0;
    const std::string out = capture_stdout([&] { QEM_Open(f, "write", "fct", &st); });
    const std::string name = path("model.fct").string();
    ASSERT_EQ(EEXIST, 17);
    EXPECT_EQ(out, "QEM error => OpenFct_( ... ) Model File Already Exists : " + name +
                       "\nOverwriting existing file!\n"
                       "QEM error => OpenFct_( ... ) Error to open model file: " + name + "  17\n");
    EXPECT_EQ(st, EEXIST);
    EXPECT_EQ(f.ufct, 10);  // the number that was tried
    // The tried number is left in ufct although unit 10 never opened.
    EXPECT_FALSE(io::is_open(10));
    EXPECT_EQ(read_file(path("model.fct")), "keep");
}

// Opening a directory file for writing does not return: the process exits with code 127, so the
// call is made without a status argument.
TEST_F(Open, WriteModeDirectoryFileEndsTheProcessAtItsHeader) {
    // The threadsafe style runs the death test in a freshly started copy of the test binary, not
    // in a plain fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    f.fdir = set_name(path("new.dir"));
    EXPECT_EXIT(QEM_Open(f, "w", "dir"), testing::ExitedWithCode(127), "");
    EXPECT_FALSE(fs::exists(path("new.dir")));  // the child created it, not this process
}

// The forecast step on its own, given an unknown mode, sets -1 silently. The two-line message
// belongs to QEM_Open only.
TEST_F(Open, OpenStepWithAnUnknownModeOpensNothing) {
    prepare_set(f, simple_dir(4));
    int st = 0;
    EXPECT_EQ(capture_stdout([&] { OpenFct_(f, "X", &st); }), "");
    EXPECT_EQ(st, -1);
    EXPECT_EQ(f.ufct, 0);
}

// Units 10 through 254 all hold one text file, so the unit chooser finds nothing and returns -1.
TEST_F(Open, NoFreeUnitFailsTheOpen) {
    write_file(path("held"), "x\n");
    for (int u = 10; u <= 254; ++u)
        ASSERT_EQ(io::open_unit(u, path("held").string(), {io::FileStatus::Old, io::Action::Read, io::Form::Text}), 0);
    EXPECT_EQ(GetAvailUnit(), -1);
    prepare_set(f, simple_dir(4));
    int st = 0;
    const std::string out = capture_stdout([&] { QEM_Open(f, "r", "fct", &st); });
    // The open reports EMFILE, which prints as 24, and ufct is set to the chooser's -1.
    EXPECT_EQ(st, EMFILE);
    EXPECT_EQ(f.ufct, -1);
    EXPECT_EQ(out, "QEM error => OpenFct_( ... ) No free unit number from 10 to 254 for : " + fct() + "\n" +
                       "QEM error => OpenFct_( ... ) Error to open model file: " + fct() + "  24\n");
    // Nothing of the caller's was disturbed.
    for (int u = 10; u <= 254; ++u) EXPECT_EQ(io::unit_file_name(u), path("held").string());
}

// The chooser returns the lowest number from 10 upward that is neither open nor excluded. With 10
// open and 11 and 12 excluded, that is 13. QEM_GetAvailUnit gives the same answer.
TEST_F(Open, GetAvailUnitSkipsOpenAndExcludedNumbers) {
    EXPECT_EQ(GetAvailUnit(), 10);
    write_file(path("held"), "x\n");
    io::open_unit(10, path("held").string(), {io::FileStatus::Old, io::Action::Read, io::Form::Text});
    EXPECT_EQ(GetAvailUnit(), 11);
    const std::vector<int> exclude{11, 12, 14};
    EXPECT_EQ(GetAvailUnit(exclude), 13);
    EXPECT_EQ(QEM_GetAvailUnit(exclude), 13);
}

// Opening a record again for reading rereads the rewritten directory file. The grid sizes,
// coordinate arrays and field list are all replaced, not merged.
TEST_F(Open, OpeningAgainReplacesFilesAndHeader) {
    hold_program_units();
    prepare_set(f, simple_dir(4));
    int st = 0;
    capture_stdout([&] { QEM_Open(f, "r", &st); });
    ASSERT_EQ(st, 0);
    // The directory file now describes another grid and directory.
    DirFile d = simple_dir(3, 4);
    d.fields = {field_line("ONE", "P", 20, 3, 1)};
    write_file(path("model.dir"), d.text());
    capture_stdout([&] { QEM_Open(f, "r", &st); });
    EXPECT_EQ(st, 0);
    // The earlier files were closed, so the same numbers came back.
    EXPECT_EQ(f.ufct, 10);
    EXPECT_EQ(f.udir, 11);
    // Unit 12 is still closed, which shows the second open closed units 10 and 11 before choosing
    // numbers, rather than taking new numbers beside them.
    EXPECT_FALSE(io::is_open(12));
    EXPECT_EQ(f.head.kmax, 3);
    EXPECT_EQ(f.head.delsig.size(), 3);
    EXPECT_EQ(f.head.imax, 10);
    EXPECT_EQ(f.head.jmax, 6);
    EXPECT_EQ(f.head.rlat.size(), 6);
    EXPECT_EQ(f.head.rlon.size(), 10);
    EXPECT_EQ(f.fcount, 1);
    EXPECT_EQ(f.root->name, common::fixed("ONE", 40));
    EXPECT_EQ(f.root->next.get(), f.flds);
}

TEST_F(Open, OpeningAgainUnderAnotherNameLeavesTheEarlierFileAlone) {
    prepare_set(f, simple_dir(4));
    int st = 0;
    capture_stdout([&] { QEM_Open(f, "r", "dir", &st); });
    ASSERT_EQ(f.udir, 10);
    // Unit 10 may by now carry anything: only a unit that holds this member's own file
    // is closed before the member is opened again.
    write_file(path("other.dir"), simple_dir(2).text());
    f.fdir = set_name(path("other.dir"));
    capture_stdout([&] { QEM_Open(f, "r", "dir", &st); });
    EXPECT_EQ(st, 0);
    // Unit 10 still holds model.dir, which is not this member's file now, so it stays open and the
    // new directory file goes to 11.
    EXPECT_EQ(f.udir, 11);
    EXPECT_EQ(io::unit_file_name(10), path("model.dir").string());
    EXPECT_EQ(f.head.kmax, 2);
}

// A directory whose field line carries a letter where a value is read makes the second read fail
// with kBadValue.
TEST_F(Open, ReadingAgainAfterABadLineKeepsGridAndCoordinatesTogether) {
    prepare_set(f, simple_dir(4));
    int st = 0;
    capture_stdout([&] { QEM_Open(f, "r", "dir", &st); });
    ASSERT_EQ(f.head.jmax, 32);
    DirFile d = simple_dir(2, 4);
    std::string bad = field_line("BAD", "P", 1, 1, 1);
    // The replacement puts a letter into the field line, so that reading the line fails with a bad
    // value.
    bad.replace(59, 4, "  z ");
    d.fields = {bad};
    write_file(path("model.dir"), d.text());
    capture_stdout([&] { QEM_Open(f, "r", "dir", &st); });
    EXPECT_EQ(st, io::kBadValue);
    // The level count comes from the new file, but the old grid and its latitudes stay together at
    // 32 rows. The field list is left empty.
    EXPECT_EQ(f.head.kmax, 2);
    EXPECT_EQ(f.head.jmax, 32);
    EXPECT_EQ(f.head.rlat.size(), 32);
    EXPECT_EQ(f.fcount, 0);
}

// Only ASCII letters change case. The neighbours of the letter ranges ('@', '[', '`', '{') pass
// through, and empty and blank strings keep their length.
TEST(TextHelpers, CaseChanges) {
    struct Case {
        const char* in;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {"abc def   ", "ABC DEF   ", "abc def   "},
        {"Mixed_Case <x> 123", "MIXED_CASE <X> 123", "mixed_case <x> 123"},
        {"", "", ""},
        {"   ", "   ", "   "},
        {"z@[`{A", "Z@[`{A", "z@[`{a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ucase(c.in), c.upper) << c.in;
        EXPECT_EQ(lcase(c.in), c.lower) << c.in;
    }
}

// perr1_ writes "Error at <where> : <what>" to standard error, with the trailing blanks of both
// parts removed, and nothing to standard output. perr writes the same format.
TEST(TextHelpers, ErrorLineOnStandardError) {
    std::string out;
    const std::string err = capture_stderr([&] {
        out = capture_stdout([] { perr1_(":: DGetFLD_1D( ... )   ", "Field Not Found ...[x.fct ]   "); });
    });
    EXPECT_EQ(err, "Error at :: DGetFLD_1D( ... ) : Field Not Found ...[x.fct ]\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(capture_stderr([] { perr("a", "b"); }), "Error at a : b\n");
}

}  // namespace
