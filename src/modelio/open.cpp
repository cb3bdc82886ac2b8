// Text helpers, the unit chooser and the opening of a model file set.
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "common/fixed_text.h"
#include "io/format.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"

namespace sigio_QEMMod {

namespace {

// A name counts as set unless it is all blanks; a name of NUL characters is set.
bool name_is_set(const std::string& name) { return !common::trim_right(name).empty(); }

char first_upper(std::string_view mode) {
    if (mode.empty()) return ' ';
    return ucase(mode.substr(0, 1))[0];
}

void write_help_block(bool read_mode) {
    constexpr std::string_view myname_ = ":: QEM_Open( ... )";
    const std::string_view verb = read_mode ? "read" : "write";
    const std::string anl = "   <anl> : to " + std::string(verb) + " anl file";
    const std::string fct = "   <fct> : to " + std::string(verb) + " fct file";
    const std::string dir = "   <dir> : to " + std::string(verb) + " dir file";
    io::write_formatted(stdout_unit, "(2(1x,A))", myname_, " error : Undefined ftype, try open default files.");
    io::write_formatted(stdout_unit, "(   A   )", "");
    if (read_mode) {
        io::write_formatted(stdout_unit, "(1(1x,A))", "Default files to read-only open type are DIR and FCT file,");
        io::write_formatted(stdout_unit, "(1(1x,A))", "but ffct and dir names are undefined!");
    } else {
        io::write_formatted(stdout_unit, "(1(1x,A))", "Default files to write open type is ANL file,");
        io::write_formatted(stdout_unit, "(1(1x,A))", "but anl file name is undefined!");
    }
    io::write_formatted(stdout_unit, "(   A   )", "");
    io::write_formatted(stdout_unit, "(1(1x,A))", "use ftype= :");
    io::write_formatted(stdout_unit, "(1(1x,A))", anl);
    io::write_formatted(stdout_unit, "(1(1x,A))", fct);
    io::write_formatted(stdout_unit, "(1(1x,A))", dir);
    io::write_formatted(stdout_unit, "(   A   )", "");
    io::write_formatted(stdout_unit, "(1(1x,A))", "define file name:");
    io::write_formatted(stdout_unit, "(1(1x,A))", "   <fanl> : Name of anl file");
    io::write_formatted(stdout_unit, "(1(1x,A))", "   <ffct> : Name of fct file");
    io::write_formatted(stdout_unit, "(1(1x,A))", "   <fdir> : Name of dir file");
}

// What distinguishes the three open steps.
struct OpenStep {
    std::string_view myname_;
    std::string_view exists_label;
    std::string& name;
    std::int32_t& unit;
    bool analysis;   // ANL: status "unknown" in both modes
    io::Form form;
};

// A unit of the record that another member also holds (the directory file may sit on
// the number a refused forecast-file open left behind).
bool shared_unit(const qemfile& bfile, const std::int32_t& member) {
    int holders = 0;
    for (const std::int32_t* u : {&bfile.uanl, &bfile.ufct, &bfile.udir})
        if (*u == member) ++holders;
    return holders > 1;
}

// Opening a member again without QEM_Close: the file it still holds is closed first.
// Only a unit that really carries this member's file counts: a refused open leaves a
// number behind that another member, or the caller, may use by now.
void release_previous_unit(const qemfile& bfile, const std::int32_t& unit, std::string_view fname) {
    if (unit < 10 || unit > maxlogicalunit || shared_unit(bfile, unit)) return;
    int st = 0;
    if (!io::is_open(unit, &st) || st != 0) return;
    if (io::unit_file_name(unit) != fname) return;
    io::close_unit(unit, &st);
}

void open_step(qemfile& bfile, const OpenStep& step, std::string_view mode, int* istat) {
    if (istat) *istat = 0;
    const std::string fname(common::trim_right(step.name));
    const bool exists = io::file_exists(fname);
    const char m = first_upper(mode);

    io::OpenOptions options;
    options.form = step.form;
    if (step.form == io::Form::Record) options.order = io::ByteOrder::Big;

    if (m == 'R') {
        if (!exists) {
            io::write_formatted(stdout_unit, "(A,1x,A,1x,A)", "QEM error =>", step.myname_,
                                "Model file not found : " + fname);
            if (istat) *istat = -80;
            return;
        }
        options.status = step.analysis ? io::FileStatus::Unknown : io::FileStatus::Old;
        options.action = io::Action::Read;
    } else if (m == 'W') {
        if (exists) {
            io::write_formatted(stdout_unit, "(A,1x,A,1x,A)", step.exists_label, step.myname_,
                                "Model File Already Exists : " + fname);
            io::write_formatted(stdout_unit, "(A)", "Overwriting existing file!");
        }
        options.status = step.analysis ? io::FileStatus::Unknown : io::FileStatus::New;
        options.action = io::Action::Write;
    } else {
        // Reached only when an open step is called directly with a mode that is neither
        // read nor write: nothing is opened and the mode counts as not recognised.
        if (istat) *istat = -1;
        return;
    }

    release_previous_unit(bfile, step.unit, fname);
    step.unit = GetAvailUnit();
    int s = 0;
    if (step.unit < 0) {
        // Every number from 10 to 254 is taken: fail like the operating system does
        // when a process holds too many open files.
        io::write_formatted(stdout_unit, "(A,1x,A,1x,A)", "QEM error =>", step.myname_,
                            "No free unit number from 10 to 254 for : " + fname);
        s = EMFILE;
    } else {
        io::open_unit(step.unit, fname, options, &s);
    }
    if (s != 0) {
        io::write_formatted(stdout_unit, "(A,1x,A,1x,A,1x,I3)", "QEM error =>", step.myname_,
                            "Error to open model file: " + fname, s);
        if (istat) *istat = s;
    }
}

}  // namespace

std::string ucase(std::string_view str) {
    std::string out(str);
    const std::size_t last = common::trim_right(str).size();
    for (std::size_t i = 0; i < last; ++i)
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] + il2u);
    return out;
}

std::string lcase(std::string_view str) {
    std::string out(str);
    const std::size_t last = common::trim_right(str).size();
    for (std::size_t i = 0; i < last; ++i)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + iu2l);
    return out;
}

void perr1_(std::string_view where, std::string_view message) {
    io::write_formatted(stderr_unit, "(4A)", "Error at ", common::trim_right(where), " : ",
                        common::trim_right(message));
}

int GetAvailUnit(std::span<const int> exclude) {
    for (int unit = 10; unit <= maxlogicalunit; ++unit) {
        bool excluded = false;
        for (int e : exclude)
            if (e == unit) excluded = true;
        if (excluded) continue;
        int st = 0;
        const bool open = io::is_open(unit, &st);
        if (st == 0 && !open) return unit;
    }
    return -1;
}

void QEM_Open(qemfile& bfile, std::string_view mode, std::optional<std::string_view> ftype, int* istat) {
    constexpr std::string_view myname_ = ":: QEM_Open( ... )";
    if (istat) *istat = 0;
    int st = 0;
    switch (first_upper(mode)) {
        case 'R':
            if (ftype) {
                Open_(bfile, mode, *ftype, &st);
            } else if (name_is_set(bfile.ffct) && name_is_set(bfile.fdir)) {
                int st_fct = 0;
                int st_dir = 0;
                Open_(bfile, mode, "fct", &st_fct);
                Open_(bfile, mode, "dir", &st_dir);
                // A refused forecast-file open must not disappear behind a successful
                // directory read: success only when both succeeded, otherwise the
                // smaller of the failures.
                if (st_fct == 0) st = st_dir;
                else if (st_dir == 0) st = st_fct;
                else st = std::min(st_fct, st_dir);
            } else {
                write_help_block(true);
                st = -1;
            }
            break;
        case 'W':
            if (ftype) {
                Open_(bfile, mode, *ftype, &st);
            } else if (name_is_set(bfile.fanl)) {
                Open_(bfile, mode, "anl", &st);
            } else {
                write_help_block(false);
                st = -1;
            }
            break;
        default:
            io::write_formatted(stdout_unit, "(3(1x,A))", myname_, ": Unknown mode type:", common::trim_right(mode));
            io::write_formatted(stdout_unit, "(2(1x,A))", myname_, ": use <w/W> for write and <r/R> for read");
            st = -1;
            break;
    }
    if (istat) *istat = st;
}

void Open_(qemfile& bfile, std::string_view mode, std::string_view ftype, int* istat) {
    constexpr std::string_view myname_ = "Open_( ... )";
    if (istat) *istat = 0;
    const std::string type(common::trim_right(ucase(ftype)));
    const std::string umode(common::trim_right(ucase(mode)));
    int st = 0;
    if (type == "ANL") {
        OpenAnl_(bfile, umode, &st);
        if (st != 0 && istat) *istat = st;
    } else if (type == "FCT") {
        OpenFct_(bfile, umode, &st);
        if (st != 0 && istat) *istat = st;
    } else if (type == "DIR") {
        OpenDir_(bfile, umode, &st);
        if (st != 0) {
            if (istat) *istat = st;
            return;
        }
        ReadHead_(bfile, &st);
        if (st != 0) {
            io::write_formatted(stdout_unit, "(A,1x,A,I3)", myname_, " error to get Header of QEM file", st);
            if (istat) *istat = st;
        }
    }
}

void OpenAnl_(qemfile& bfile, std::string_view mode, int* istat) {
    open_step(bfile, {"OpenAnl_ ( ... )", "QEM warning =>", bfile.fanl, bfile.uanl, true, io::Form::Record}, mode,
              istat);
}

void OpenFct_(qemfile& bfile, std::string_view mode, int* istat) {
    open_step(bfile, {"OpenFct_( ... )", "QEM error =>", bfile.ffct, bfile.ufct, false, io::Form::Record}, mode,
              istat);
}

void OpenDir_(qemfile& bfile, std::string_view mode, int* istat) {
    open_step(bfile, {"OpenDir_( ... )", "QEM error =>", bfile.fdir, bfile.udir, false, io::Form::Text}, mode,
              istat);
}

}  // namespace sigio_QEMMod
