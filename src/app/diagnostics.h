// The humidity diagnostics: field extremes, the check point, level pressure and
// relative humidity, counts and sums of negative and supersaturated values per level,
// per grid column and per latitude band.
//
// Fields are 4-byte reals of imax x jmax values per level, column index i fastest and
// rows j south to north (row j lies at rlat(j)).  Level 1 is the lowest level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/array.h"

namespace qvcheck {

// The fixed check point: column 100, row 50, level 1.
inline constexpr int check_i = 100;
inline constexpr int check_j = 50;

// Subtle: 273.16 is the 4-byte real nearest to it, widened (273.1600036621094); the
// exact 8-byte 273.16 would shift every air temperature in the last bits.
inline constexpr double kelvin_offset = static_cast<double>(273.16f);

// Band bounds in degrees; band b runs from maskdomi[b-1] to maskdomi[b].
inline constexpr std::array<int, 6> maskdomi = {-90, -60, -20, 20, 60, 90};

struct Extremes {
    float max;
    float min;
};

// Largest and smallest value in storage order (rows, then columns within a row).  The
// search starts from the most negative (largest) finite 4-byte real and takes a value
// only when it is strictly greater (smaller), so NaN is never an extreme and a field of
// NaN alone gives -3.4028235e38 and +3.4028235e38.
Extremes field_extremes(std::span<const float> values);

// Whether the grid holds the check point.
inline bool holds_check_point(int imax, int jmax) { return imax >= check_i && jmax >= check_j; }

// The four check-point lines, from the check point's surface pressure in hPa (`pa`),
// virtual temperature and specific humidity of level 1.
void write_check_point(double pa, double tvirt, double uesp);

// The line that stands in for them when the grid does not hold the check point.
void write_check_point_outside(int imax, int jmax);

// Surface pressure in hPa per column, exp(lnpa)*10 in 8-byte reals: the factor that
// every level's pressure takes from the column.
void column_pressure(std::span<const float> lnpa, std::span<double> psurf);

// Relative humidity in % of one level from its virtual temperature and specific
// humidity, the columns' surface pressure (column_pressure) and the level's vertical
// coordinate `bk`.  Allocates nothing; one exponential per value.
void relative_humidity_level(std::span<const float> tempvir, std::span<const float> umiesp,
                             std::span<const double> psurf, double bk, std::span<float> umirela);

// Counts and sums of the relative humidity below 0 % and above 100 %.  Both tests are
// strict, so 0, 100 and NaN count in neither.  Counts are integers; sums are 4-byte
// reals added in level order.
struct HumidityCounts {
    common::Array<std::int32_t, 2> urnegcont;  // per column: levels below 0
    common::Array<std::int32_t, 2> ursatcont;  // per column: levels above 100
    common::Array<float, 2> urnegval;          // per column: sum of the negative values
    common::Array<float, 2> ursatval;          // per column: sum of the excesses over 100
    common::Array<std::int32_t, 1> urnegv;     // per level: grid points below 0
    common::Array<std::int32_t, 1> ursatv;     // per level: grid points above 100

    HumidityCounts(int imax, int jmax, int kmax);

    // Adds level k (levels must come in ascending order).
    void add_level(int k, std::span<const float> umirela);
};

// Sums over all grid columns: counts summed as integers and converted once.
struct Totals {
    float negcount;
    float satcount;
    float negval;
    float satval;
};
Totals column_totals(const HumidityCounts& counts);

// The totals line.
void write_totals(const Totals& totals);

// Row numbers that delimit the five bands: ar1[0] = 0, ar1[d-1] for d = 2..5 the row of
// the smallest latitude strictly north of maskdomi[d-1] (first such row on a tie, 0 when
// there is none; NaN never qualifies), ar1[5] = jmax.  Band b covers rows
// ar1[b-1]+1 .. ar1[b].
std::array<int, 6> band_rows(std::span<const float> rlat);

// The bound lines of d = 2..6.
void write_bound_lines(const std::array<int, 6>& ar1, std::span<const float> rlat);

// The per-column fields summed over each band (rows ascending, columns inner); counts
// as integers converted once.  Writes each band's row line between its negative count
// and the rest, as the report expects.
struct BandSums {
    std::array<float, 5> urnegcontdomi{};
    std::array<float, 5> ursatcontdomi{};
    std::array<float, 5> urnegvaldomi{};
    std::array<float, 5> ursatvaldomi{};
};
BandSums band_sums(const HumidityCounts& counts, const std::array<int, 6>& ar1);
void write_band_row_lines(const std::array<int, 6>& ar1);

}  // namespace qvcheck
