// The record-read family: one record of a unit into an array, or one record skipped.
#include <string_view>

#include "io/free_form.h"
#include "io/record_file.h"
#include "modelio/sigio_QEMMod.h"

namespace sigio_QEMMod {

namespace {

// Shared body of the six readers: the status is cleared first, the array's whole storage becomes a
// single read item, and one record is read into it. A nonzero status from the record layer is
// printed on unit 6 with the reader's tag and text, then passed back, so a caller sees 0 unless
// the read failed.
template <class T, int Rank>
void read_one_record(int funit, common::Array<T, Rank>& fld, int* istat, std::string_view myname_,
                     std::string_view text) {
    if (istat) *istat = 0;
    // One item covering fld.span() makes the layer fill the array in storage order from the front
    // of the record.
    const io::ReadItem item = io::read_into(fld.span());
    int iret = 0;
    io::read_record(funit, std::span<const io::ReadItem>(&item, 1), &iret);
    if (iret != 0) {
        io::write_free(stdout_unit, myname_, text, iret);
        if (istat) *istat = iret;
    }
}

// Subtle: the two 4-byte readers of rank 1 and 2 say "field", the other four "file".
constexpr std::string_view kField = ": error to read field, ";
constexpr std::string_view kFile = ": error to read file, ";

}  // namespace

void SRead1D_(int funit, common::Array<float, 1>& fld, int* istat) {
    read_one_record(funit, fld, istat, ":: SRead1D_( ... )", kField);
}
void SRead2D_(int funit, common::Array<float, 2>& fld, int* istat) {
    read_one_record(funit, fld, istat, ":: SRead2D_( ... )", kField);
}
void SRead3D_(int funit, common::Array<float, 3>& fld, int* istat) {
    read_one_record(funit, fld, istat, ":: SRead3D_( ... )", kFile);
}
void DRead1D_(int funit, common::Array<double, 1>& fld, int* istat) {
    read_one_record(funit, fld, istat, ":: DRead1D_( ... )", kFile);
}
void DRead2D_(int funit, common::Array<double, 2>& fld, int* istat) {
    read_one_record(funit, fld, istat, ":: DRead2D_( ... )", kFile);
}
void DRead3D_(int funit, common::Array<double, 3>& fld, int* istat) {
    read_one_record(funit, fld, istat, ":: DRead3D_( ... )", kFile);
}

// Same pattern as the readers, but the record is passed over without a target. Its tag has no
// leading colons, unlike theirs.
void SkipRead_(int funit, int* istat) {
    constexpr std::string_view myname_ = "SkipRead_( ... )";
    if (istat) *istat = 0;
    int iret = 0;
    io::skip_record(funit, &iret);
    if (iret != 0) {
        io::write_free(stdout_unit, myname_, ": error to skip read file, ", iret);
        if (istat) *istat = iret;
    }
}

}  // namespace sigio_QEMMod
