// The start of the report: banner, the model file set's header (dimensions, vertical
// coordinate, dates) and the list of files and dates.
#pragma once

#include <array>
#include <cstdint>

#include "common/array.h"
#include "config.h"
#include "modelio/sigio_QEMMod.h"

namespace qvcheck {

// What the program takes from the model file set's header.
struct ModelHeader {
    int imax = 0;
    int jmax = 0;
    int kmax = 0;
    int mend = 0;
    std::int64_t mnwv2 = 0;  // (mend+1)(mend+2), formed in 8 bytes: the header's mmax may be huge
    common::Array<double, 1> bk;     // kmax interface sigmas, 1.0 for the lowest level
    std::array<int, 8> mydate{};     // analysis y, m, d, h, then forecast y, m, d, h
};

// Empty line, 37 dashes, the program's title line, 37 dashes, empty line.
void write_banner();

// Sets the model file names of `qem` and opens the set for reading; a failed opening
// is reported by the "Problem to read QEM files!" line and the run goes on.
void open_model_files(sigio_QEMMod::qemfile& qem, const Configuration& config);

// The four sizes of the header and the five dimension lines with the empty line after.
void read_dimensions(const sigio_QEMMod::qemfile& qem, ModelHeader& header);

// Whether the header describes a grid the evaluation can run on.
inline bool usable_grid(const ModelHeader& header) {
    return header.imax > 0 && header.jmax > 0 && header.kmax > 0;
}

// The vertical coordinate "BK" (kmax values) and the eight date parts.
void read_vertical_and_dates(const sigio_QEMMod::qemfile& qem, ModelHeader& header);

// The input and output file list and the analysis and forecast date lines.
void write_file_list(const FileNames& names, const Configuration& config, const ModelHeader& header);

// A file name as the report shows it: blank-padded to 25 characters, or whole when longer.
std::string report_name(const std::string& name);

}  // namespace qvcheck
