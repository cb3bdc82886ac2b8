// Closing a model file set.
#include <string>

#include "common/fixed_text.h"
#include "io/format.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"

namespace sigio_QEMMod {

namespace {

// Only numbers the unit chooser hands out can carry a file of the set, so the standard
// units and the -1 / 0 of a closed or new record are never closed.
bool refers_to_open_file(std::int32_t unit) {
    if (unit < 10 || unit > maxlogicalunit) return false;
    int st = 0;
    return io::is_open(unit, &st) && st == 0;
}

}  // namespace

void QEM_Close(qemfile& bfile, int* istat) {
    constexpr std::string_view myname_ = ":: QEM_Close( ... )";
    if (istat) *istat = 0;

    struct Member {
        std::string& name;
        std::int32_t& unit;
    };
    const Member members[] = {{bfile.fanl, bfile.uanl}, {bfile.ffct, bfile.ufct}, {bfile.fdir, bfile.udir}};
    bool directory_closed = false;
    for (std::size_t m = 0; m < std::size(members); ++m) {
        // Subtle: after a refused forecast-file open the directory file sits on the
        // forecast member's number, so the forecast step closes it and the directory
        // step then finds nothing open.
        if (!refers_to_open_file(members[m].unit)) continue;
        int st = 0;
        io::close_unit(members[m].unit, &st);
        if (st != 0) {
            io::write_formatted(stdout_unit, "(3(1x,A))", myname_, ": ERROR to close file",
                                common::trim_right(members[m].name));
            if (istat) *istat = st;
        }
        members[m].unit = -1;
        members[m].name.assign(strlen, ' ');
        if (m == 2) directory_closed = true;
    }
    if (!directory_closed) return;

    ResetHead_(bfile);
    bfile.fcount = -1;
    bfile.flds = nullptr;
    bfile.root.reset();  // every entry with its grid, the trailing empty one included
}

void ResetHead_(qemfile& bfile) {
    qem_head& h = bfile.head;
    for (std::string* text : {&h.ittl, &h.specal, &h.jttl, &h.sdain, &h.dtin, &h.trunc})
        text->assign(text->size(), ' ');
    for (std::int32_t* value : {&h.nexp, &h.mmax, &h.mnwv2, &h.imax, &h.jmax, &h.kmax, &h.ihr, &h.idy, &h.imo,
                                &h.iyr, &h.fhr, &h.fdy, &h.fmo, &h.fyr})
        *value = -1;
    for (common::Array<double, 1>* a : {&h.delsig, &h.sigint, &h.sigmid})
        if (a->allocated()) a->release();
    for (common::Array<float, 1>* a : {&h.rlon, &h.clon, &h.slon, &h.rlat, &h.clat, &h.slat})
        if (a->allocated()) a->release();
}

}  // namespace sigio_QEMMod
