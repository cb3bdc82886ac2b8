// sigio_QEMMod: access to one QEM model file set.
//
// A file set is an analysis file (ANL, big-endian record file, written here), a
// forecast file (FCT, big-endian record file of spectral and grid fields) and a
// directory file (DIR, text: header lines, layer thicknesses, one line per FCT field).
// The caller owns a `qemfile` record and fills its file names; this module opens the
// files on free unit numbers, reads the DIR header and field directory into the record,
// answers header queries, reads fields and writes analysis records.
//
// Conventions shared by every operation:
//   - Optional status: a trailing `int* istat` (nullptr = left out).  0 success; -1 a
//     name, mode or field not recognised, default names unset, or end of file met by a
//     read; -80 a file to be read that does not exist; positive: the file layer's status
//     of a failed open, read, write or close (219: record shorter than the read).
//   - Messages go to standard output (unit 6), except perr1_, which writes to standard
//     error (unit 0); nothing is thrown.
//   - Arrays are common::Array (1-based, first index fastest); query arguments that are
//     plain runs of values are spans, whose size is the number of values asked for.
//   - Latitude arrays of the header (rlat, clat, slat) run south to north; the grids
//     of the transform package and the synthesised fields run north to south.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/array.h"

namespace sigio_QEMMod {

// ---------------------------------------------------------------- constants

inline constexpr int i4 = 4;
inline constexpr int i8 = 8;
inline constexpr int r4 = 4;
inline constexpr int r8 = 8;
// Subtle: not a function here; the width of the file-name members of qemfile.
inline constexpr int strlen = 1024;
// Subtle: the C library makes `stderr` and `stdout` macros, so the unit numbers of
// standard error and output carry a suffix.
inline constexpr int stderr_unit = 0;
inline constexpr int stdinp = 5;
inline constexpr int stdout_unit = 6;
// Degrees per radian, as a 4-byte real (widened where it divides 8-byte values).
inline constexpr float rd = 57.29578f;
// Highest unit number the unit chooser hands out (the lowest is 10).
inline constexpr int maxlogicalunit = 254;
// Code offsets between lower- and upper-case ASCII letters.
inline constexpr int il2u = -32;
inline constexpr int iu2l = 32;

// Module variables: the message tag of the MPI field gathering, and the status block
// of its receives.
inline int mpitag = 100;
inline std::array<int, 5> status{};

// ---------------------------------------------------------------- record types

// Header of a file set, read from the DIR file.  A new header is all zero: texts of
// NUL characters, integers 0, arrays not allocated.
struct qem_head {
    std::string ittl = std::string(20, '\0');    // first title (DIR line 1)
    std::string specal = std::string(40, '\0');  // second title field of DIR line 3
    std::string jttl = std::string(41, '\0');    // first title field of DIR line 3
    std::string sdain = std::string(4, '\0');    // code, carried
    std::string dtin = std::string(4, '\0');     // code, carried
    std::string trunc = std::string(5, '\0');    // truncation code, carried
    std::int32_t nexp = 0;   // four characters of DIR line 2 as the integer's bytes
    std::int32_t mmax = 0;   // zonal waves; the truncation is mmax - 1
    std::int32_t mnwv2 = 0;  // reals per spectral field
    std::int32_t imax = 0;   // longitudes of the Gaussian grid
    std::int32_t jmax = 0;   // Gaussian latitudes
    std::int32_t kmax = 0;   // model layers
    std::int32_t ihr = 0, idy = 0, imo = 0, iyr = 0;  // initial date
    std::int32_t fhr = 0, fdy = 0, fmo = 0, fyr = 0;  // forecast date
    common::Array<double, 1> delsig;  // kmax layer thicknesses, bottom first
    common::Array<double, 1> sigint;  // kmax+1 interface sigmas, 1 at the surface to 0
    common::Array<double, 1> sigmid;  // kmax layer-mean sigmas
    common::Array<float, 1> rlon, clon, slon;  // imax longitudes (degrees), cos, sin
    common::Array<float, 1> rlat, clat, slat;  // jmax latitudes south to north, cos, sin
};

// One entry of the field directory (a singly linked list that owns its successors).
// A new entry is all zero: texts of NUL characters, integers 0, no grid, no successor.
struct qem_fld {
    std::string name = std::string(40, '\0');  // field name, matched without regard to case
    std::string prodia = std::string(4, '\0');  // code, carried
    std::int32_t nharm = 0;    // values per level record in the FCT file
    std::int32_t nlevs = 0;    // level records of the field
    std::int32_t fldunit = 0;  // unit code, carried
    common::Array<float, 3> grid;  // (imax, jmax, nlevs), filled only by ReadFLDS_
    std::unique_ptr<qem_fld> next;

    qem_fld() = default;
    qem_fld(const qem_fld&) = delete;
    qem_fld& operator=(const qem_fld&) = delete;
    // Frees the rest of the chain without recursion, so long directories are safe.
    ~qem_fld();
};

// One model file set.  A record in zeroed state (as a static record starts) has names
// of 1024 NUL characters, unit numbers 0, a zero header, no directory and fcount 0.
// The caller sets the names (blank-padded); the module fills everything else.
struct qemfile {
    std::string fanl = std::string(strlen, '\0');  // ANL file name
    std::string ffct = std::string(strlen, '\0');  // FCT file name
    std::string fdir = std::string(strlen, '\0');  // DIR file name
    std::int32_t uanl = 0;  // unit numbers; -1 after QEM_Close closed the file
    std::int32_t ufct = 0;
    std::int32_t udir = 0;
    qem_head head;
    std::unique_ptr<qem_fld> root;  // first directory entry (owns the list)
    qem_fld* flds = nullptr;        // cursor; after ReadHead_ the trailing empty entry
    std::int32_t fcount = 0;        // filled entries; -1 after QEM_Close closed the DIR file
};

// ---------------------------------------------------------------- text helpers

// `str` with a..z raised (ucase) or A..Z lowered (lcase) up to its last non-blank
// character; same length.
std::string ucase(std::string_view str);
std::string lcase(std::string_view str);

// "Error at <where> : <message>" on standard error, both texts without trailing blanks.
void perr1_(std::string_view where, std::string_view message);
inline void perr(std::string_view where, std::string_view message) { perr1_(where, message); }

// ---------------------------------------------------------------- opening

// The first unit from 10 to maxlogicalunit that is not open and not in `exclude`;
// -1 when there is none (the open steps then fail with status EMFILE).
int GetAvailUnit(std::span<const int> exclude = {});
inline int QEM_GetAvailUnit(std::span<const int> exclude = {}) { return GetAvailUnit(exclude); }

// Opens the files that `mode` ("r..." / "w..." by its first character) and `ftype`
// ("anl", "fct", "dir" in any case) select; without `ftype`, read opens FCT then DIR
// (and reads the header), write opens ANL.
void QEM_Open(qemfile& bfile, std::string_view mode, std::optional<std::string_view> ftype = std::nullopt,
              int* istat = nullptr);
inline void QEM_Open(qemfile& bfile, std::string_view mode, int* istat) {
    QEM_Open(bfile, mode, std::nullopt, istat);
}

// Opens one file of the set; after the DIR file, reads the header with ReadHead_.
void Open_(qemfile& bfile, std::string_view mode, std::string_view ftype, int* istat = nullptr);

// Open the ANL, FCT or DIR file of the set on a free unit and store the number.
void OpenAnl_(qemfile& bfile, std::string_view mode, int* istat = nullptr);
void OpenFct_(qemfile& bfile, std::string_view mode, int* istat = nullptr);
void OpenDir_(qemfile& bfile, std::string_view mode, int* istat = nullptr);

// ---------------------------------------------------------------- directory reader

// Reads the DIR file open on udir from its first line: header, thicknesses, sigma
// levels, field directory, then the grid of truncation mmax-1.  Sets `istat` only when
// a field-directory line cannot be read.
void ReadHead_(qemfile& bfile, int* istat = nullptr);
inline void QEM_GetHeadInfo(qemfile& bfile, int* istat = nullptr) { ReadHead_(bfile, istat); }

// Interface sigmas `si` (kmax+1) and layer means `sl` (kmax) from the thicknesses `del`
// (kmax = del.size()); writes the three-line status block on standard output.
void SetSig(std::span<double> si, std::span<double> sl, std::span<const double> del);

// ---------------------------------------------------------------- header queries

void QEM_GetDims(const qemfile& bfile, int& imax, int& jmax, int& kmax, int& mend, int* istat = nullptr);
// "imax", "jmax", "kmax", "mend" (case-insensitive, first four characters); -1 otherwise.
int QEM_GetOneDim(const qemfile& bfile, std::string_view dname);
// "iyr", "imo", "idy", "ihr", "fyr", "fmo", "fdy", "fhr"; -1 otherwise.
int QEM_GetTimeInfo(const qemfile& bfile, std::string_view dname);
// nlevs of the first directory entry named `vname` (case-insensitive); -1 otherwise.
int QEM_GetNLevels(const qemfile& bfile, std::string_view vname, int* istat = nullptr);
// "rlon", "slon", "clon" (imax values), "rlat", "slat", "clat" (jmax values).
void QEM_GetWCoord(const qemfile& bfile, std::string_view what, std::span<float> coord, int* istat = nullptr);
// "AK", "CK" (constant), "BK", "SI" (sigint), "SL" (sigmid), "DL" (delsig).
void QEM_GetVerticalCoord(const qemfile& bfile, std::string_view what, std::span<double> vcoord,
                          int* istat = nullptr);
void QEM_GetSigValues(const qemfile& bfile, std::span<double> delsig, std::span<double> sigint,
                      std::span<double> sigmid, int* istat = nullptr);

// ---------------------------------------------------------------- closing

// Closes the open files of the set; when the DIR file was among them, resets the header
// and frees the field directory.
void QEM_Close(qemfile& bfile, int* istat = nullptr);
// Texts to blanks, integers to -1, arrays released.
void ResetHead_(qemfile& bfile);

// ---------------------------------------------------------------- record reading

// One big-endian record of unit `funit` into `fld` (values from the front of the record;
// the rest is skipped).  On failure a free-form line on standard output and the status.
void SRead1D_(int funit, common::Array<float, 1>& fld, int* istat = nullptr);
void SRead2D_(int funit, common::Array<float, 2>& fld, int* istat = nullptr);
void SRead3D_(int funit, common::Array<float, 3>& fld, int* istat = nullptr);
void DRead1D_(int funit, common::Array<double, 1>& fld, int* istat = nullptr);
void DRead2D_(int funit, common::Array<double, 2>& fld, int* istat = nullptr);
void DRead3D_(int funit, common::Array<double, 3>& fld, int* istat = nullptr);
// Passes over one record.
void SkipRead_(int funit, int* istat = nullptr);

inline void ReadField(int funit, common::Array<float, 1>& fld, int* istat = nullptr) { SRead1D_(funit, fld, istat); }
inline void ReadField(int funit, common::Array<float, 2>& fld, int* istat = nullptr) { SRead2D_(funit, fld, istat); }
inline void ReadField(int funit, common::Array<float, 3>& fld, int* istat = nullptr) { SRead3D_(funit, fld, istat); }
inline void ReadField(int funit, common::Array<double, 1>& fld, int* istat = nullptr) { DRead1D_(funit, fld, istat); }
inline void ReadField(int funit, common::Array<double, 2>& fld, int* istat = nullptr) { DRead2D_(funit, fld, istat); }
inline void ReadField(int funit, common::Array<double, 3>& fld, int* istat = nullptr) { DRead3D_(funit, fld, istat); }
inline void ReadField(int funit, int* istat = nullptr) { SkipRead_(funit, istat); }

// ---------------------------------------------------------------- field reading
// (declared here for the one public header; defined with the field readers)

int FindFLD_(const qemfile& bfile, std::string_view wfld, int wlev);
void DGetFLD_1D(qemfile& bfile, std::string_view wfld, int wlev, common::Array<double, 1>& grd, int* istat = nullptr);
void DGetFLD_2D(qemfile& bfile, std::string_view wfld, int wlev, common::Array<double, 2>& grd, int* istat = nullptr);
void SGetFLD_1D(qemfile& bfile, std::string_view wfld, int wlev, common::Array<float, 1>& grd, int* istat = nullptr);
void SGetFLD_2D(qemfile& bfile, std::string_view wfld, int wlev, common::Array<float, 2>& grd, int* istat = nullptr);
void ReadFLDS_(qemfile& bfile, int* istat = nullptr);

inline void QEM_GetField(qemfile& bfile, int* istat = nullptr) { ReadFLDS_(bfile, istat); }
inline void QEM_GetField(qemfile& bfile, std::string_view wfld, int wlev, common::Array<double, 1>& grd,
                         int* istat = nullptr) {
    DGetFLD_1D(bfile, wfld, wlev, grd, istat);
}
inline void QEM_GetField(qemfile& bfile, std::string_view wfld, int wlev, common::Array<double, 2>& grd,
                         int* istat = nullptr) {
    DGetFLD_2D(bfile, wfld, wlev, grd, istat);
}
inline void QEM_GetField(qemfile& bfile, std::string_view wfld, int wlev, common::Array<float, 1>& grd,
                         int* istat = nullptr) {
    SGetFLD_1D(bfile, wfld, wlev, grd, istat);
}
inline void QEM_GetField(qemfile& bfile, std::string_view wfld, int wlev, common::Array<float, 2>& grd,
                         int* istat = nullptr) {
    SGetFLD_2D(bfile, wfld, wlev, grd, istat);
}

// ---------------------------------------------------------------- analysis writing
// (declared here for the one public header; defined with the analysis writers)

// `mydate` = (year, month, day, hour).
void QEM_WriteAnlHeader(const qemfile& bfile, std::span<const int> mydate, int* istat = nullptr);
void WriteField_Serial(int outunit, std::span<const double> field, int* istat = nullptr);
void WriteField_MPI(int outunit, std::span<const double> field, int outpe, int icount, int* istat = nullptr);
void QEM_SendField(int mype, int tope, std::span<const double> field, int* istat = nullptr);

inline void QEM_WriteField(int outunit, std::span<const double> field, int* istat = nullptr) {
    WriteField_Serial(outunit, field, istat);
}
inline void QEM_WriteField(int outunit, std::span<const double> field, int outpe, int icount,
                           int* istat = nullptr) {
    WriteField_MPI(outunit, field, outpe, icount, istat);
}

}  // namespace sigio_QEMMod
