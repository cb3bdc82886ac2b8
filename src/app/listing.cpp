/*
 * Writes the start of the report and fills ModelHeader from the model file set's header. run calls
 * these in a fixed order: write_banner, open_model_files, read_dimensions, then
 * read_vertical_and_dates only for a usable grid, then write_file_list. write_file_list prints the
 * dates that read_vertical_and_dates stored in mydate, so it must come after that call.
 */
#include "listing.h"

#include <string>

#include "common/fixed_text.h"
#include "io/format.h"
#include "io/free_form.h"
#include "io/units.h"
#include "transforms/InputParameters.h"

namespace qvcheck {

using sigio_QEMMod::qemfile;

void write_banner() {
    const std::string dashes(37, '-');
    io::write_free(io::kStdOut);
    io::write_free(io::kStdOut, dashes);
    io::write_free(io::kStdOut, " Evaluation VUZ: rotine qvcheck:  ");
    io::write_free(io::kStdOut, dashes);
    io::write_free(io::kStdOut);
}

void open_model_files(qemfile& qem, const Configuration& config) {
    qem.ffct = common::fixed(config.spcfilename, sigio_QEMMod::strlen);
    qem.fdir = common::fixed(config.dirfilename, sigio_QEMMod::strlen);
    int istat = 0;
    sigio_QEMMod::QEM_Open(qem, "r", &istat);
    if (istat != 0) io::write_free(io::kStdOut, "Problem to read QEM files!");
}

void read_dimensions(const qemfile& qem, ModelHeader& header) {
    int istat = 0;
    sigio_QEMMod::QEM_GetDims(qem, header.imax, header.jmax, header.kmax, header.mend, &istat);
    // Derived from mend only after QEM_GetDims has filled it.
    header.mnwv2 = InputParameters::ScalarFieldReals(header.mend);
    io::write_free(io::kStdOut, "IMAx", header.imax);
    io::write_free(io::kStdOut, "JMax", header.jmax);
    io::write_free(io::kStdOut, "KMax", header.kmax);
    io::write_free(io::kStdOut, "Mend", header.mend);
    io::write_free(io::kStdOut, "mnWV2", header.mnwv2);
    io::write_free(io::kStdOut);
}

void read_vertical_and_dates(const qemfile& qem, ModelHeader& header) {
    int istat = 0;
    // Sized to kmax before the read so the span handed to QEM_GetVerticalCoord holds exactly kmax
    // values; run reaches this only after usable_grid, so kmax is positive here.
    header.bk.resize(header.kmax);
    sigio_QEMMod::QEM_GetVerticalCoord(qem, "BK", header.bk.span(), &istat);

    header.mydate.fill(0);
    static constexpr const char* parts[8] = {"iyr", "imo", "idy", "ihr", "fyr", "fmo", "fdy", "fhr"};
    // The order of parts fixes the layout of mydate: indices 0-3 hold the analysis date and 4-7
    // the forecast date, as write_file_list prints them.
    for (std::size_t n = 0; n < 8; ++n) header.mydate[n] = sigio_QEMMod::QEM_GetTimeInfo(qem, parts[n]);
}

std::string report_name(const std::string& name) {
    // A 5-character name such as "a.bin" comes back as 25 characters padded with blanks; a
    // 30-character name comes back unchanged.
    return name.size() < 25 ? common::fixed(name, 25) : name;
}

void write_file_list(const FileNames& names, const Configuration& config, const ModelHeader& header) {
    const int out = io::kStdOut;
    io::write_free(out, " Input files:");
    io::write_free(out, "CONFIG file   : ", config_file_name);
    io::write_free(out, "BIN File      : ", report_name(names.binname));
    io::write_free(out, "CTL File      : ", report_name(names.ctlname));
    io::write_free(out, "SPC File info : ", config.spcfilename);
    io::write_free(out);
    io::write_free(out, " Output files:");
    io::write_free(out, "BIN File output: ", report_name(names.binnamehum));
    io::write_free(out, "CTL File output: ", report_name(names.ctlnamehum));
    io::write_free(out);

    const auto& d = header.mydate;
    // The year takes four columns; month, day and hour take two each.
    io::write_formatted(out, "(A30,I4,3(I2))", " Analysis date(YYYYMMDDHH): ", d[0], d[1], d[2], d[3]);
    io::write_formatted(out, "(A30,I4,3(I2))", " Forecast date(YYYYMMDDHH): ", d[4], d[5], d[6], d[7]);
    io::write_free(out);
}

}  // namespace qvcheck
