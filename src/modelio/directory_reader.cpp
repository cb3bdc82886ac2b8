// The directory file reader: header lines, layer thicknesses and sigma levels, the
// field directory, and the grid of the truncation.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/fixed_text.h"
#include "io/format.h"
#include "io/formatted_read.h"
#include "io/units.h"
#include "modelio/sigio_QEMMod.h"
#include "transforms/InputParameters.h"

namespace sigio_QEMMod {

namespace {

// Reads line 2 of the directory file.
void read_codes_and_dates(int udir, qem_head& head) {
    std::string nexp_text(4, ' ');
    head.sdain.assign(4, ' ');
    head.trunc.assign(5, ' ');
    head.dtin.assign(4, ' ');
    // Subtle: kmax is read twice (columns 22-26, then 27-31) and the second one stays;
    // the first field must still hold an integer.  The initial date comes as hour,
    // month, day, year while the forecast date is hour, day, month, year.
    io::read_formatted(udir, "(A4,1X,A4,1X,A5,1X,11I5,1X,A4)", nullptr, &nexp_text, &head.sdain, &head.trunc,
                       &head.mmax, &head.kmax, &head.kmax, &head.fhr, &head.fdy, &head.fmo, &head.fyr, &head.ihr,
                       &head.imo, &head.idy, &head.iyr, &head.dtin);
    // The experiment code is four characters kept as the bytes of an integer.
    std::memcpy(&head.nexp, nexp_text.data(), sizeof head.nexp);
}

// The thicknesses come in groups of five, each group read from the start of a new line.
void read_thicknesses(int udir, common::Array<double, 1>& delsig) {
    const std::ptrdiff_t kmax = delsig.size();
    for (std::ptrdiff_t first = 0; first < kmax; first += 5) {
        const std::ptrdiff_t count = std::min<std::ptrdiff_t>(5, kmax - first);
        io::read_list(udir, std::span<double>(delsig.data() + first, static_cast<std::size_t>(count)));
    }
}

// The refusal of a directory file that cannot be taken further: the message, then the
// status on a line of its own (the message's one-text format starts a new line for it).
void report_wrong_header(const qemfile& bfile, int status) {
    const std::string fdir(common::trim_right(bfile.fdir));
    io::write_formatted(stdout_unit, "(A)", "!!! wrong header file " + fdir, std::to_string(status));
}

// The trailing empty entry designated by `flds` receives each line in turn.
void read_field_directory(qemfile& bfile, int* istat) {
    bfile.root = std::make_unique<qem_fld>();
    bfile.flds = bfile.root.get();
    bfile.fcount = 0;
    for (;;) {
        qem_fld& entry = *bfile.flds;
        int st = 0;
        io::read_formatted(bfile.udir, "(A40,2X,A4,2X,I8,3X,I4,4X,I3)", &st, &entry.name, &entry.prodia,
                           &entry.nharm, &entry.nlevs, &entry.fldunit);
        if (st == io::kEndOfFile) return;
        if (st != 0) {
            report_wrong_header(bfile, st);
            if (istat) *istat = st;
            return;
        }
        entry.next = std::make_unique<qem_fld>();
        bfile.flds = entry.next.get();
        ++bfile.fcount;
    }
}

// Coordinates of the grid that InputParameters holds; latitudes turned south to north.
void copy_grid(qem_head& head) {
    const double rd8 = static_cast<double>(rd);
    head.imax = InputParameters::imax;
    head.jmax = InputParameters::jmax;
    head.mnwv2 = InputParameters::mnwv2;

    head.rlat.resize(head.jmax);
    head.clat.resize(head.jmax);
    head.slat.resize(head.jmax);
    for (int j = 1; j <= head.jmax; ++j) {
        const double lat = InputParameters::flat(head.jmax + 1 - j);
        head.rlat(j) = static_cast<float>(lat);
        head.clat(j) = static_cast<float>(std::cos(lat / rd8));
        head.slat(j) = static_cast<float>(std::sin(lat / rd8));
    }
    head.rlon.resize(head.imax);
    head.clon.resize(head.imax);
    head.slon.resize(head.imax);
    for (int i = 1; i <= head.imax; ++i) {
        const double lon = InputParameters::flon(i);
        head.rlon(i) = static_cast<float>(lon);
        head.clon(i) = static_cast<float>(std::cos(lon / rd8));
        head.slon(i) = static_cast<float>(std::sin(lon / rd8));
    }
}

}  // namespace

void ReadHead_(qemfile& bfile, int* istat) {
    qem_head& head = bfile.head;

    // Reading a header into a record that already holds one (opened again without
    // QEM_Close): the old sigma arrays and directory go now.  The coordinate arrays stay
    // with imax and jmax until the new grid replaces all of them, so a read that stops
    // at a bad directory line leaves sizes and coordinates that still agree.
    head.delsig.release();
    head.sigint.release();
    head.sigmid.release();
    bfile.flds = nullptr;
    bfile.root.reset();

    io::rewind_unit(bfile.udir);
    head.ittl.assign(20, ' ');
    io::read_formatted(bfile.udir, "(A20)", nullptr, &head.ittl);
    read_codes_and_dates(bfile.udir, head);
    // Subtle: the second field of line 3 is 41 columns wide; specal keeps its last 40,
    // so column 42 belongs to neither title.
    head.jttl.assign(41, ' ');
    head.specal.assign(40, ' ');
    io::read_formatted(bfile.udir, "(2A41)", nullptr, &head.jttl, &head.specal);

    const int nlev = std::max(head.kmax, 0);
    head.delsig.resize(nlev);
    read_thicknesses(bfile.udir, head.delsig);
    head.sigmid.resize(nlev);
    head.sigint.resize(nlev + 1);
    SetSig(head.sigint.span(), head.sigmid.span(), head.delsig.span());

    int st = 0;
    read_field_directory(bfile, &st);
    if (st != 0) {
        if (istat) *istat = st;
        return;
    }

    // A truncation whose grid and spectral sizes do not fit a 4-byte integer is refused
    // like a bad directory line: no grid is set up, so nothing computes with those sizes.
    if (!InputParameters::SizesFit(head.mmax - 1)) {
        report_wrong_header(bfile, EOVERFLOW);
        if (istat) *istat = EOVERFLOW;
        return;
    }

    InputParameters::InitParameters(head.mmax - 1);
    copy_grid(head);
}

void SetSig(std::span<double> si, std::span<double> sl, std::span<const double> del) {
    const int kmax = static_cast<int>(del.size());
    std::vector<double> ci(static_cast<std::size_t>(kmax) + 1);
    double sumdel = 0.0;
    ci[0] = 0.0;
    for (int k = 1; k <= kmax; ++k) {
        sumdel = sumdel + del[k - 1];
        ci[k] = ci[k - 1] + del[k - 1];
    }
    // Subtle: the top interface is forced to sigma 0 whatever the thicknesses add up
    // to; the status block still shows their plain sum.
    ci[kmax] = 1.0;
    for (int k = 1; k <= kmax + 1; ++k) si[k - 1] = 1.0 - ci[k - 1];

    // The 4-byte value of R/cp held exactly in 8 bytes.
    constexpr double rk = 0.28562188148498535;
    constexpr double rk1 = rk + 1.0;
    for (int k = 1; k <= kmax; ++k) {
        const double a = std::exp(rk1 * std::log(si[k - 1]));
        // The top interface is sigma 0, whose power is not formed through the logarithm.
        const double b = k < kmax ? std::exp(rk1 * std::log(si[k])) : 0.0;
        const double q = (a - b) / (rk1 * (si[k - 1] - si[k]));
        sl[k - 1] = std::exp(std::log(q) / rk);
    }
    io::write_formatted(stdout_unit, "(/,a,i3,a,f12.8,/)", " kmax = ", kmax, " sum del = ", sumdel);
}

}  // namespace sigio_QEMMod
