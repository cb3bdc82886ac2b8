// The GrADS output pair and the report blocks and tables on standard output.
//
// Output data file (unit 16): records of imax x jmax 4-byte reals in the host's byte
// order: surface pressure in hPa, the virtual-temperature, specific-humidity and
// relative-humidity levels, then the four per-column count and sum fields.
// Output descriptor (unit 17): its own DSET line, the input descriptor's lines from the
// second through the first "TDEF" line, the VARS line, eight variable lines, ENDVARS.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/array.h"
#include "config.h"
#include "diagnostics.h"

namespace qvcheck {

// The "DSET ^" line, the copy of the input descriptor's header lines (through the line
// buffer `mensa`) and the "VARS" line.  A descriptor without a "TDEF" line from its
// second line on ends the process (file error).
void write_descriptor_head(const FileNames& names, std::string& mensa);

// Variable line n (1..8) of the output descriptor.
void write_variable_line(int n, const Configuration& config, int kmax);

// "ENDVARS".
void write_descriptor_end();

// One record of the output data file.
void write_field_record(std::span<const float> field);

// The surface-pressure block: head, the extremes as logarithms, the title in words
// and the extremes in hPa.
void write_pressure_block(std::string_view description, float lnpamax, float lnpamin, float hpamax,
                          float hpamin);

// The virtual-temperature and specific-humidity blocks: head, one row per level,
// the closing lines.
void write_level_block(std::string_view description, const common::Array<double, 1>& umimax,
                       const common::Array<double, 1>& umimin);

// The relative-humidity block; the check-point value stands under the header when the
// grid holds the check point.
void write_humidity_block(const common::Array<double, 1>& umimax, const common::Array<double, 1>& umimin,
                          std::optional<float> check_value);

// The two per-level table lines and the advice line.
void write_level_tables(const FileNames& names, const std::array<int, 8>& mydate, const HumidityCounts& counts);

// The band table: its header and the four tagged lines.
void write_band_table(const FileNames& names, const std::array<int, 8>& mydate, const BandSums& bands);

}  // namespace qvcheck
