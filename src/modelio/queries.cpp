// Header queries: members of an open file set's header and field directory.
#include <algorithm>
#include <string>

#include "common/fixed_text.h"
#include "io/format.h"
#include "modelio/sigio_QEMMod.h"

namespace sigio_QEMMod {

namespace {

// Lowered, without leading and trailing blanks.
std::string plain_lower(std::string_view s) {
    // lcase changes letters only up to the last non-blank; the trimming after it removes the
    // blanks on both sides, so "  TEMP " becomes "temp".
    const std::string low = lcase(s);
    return std::string(common::trim_right(common::trim_left(low)));
}

// The four-character key of QEM_GetOneDim and QEM_GetTimeInfo.
std::string dimension_key(std::string_view s) { return common::fixed(plain_lower(s), 4); }

// Copies as many values as both the caller's array and the header array hold.
template <class T, class U>
void copy_front(const common::Array<T, 1>& from, std::span<U> to) {
    // Copies the smaller of the two sizes. With 5 header values and a 3-value span, only the first
    // 3 values are copied. A longer span keeps its values past the header's end.
    const std::size_t n = std::min(to.size(), static_cast<std::size_t>(from.size()));
    std::copy_n(from.data(), n, to.data());
}

}  // namespace

void QEM_GetDims(const qemfile& bfile, int& imax, int& jmax, int& kmax, int& mend, int* /*istat*/) {
    // The istat argument is never touched, so a caller's status keeps whatever it held before the
    // call.
    imax = bfile.head.imax;
    jmax = bfile.head.jmax;
    kmax = bfile.head.kmax;
    // The header stores mmax, and the truncation is one less: mmax 127 gives mend 126.
    // QEM_GetOneDim("mend") and the field reader's synthesis size both rely on this offset.
    mend = bfile.head.mmax - 1;
}

int QEM_GetOneDim(const qemfile& bfile, std::string_view dname) {
    constexpr std::string_view myname_ = ":: QEM_GetOneDim( ... )";
    // Only the first four characters of the lowered, trimmed name count. "IMAXIMUM" still gives
    // imax, while "imx" is padded to "imx " and matches nothing here.
    const std::string key = dimension_key(dname);
    if (key == "imax") return bfile.head.imax;
    if (key == "jmax") return bfile.head.jmax;
    if (key == "kmax") return bfile.head.kmax;
    if (key == "mend") return bfile.head.mmax - 1;
    // An unknown name prints the key and the accepted names, then returns -1 without a status
    // argument.
    io::write_formatted(stdout_unit, "(4A)", myname_, ": wrong dimension <", common::trim_right(key), ">");
    io::write_formatted(stdout_unit, "( A)", "try: imax, jmax, kmax, mend");
    return -1;
}

int QEM_GetTimeInfo(const qemfile& bfile, std::string_view dname) {
    constexpr std::string_view myname_ = ":: QEM_GetTimeInfo( ... )";
    const qem_head& h = bfile.head;
    // Subtle: the fourth character of the key must be a blank, so "iyr 1" is iyr while
    // "iyrs" is nothing.
    const std::string key = dimension_key(dname);
    // Initial-time members come first (iyr, imo, idy, ihr), and forecast-time members follow (fyr
    // to fhr). Each is returned straight from the header.
    if (key == "iyr ") return h.iyr;
    if (key == "imo ") return h.imo;
    if (key == "idy ") return h.idy;
    if (key == "ihr ") return h.ihr;
    if (key == "fyr ") return h.fyr;
    if (key == "fmo ") return h.fmo;
    if (key == "fdy ") return h.fdy;
    if (key == "fhr ") return h.fhr;
    io::write_formatted(stdout_unit, "(4A)", myname_, ": wrong dimension <", common::trim_right(key), ">");
    io::write_formatted(stdout_unit, "( A)", "try:");
    io::write_formatted(stdout_unit, "( A)", " * ihr, idy, imo, iyr: Initial Time");
    io::write_formatted(stdout_unit, "( A)", " * fhr, fdy, fmo, fyr: Forecast Time");
    io::write_formatted(stdout_unit, "( A)", "");
    return -1;
}

int QEM_GetNLevels(const qemfile& bfile, std::string_view vname, int* istat) {
    constexpr std::string_view myname_ = ":: QEM_GetNLevels( ... )";
    if (istat) *istat = 0;
    // Subtle: the request is held in a name of strlen characters, so a longer one loses
    // its tail after the leading blanks have gone (and trailing blanks again do not count).
    const std::string lowered = plain_lower(vname);
    const std::string wanted(common::trim_right(std::string_view(lowered).substr(0, strlen)));
    // The walk stops after fcount entries or at the end of the list, whichever comes first.
    const qem_fld* entry = bfile.root.get();
    for (int n = 1; n <= bfile.fcount && entry != nullptr; ++n, entry = entry->next.get()) {
        // Both sides are lowered and trimmed, so "Temp" matches an entry named "TEMP ". The first
        // entry of that name wins, as in FindFLD_.
        if (plain_lower(entry->name) == wanted) return entry->nlevs;
    }
    io::write_formatted(stdout_unit, "(4A)", myname_, ": variable not found ! <", wanted, ">");
    if (istat) *istat = -1;
    return -1;
}

void QEM_GetWCoord(const qemfile& bfile, std::string_view what, std::span<float> coord, int* istat) {
    constexpr std::string_view myname_ = ":: QEM_GetWCoord( ... )";
    const qem_head& h = bfile.head;
    // Subtle: case and leading blanks count here, unlike the other queries.
    const std::string_view name = common::trim_right(what);
    const common::Array<float, 1>* array = nullptr;
    int header_size = 0;
    // Longitude arrays are checked against imax and latitude arrays against jmax.
    if (name == "rlon") array = &h.rlon, header_size = h.imax;
    else if (name == "slon") array = &h.slon, header_size = h.imax;
    else if (name == "clon") array = &h.clon, header_size = h.imax;
    else if (name == "rlat") array = &h.rlat, header_size = h.jmax;
    else if (name == "slat") array = &h.slat, header_size = h.jmax;
    else if (name == "clat") array = &h.clat, header_size = h.jmax;

    if (array == nullptr) {
        const std::string_view lines[][2] = {
            {myname_, ": ERROR"},
            {"Wrong coordinate inquired :", name},
            {"validy coordinates:", {}},
            {" ", {}},
            {"rlon : real longitude", {}},
            {"clon : cosine of real longitude", {}},
            {"slon : sine of real longitude", {}},
            {" ", {}},
            {"rlat : real latitude", {}},
            {"clat : cosine of real latitude", {}},
            {"slat : sine of real latitude", {}},
        };
        for (std::size_t l = 0; l < std::size(lines); ++l) {
            // Only the first two lines carry a second item (the routine name, then the rejected
            // name). The rest print one text each.
            if (l < 2) io::write_formatted(stdout_unit, "(2(1x,A))", lines[l][0], lines[l][1]);
            else io::write_formatted(stdout_unit, "(2(1x,A))", lines[l][0]);
        }
        if (istat) *istat = -1;
        return;
    }
    const auto size = static_cast<std::int64_t>(coord.size());
    // The span must match the header dimension exactly. With imax 192, a span of 190 or 200 gets
    // nothing copied.
    if (size != header_size) {
        io::write_formatted(stdout_unit, "(2(1x,A))", myname_, ":ERROR, wrong size of coordinate array:");
        io::write_formatted(stdout_unit, "(I4,1x,A,1x,I4)", size, " .ne. ", static_cast<std::int64_t>(header_size));
        return;
    }
    // Sizes agree here, so copy_front copies at most header_size values, fewer if the header array
    // itself is shorter.
    copy_front(*array, coord);
}

void QEM_GetVerticalCoord(const qemfile& bfile, std::string_view what, std::span<double> vcoord, int* istat) {
    constexpr std::string_view myname_ = ":: QEM_GetVerticalCoord( ... )";
    if (istat) *istat = 0;
    // After upper-casing, only the first two characters count, and leading blanks are kept. So
    // "sigint" gives SI, "sl" gives SL, and " si" gives " S", which is unknown.
    const std::string key = common::fixed(ucase(common::trim_right(what)), 2);
    const qem_head& h = bfile.head;
    // AK and CK fill every element of the span, whatever its length.
    if (key == "AK" || key == "CK") {
        // The 4-byte -9.99, widened.
        std::fill(vcoord.begin(), vcoord.end(), static_cast<double>(-9.99f));
    } else if (key == "BK" || key == "SI") {
        // BK and SI are two names for the same interface values.
        copy_front(h.sigint, vcoord);
    } else if (key == "SL") {
        copy_front(h.sigmid, vcoord);
    } else if (key == "DL") {
        copy_front(h.delsig, vcoord);
    } else {
        // An unknown key leaves the span as it was.
        io::write_formatted(stdout_unit, "(3(1x,A))", myname_, ": unknown requested parameter,:",
                            common::trim_right(key));
        if (istat) *istat = -1;
    }
}

void QEM_GetSigValues(const qemfile& bfile, std::span<double> delsig, std::span<double> sigint,
                      std::span<double> sigmid, int* istat) {
    if (istat) *istat = 0;
    // Each span is filled on its own, up to its own size. istat is always 0, whatever the sizes.
    copy_front(bfile.head.delsig, delsig);
    copy_front(bfile.head.sigint, sigint);
    copy_front(bfile.head.sigmid, sigmid);
}

}  // namespace sigio_QEMMod
