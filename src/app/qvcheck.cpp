/*
 * Runs one evaluation from the configuration to the last report line. The gridded input is read
 * record by record in a fixed order: one unused record, ln surface pressure, kmax
 * virtual-temperature levels, 2*kmax skipped records, then kmax specific-humidity levels. Each
 * field goes to the output data file as soon as it is read or converted. Each output record is
 * followed by its variable line in the output descriptor, so the two files stay in the same order.
 * Relative humidity is then formed level by level from the held fields, and its counts feed the
 * totals, the latitude-band sums and the tables. The four per-column count and sum records close
 * the data file.
 */
#include "qvcheck.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/array.h"
#include "config.h"
#include "diagnostics.h"
#include "io/format.h"
#include "io/free_form.h"
#include "io/record_file.h"
#include "io/units.h"
#include "listing.h"
#include "modelio/sigio_QEMMod.h"
#include "report.h"

namespace qvcheck {

namespace {

using common::Array;

// Level k of a field of imax x jmax x kmax values.
std::span<float> level(Array<float, 3>& field, int k) {
    // Level k (1-based) starts k-1 level sizes into the flat storage; with imax = 4 and jmax = 3
    // the size is 12, and level 2 covers elements 12 to 23.
    const std::size_t n = static_cast<std::size_t>(field.extent(1) * field.extent(2));
    return {field.data() + n * static_cast<std::size_t>(k - 1), n};
}

// The next record of the gridded input, straight into `field`.
void read_field(std::span<float> field) {
    const io::ReadItem item = io::read_into(field);
    // The span's length sets how many reals are taken from the record.
    io::read_record(bin_unit, std::span<const io::ReadItem>(&item, 1));
}

void open_files(const FileNames& names) {
    using io::Action;
    using io::FileStatus;
    using io::Form;
    // The inputs must exist (Old); the outputs are created or overwritten (Replace). Both outputs
    // use the host's byte order.
    io::open_unit(bin_unit, names.binname, {FileStatus::Old, Action::Read, Form::Record, io::ByteOrder::Native});
    io::open_unit(ctl_unit, names.ctlname, {FileStatus::Old, Action::Read, Form::Text, io::ByteOrder::Native});
    io::open_unit(binhum_unit, names.binnamehum,
                  {FileStatus::Replace, Action::Write, Form::Record, io::ByteOrder::Native});
    io::open_unit(ctlhum_unit, names.ctlnamehum,
                  {FileStatus::Replace, Action::Write, Form::Text, io::ByteOrder::Native});
}

// A per-column count, converted once to the 4-byte reals the output file holds.
void write_count_record(const Array<std::int32_t, 2>& count, Array<float, 2>& scratch) {
    // Each count is at most kmax, so the conversion to float is exact. scratch must hold at least
    // count.size() values; run passes its imax x jmax surface-pressure scratch.
    for (std::ptrdiff_t p = 0; p < count.size(); ++p) scratch.data()[p] = static_cast<float>(count.data()[p]);
    write_field_record(scratch.span());
}

void refuse_grid(const ModelHeader& header) {
    const std::string message = "qvcheck: the model file set gives no grid to evaluate (imax = " +
                                std::to_string(header.imax) + ", jmax = " + std::to_string(header.jmax) +
                                ", kmax = " + std::to_string(header.kmax) + "); the run stops";
    // With imax = 0, jmax = 10 and kmax = 28 the message names all three sizes, so the failing one
    // is visible on standard error.
    io::write_line(io::kStdErr, message);
}

// One level field (virtual temperature or specific humidity): each level is read,
// copied to the output at once and searched for its extremes; then the field's block.
// Returns the check point's value of level 1 (0 when the grid does not hold it).
double level_field(Array<float, 3>& field, const ModelHeader& header, std::string_view description) {
    Array<double, 1> umimax(header.kmax), umimin(header.kmax);
    for (int k = 1; k <= header.kmax; ++k) {
        const std::span<float> values = level(field, k);
        // A read is followed at once by a write, so each level record lands in the output in the
        // same order as in the input.
        read_field(values);
        write_field_record(values);
        const Extremes e = field_extremes(values);
        umimax(k) = e.max;
        umimin(k) = e.min;
    }
    write_level_block(description, umimax, umimin);
    // The check point is indexed only when the grid holds it, so a small grid never indexes column
    // 100 or row 50.
    return holds_check_point(header.imax, header.jmax) ? static_cast<double>(field(check_i, check_j, 1)) : 0.0;
}

}  // namespace

int run() {
    std::string mensa = initial_mensa();
    Configuration config;
    io::open_unit(config_unit, config_file_name, {io::FileStatus::Old, io::Action::Read, io::Form::Text});
    // A refused configuration ends the run before any data file or the model file set is opened.
    if (!read_configuration(config_unit, mensa, config)) return refused_status;

    const FileNames names = derive_file_names(config.spcfilename);
    open_files(names);

    sigio_QEMMod::qemfile qem;
    write_banner();
    open_model_files(qem, config);
    ModelHeader header;
    read_dimensions(qem, header);
    // The check comes before BK is resized to kmax and before any field is allocated from imax,
    // jmax and kmax.
    if (!usable_grid(header)) {
        refuse_grid(header);
        return refused_status;
    }
    read_vertical_and_dates(qem, header);
    write_file_list(names, config, header);

    write_descriptor_head(names, mensa);

    const int imax = header.imax, jmax = header.jmax, kmax = header.kmax;
    const bool inside = holds_check_point(imax, jmax);

    // Surface pressure: the first record is not used, the second holds ln(ps) in cb.
    Array<float, 2> lnpa(imax, jmax);
    io::skip_record(bin_unit);
    read_field(lnpa.span());
    {
        const Extremes e = field_extremes(lnpa.span());
        // Extremes in hPa from 4-byte exponentials, as the output record holds them.
        write_pressure_block(config.vname[1], e.max, e.min, std::exp(e.max) * 10.0f, std::exp(e.min) * 10.0f);
    }
    // Formed in 4-byte arithmetic and then widened, so the check point's pressure equals the value
    // written to the output record, unlike the 8-byte psurf.
    const double pa = inside ? static_cast<double>(std::exp(lnpa(check_i, check_j)) * 10.0f) : 0.0;
    // Kept after the pressure record and reused later for the two count records.
    Array<float, 2> scratch(imax, jmax);
    for (std::ptrdiff_t p = 0; p < lnpa.size(); ++p) scratch.data()[p] = std::exp(lnpa.data()[p]) * 10.0f;
    write_field_record(scratch.span());
    // Written after its record so the descriptor's variable lines follow the record order.
    write_variable_line(1, config, kmax);

    Array<double, 2> psurf(imax, jmax);
    column_pressure(lnpa.span(), psurf.span());

    // Every level is filled by level_field before any other use.
    Array<float, 3> tempvir(common::for_overwrite, imax, jmax, kmax);
    const double tvirt = level_field(tempvir, header, config.vname[2]);
    write_variable_line(2, config, kmax);

    // Counted in 64 bits so that doubling kmax cannot overflow an int.
    for (std::int64_t r = 0; r < 2 * std::int64_t{kmax}; ++r) io::skip_record(bin_unit);

    Array<float, 3> umiesp(common::for_overwrite, imax, jmax, kmax);
    const double uesp = level_field(umiesp, header, config.vname[5]);
    write_variable_line(3, config, kmax);

    if (inside) {
        write_check_point(pa, tvirt, uesp);
    } else {
        write_check_point_outside(imax, jmax);
    }

    // Relative humidity, level by level: each level goes to the output as soon as it is
    // done; counts are gathered on the way.
    Array<float, 3> umirela(common::for_overwrite, imax, jmax, kmax);
    HumidityCounts counts(imax, jmax, kmax);
    Array<double, 1> umimax(kmax), umimin(kmax);
    // Levels go in ascending order because HumidityCounts::add_level needs it.
    for (int k = 1; k <= kmax; ++k) {
        const std::span<float> values = level(umirela, k);
        relative_humidity_level(level(tempvir, k), level(umiesp, k), psurf.span(), header.bk(k), values);
        write_field_record(values);
        // Each level's number and BK value go to standard output as that level is processed.
        io::write_free(io::kStdOut, k, header.bk(k));
        const Extremes e = field_extremes(values);
        umimax(k) = e.max;
        umimin(k) = e.min;
        counts.add_level(k, values);
    }
    std::optional<float> check_value;
    if (inside) check_value = umirela(check_i, check_j, 1);
    write_humidity_block(umimax, umimin, check_value);

    // Only after the loop has added every level to counts.
    write_totals(column_totals(counts));

    Array<float, 1> rlat(jmax);
    int istat = 0;
    // rlat holds one latitude per row, south to north, and sets the band limits.
    sigio_QEMMod::QEM_GetWCoord(qem, "rlat", rlat.span(), &istat);
    // The band rows are found first; the bound lines, the band sums and the row lines then follow
    // in the order the report expects.
    const std::array<int, 6> ar1 = band_rows(rlat.span());
    write_bound_lines(ar1, rlat.span());
    const BandSums bands = band_sums(counts, ar1);
    write_band_row_lines(ar1);

    write_level_tables(names, header.mydate, counts);
    write_band_table(names, header.mydate, bands);

    write_count_record(counts.urnegcont, scratch);
    write_count_record(counts.ursatcont, scratch);
    write_field_record(counts.urnegval.span());
    write_field_record(counts.ursatval.span());
    for (int n = 4; n <= 8; ++n) write_variable_line(n, config, kmax);
    write_descriptor_end();

    // All four data units are closed before the closing line is written.
    io::close_unit(bin_unit);
    io::close_unit(ctl_unit);
    io::close_unit(binhum_unit);
    io::close_unit(ctlhum_unit);
    io::write_formatted(io::kStdOut, "(A)", "Program qvcheck ends  normaly");
    return 0;
}

}  // namespace qvcheck
