// make_sample <dir> [truncation] [levels]
//
// Writes a complete case for qvcheck into <dir> (created when missing), by default for
// truncation 126 with 28 levels (a 384 x 192 Gaussian grid):
//   wavemap.config             the program's configuration
//   dir2013010500              the model directory file (header, thicknesses, fields)
//   fct2013010500              the model forecast file (big-endian, spectral records)
//   fct2013010500.bin          the gridded data file (host byte order, rows south to north)
//   fct2013010500.bin.ctl      its GrADS descriptor
//
// The fields are analytic and deterministic: surface pressure from a sea-level pattern
// reduced over a few mountain ranges (about 500 to 1040 hPa), virtual temperature that
// falls with height to a tropopause, and specific humidity from a relative-humidity
// profile times saturation, with a short-wave ripple of the kind a spectral truncation
// leaves behind, which makes some dry upper-level points negative and some moist
// tropical points supersaturated.  The forecast file holds the spherical-harmonic
// analysis of these gridded fields at the sample's truncation (the winds as divergence and
// vorticity), so the model file access reads back the gridded fields up to the
// truncation; qvcheck itself only opens it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transforms/Decomposition.h"
#include "transforms/InputParameters.h"
#include "io/format.h"
#include "io/record_file.h"
#include "io/units.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;

constexpr const char* fct_name = "fct2013010500";
constexpr const char* dir_name = "dir2013010500";

// Initial (analysis) and forecast dates: year, month, day, hour.
constexpr int iyr = 2013, imo = 1, idy = 5, ihr = 0;
constexpr int fyr = 2013, fmo = 1, fdy = 6, fhr = 0;

// Output units of this tool.
constexpr int text_unit = 20;
constexpr int record_unit = 21;

struct Grid {
    int mend = 0;
    int imax = 0;
    int jmax = 0;
    int kmax = 0;
    std::vector<float> rlat;     // south to north, as the model header holds them
    std::vector<double> lon;     // radians
    std::vector<double> delsig;  // layer thicknesses, bottom first
    std::vector<double> bk;      // interface sigma of each level, 1 at the surface
};

void usage(std::string_view why) {
    io::write_line(io::kStdErr, std::string("make_sample: ") + std::string(why));
    io::write_line(io::kStdErr, "usage: make_sample <dir> [truncation] [levels]   (default truncation 126, 28 levels)");
}

bool parse_int(const char* text, int lo, int hi, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

std::string path_in(const std::string& dir, std::string_view name) { return dir + "/" + std::string(name); }

Grid make_grid(int mend, int kmax) {
    Grid g;
    g.mend = mend;
    g.kmax = kmax;
    InputParameters::InitParameters(mend);
    g.imax = InputParameters::imax;
    g.jmax = InputParameters::jmax;
    g.rlat.resize(static_cast<std::size_t>(g.jmax));
    for (int j = 1; j <= g.jmax; ++j) {
        g.rlat[static_cast<std::size_t>(j - 1)] = static_cast<float>(InputParameters::flat(g.jmax + 1 - j));
    }
    g.lon.resize(static_cast<std::size_t>(g.imax));
    for (int i = 1; i <= g.imax; ++i) g.lon[static_cast<std::size_t>(i - 1)] = InputParameters::flon(i) * deg;

    // Interfaces s(x) = 1 - (0.35 x + 0.65 x^2), x = 0..1 from the surface up: thin
    // layers near the ground, thicker ones aloft.
    auto interface = [kmax](int k) {
        const double x = static_cast<double>(k - 1) / kmax;
        return 1.0 - (0.35 * x + 0.65 * x * x);
    };
    for (int k = 1; k <= kmax; ++k) {
        g.delsig.push_back(interface(k) - interface(k + 1));
        g.bk.push_back(interface(k));
    }
    return g;
}

// Height of the ground in metres: a plateau, a long ridge, two ice sheets.
double topography(double lon, double lat) {
    auto bump = [](double dlon, double dlat, double rlon, double rlat) {
        // Longitude difference folded into -pi..pi.
        dlon = std::remainder(dlon, 2.0 * pi);
        return std::exp(-(dlon * dlon) / (rlon * rlon) - (dlat * dlat) / (rlat * rlat));
    };
    double h = 0.0;
    h += 5300.0 * bump(lon - 88.0 * deg, lat - 33.0 * deg, 14.0 * deg, 6.0 * deg);     // high plateau
    h += 4000.0 * bump(lon - 290.0 * deg, lat + 20.0 * deg, 2.5 * deg, 28.0 * deg);    // long ridge
    h += 2800.0 * bump(lon - 0.0, lat + 90.0 * deg, 400.0 * deg, 22.0 * deg);         // southern ice sheet
    h += 2500.0 * bump(lon - 318.0 * deg, lat - 73.0 * deg, 10.0 * deg, 8.0 * deg);    // northern ice sheet
    return h;
}

// Surface pressure in hPa.
double surface_pressure(double lon, double lat) {
    const double c = std::cos(lat);
    const double sea = 1012.0 + 26.0 * std::cos(2.0 * lon + 0.7) * std::sin(2.0 * lat) * std::sin(2.0 * lat) -
                       14.0 * std::sin(3.0 * lon) * c * c * c;
    return sea * std::exp(-topography(lon, lat) / 8000.0);
}

// Air temperature in K at the ground.
double ground_temperature(double lon, double lat) {
    const double s = std::sin(lat);
    return 301.0 - 48.0 * s * s + 4.0 * std::cos(2.0 * lon) * std::cos(lat) - 0.0065 * topography(lon, lat);
}

// Air temperature in K at sigma `s`: the standard lapse rate up to the tropopause, then
// isothermal.
double air_temperature(double lon, double lat, double s) {
    const double tropopause = 203.0 + 15.0 * std::sin(lat) * std::sin(lat);
    return std::max(ground_temperature(lon, lat) * std::pow(s, 0.19), tropopause);
}

// Target relative humidity (fraction) of a level: moist below, dry aloft, moistest in
// the deep tropics and driest in the subtropics.
double humidity_profile(double lat, double s) {
    const double tropics = std::exp(-std::pow(lat / (12.0 * deg), 2.0));
    const double subtropics = std::exp(-std::pow((std::abs(lat) - 25.0 * deg) / (10.0 * deg), 2.0));
    return (0.78 + 0.16 * tropics - 0.30 * subtropics) * std::pow(s, 2.2) + 0.04;
}

// A short-wave pattern in -1..1 such as a truncated expansion leaves near sharp edges.
double ripple(double lon, double lat, int k) {
    return std::cos(17.0 * lon + 0.5 * k) * std::cos(23.0 * lat - 0.3 * k);
}

// Specific humidity in kg/kg at sigma `s` and pressure `p` (Pa) for temperature `t`.
double specific_humidity(double lon, double lat, int k, double s, double p, double t) {
    const double tc = t - 273.16;
    const double es = std::exp((tc * 17.67) / (tc + 243.5)) * 611.2;
    const double ws = 0.6219718309859156 * es / (p - es);
    const double qs = ws / (1.0 + ws);
    const double r = ripple(lon, lat, k);
    // Relative ripple: pushes the moist tropics past saturation here and there.
    // Absolute ripple: tips the driest upper-level points below zero.
    return humidity_profile(lat, s) * qs * (1.0 + 0.09 * r) + 2.5e-6 * r * std::sin(7.0 * lon);
}

// ------------------------------------------------------------------ text files

void write_config(const std::string& dir, const Grid& g) {
    io::open_unit(text_unit, path_in(dir, "wavemap.config"),
                  {io::FileStatus::Replace, io::Action::Write, io::Form::Text});
    const std::string res = "T" + std::to_string(g.mend) + " L" + std::to_string(g.kmax);
    io::write_line(text_unit, "# wavemap.config: moisture check of one model date (sample case " + res + ")");
    io::write_line(text_unit, "$ file names in columns 14-28, number of variables in columns 7-10,");
    io::write_line(text_unit, "  variable lines: GrADS name in columns 1-4, description in columns 7-32");
    io::write_line(text_unit, std::string("FCT file   : ") + fct_name);
    io::write_line(text_unit, std::string("DIR file   : ") + dir_name);
    io::write_line(text_unit, "Sample case  " + res + " analytic fields");
    io::write_formatted(text_unit, "(A6,I4)", "NVARS:", 6);
    io::write_line(text_unit, "topo  Topography [m]");
    io::write_line(text_unit, "psfc  Surface pressure [ln cb]");
    io::write_line(text_unit, "tvir  Virtual temperature [K]");
    io::write_line(text_unit, "uvel  Zonal wind [m/s]");
    io::write_line(text_unit, "vvel  Meridional wind [m/s]");
    io::write_line(text_unit, "umes  Specific humidity [kg/kg]");
    io::close_unit(text_unit);
}

struct DirEntry {
    const char* name;
    int nlevs;
    int fldunit;
};

std::vector<DirEntry> directory(const Grid& g) {
    return {{"TOPOGRAPHY", 1, 10},        {"LN SURFACE PRESSURE", 1, 142}, {"DIVERGENCE", g.kmax, 50},
            {"VORTICITY", g.kmax, 50},     {"SPECIFIC HUMIDITY", g.kmax, 0}, {"VIRTUAL TEMPERATURE", g.kmax, 40}};
}

void write_directory(const std::string& dir, const Grid& g) {
    io::open_unit(text_unit, path_in(dir, dir_name), {io::FileStatus::Replace, io::Action::Write, io::Form::Text});
    const int mmax = g.mend + 1;
    const std::string trunc = "T" + std::string(g.mend < 1000 ? 4 - std::to_string(g.mend).size() : 0, '0') +
                              std::to_string(g.mend);
    io::write_formatted(text_unit, "(A20)", "QEM SAMPLE FORECAST ");
    io::write_formatted(text_unit, "(A4,1X,A4,1X,A5,1X,11I5,1X,A4)", "QEM1", "FCST", trunc, mmax, g.kmax, g.kmax,
                        fhr, fdy, fmo, fyr, ihr, imo, idy, iyr, "0600");
    io::write_formatted(text_unit, "(A41,1X,A40)", "SAMPLE CASE: ANALYTIC FIELDS             ",
                        "MADE BY MAKE_SAMPLE                     ");
    io::write_formatted(text_unit, "(5(1X,F13.10))", g.delsig);
    const int mnwv2 = (g.mend + 1) * (g.mend + 2);
    for (const DirEntry& e : directory(g)) {
        io::write_formatted(text_unit, "(A40,2X,A4,2X,I8,3X,I4,4X,I3)", std::string(e.name) + std::string(40, ' '),
                            "PROG", mnwv2, e.nlevs, e.fldunit);
    }
    io::close_unit(text_unit);
}

std::string grads_date(int year, int month, int day, int hour) {
    static const char* months[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::string h = std::to_string(hour);
    if (h.size() < 2) h = "0" + h;
    std::string d = std::to_string(day);
    if (d.size() < 2) d = "0" + d;
    return h + "Z" + d + months[month - 1] + std::to_string(year);
}

void write_descriptor(const std::string& dir, const Grid& g) {
    io::open_unit(text_unit, path_in(dir, std::string(fct_name) + ".bin.ctl"),
                  {io::FileStatus::Replace, io::Action::Write, io::Form::Text});
    io::write_line(text_unit, std::string("DSET ^") + fct_name + ".bin");
    io::write_line(text_unit, "OPTIONS sequential");
    io::write_line(text_unit, "UNDEF -9.99E+33");
    io::write_line(text_unit, "TITLE QEM T" + std::to_string(g.mend) + " L" + std::to_string(g.kmax) +
                                  " sample case, analytic fields");
    io::write_formatted(text_unit, "(A4,I6,A8,F12.6,F12.8)", "XDEF", g.imax, " LINEAR ", 0.0, 360.0 / g.imax);
    io::write_formatted(text_unit, "(A4,I6,A7)", "YDEF", g.jmax, " LEVELS");
    // Latitudes to ten significant digits, so GrADS sees exactly the header's values.
    io::write_formatted(text_unit, "(5F14.8)", std::span<const float>(g.rlat));
    io::write_formatted(text_unit, "(A4,I6,A7)", "ZDEF", g.kmax, " LEVELS");
    std::vector<double> levels;
    for (double s : g.bk) levels.push_back(1000.0 * s);
    io::write_formatted(text_unit, "(5F12.4)", levels);
    io::write_line(text_unit, "TDEF     1 LINEAR " + grads_date(fyr, fmo, fdy, fhr) + " 24hr");
    io::write_formatted(text_unit, "(A4,I6)", "VARS", 6);
    io::write_formatted(text_unit, "(A4,I5,A4,2X,A)", "topo", 0, " 99", "Topography [m]");
    io::write_formatted(text_unit, "(A4,I5,A4,2X,A)", "psfc", 0, " 99", "Surface pressure [ln cb]");
    io::write_formatted(text_unit, "(A4,I5,A4,2X,A)", "tvir", g.kmax, " 99", "Virtual temperature [K]");
    io::write_formatted(text_unit, "(A4,I5,A4,2X,A)", "uvel", g.kmax, " 99", "Zonal wind [m/s]");
    io::write_formatted(text_unit, "(A4,I5,A4,2X,A)", "vvel", g.kmax, " 99", "Meridional wind [m/s]");
    io::write_formatted(text_unit, "(A4,I5,A4,2X,A)", "umes", g.kmax, " 99", "Specific humidity [kg/kg]");
    io::write_line(text_unit, "ENDVARS");
    io::close_unit(text_unit);
}

// ------------------------------------------------------------------ gridded fields

// The level fields of the gridded data file, each as the 4-byte values the file holds,
// rows south to north.  Every level is a pure function of the grid, so the wind levels
// can be made again for the analysis and match the file bit for bit.
class GriddedFields {
public:
    explicit GriddedFields(const Grid& g) : g_(g), lat_(static_cast<std::size_t>(g.jmax)), ps_(npts()) {
        for (int j = 0; j < g.jmax; ++j) lat_[static_cast<std::size_t>(j)] = g.rlat[static_cast<std::size_t>(j)] * deg;
        each_point([&](std::size_t p, double lo, double la) { ps_[p] = surface_pressure(lo, la) * 100.0; });
    }

    std::size_t npts() const { return static_cast<std::size_t>(g_.imax) * static_cast<std::size_t>(g_.jmax); }

    void topography(std::vector<float>& field) const {
        each_point([&](std::size_t p, double lo, double la) { field[p] = static_cast<float>(::topography(lo, la)); });
    }
    // ln of surface pressure in cb.
    void ln_surface_pressure(std::vector<float>& field) const {
        each_point([&](std::size_t p, double lo, double la) {
            field[p] = static_cast<float>(std::log(surface_pressure(lo, la) / 10.0));
        });
    }
    void virtual_temperature(int k, std::vector<float>& field) const {
        const double s = sigma(k);
        each_point([&](std::size_t p, double lo, double la) {
            const double q = static_cast<float>(humidity(p, lo, la, k));
            const double t = air_temperature(lo, la, s);
            field[p] = static_cast<float>(t * ((q / (1.0 - q)) * 0.61 + 1.0));
        });
    }
    void zonal_wind(int k, std::vector<float>& field) const {
        const double s = sigma(k);
        each_point([&](std::size_t p, double lo, double la) {
            field[p] = static_cast<float>(30.0 * std::cos(la) * std::sin(2.0 * la) * std::sin(2.0 * la) * (1.3 - s) +
                                          4.0 * std::sin(3.0 * lo) * std::cos(la));
        });
    }
    void meridional_wind(int k, std::vector<float>& field) const {
        each_point([&](std::size_t p, double lo, double la) {
            field[p] = static_cast<float>(6.0 * std::cos(3.0 * lo + 0.2 * k) * std::cos(la) * std::sin(la));
        });
    }
    void specific_humidity(int k, std::vector<float>& field) const {
        each_point([&](std::size_t p, double lo, double la) { field[p] = static_cast<float>(humidity(p, lo, la, k)); });
    }

private:
    double sigma(int k) const { return g_.bk[static_cast<std::size_t>(k - 1)]; }

    double humidity(std::size_t p, double lo, double la, int k) const {
        const double s = sigma(k);
        const double t = air_temperature(lo, la, s);
        return ::specific_humidity(lo, la, k, s, ps_[p] * s, t);
    }

    template <class F>
    void each_point(F&& f) const {
        std::size_t p = 0;
        for (int j = 0; j < g_.jmax; ++j) {
            const double la = lat_[static_cast<std::size_t>(j)];
            for (int i = 0; i < g_.imax; ++i, ++p) f(p, g_.lon[static_cast<std::size_t>(i)], la);
        }
    }

    const Grid& g_;
    std::vector<double> lat_;  // radians, south to north
    std::vector<double> ps_;   // surface pressure, Pa
};

// ------------------------------------------------------------------ spectral analysis

// Turns gridded levels into forecast-file records: the spherical-harmonic coefficients of
// the level in wavenumber-major order, as 4-byte reals.  The analysis tables are built
// for the grid that InputParameters holds (the sample's) and live as long as this object.
class Analysis {
public:
    explicit Analysis(const Grid& g)
        : g_(g),
          grid_(static_cast<std::size_t>(g.imax) * static_cast<std::size_t>(g.jmax)),
          wind_(grid_.size()),
          coef_(static_cast<std::size_t>(InputParameters::mnwv2)),
          rot_(coef_.size()) {
        Decomposition::InitDecomposition();
    }
    ~Analysis() { Decomposition::ClsMemDecomposition(); }
    Analysis(const Analysis&) = delete;
    Analysis& operator=(const Analysis&) = delete;

    std::vector<float> scalar(std::span<const float> level) {
        north_to_south(level, grid_);
        Decomposition::DecToSpherHarm(grid_, coef_, 1);
        return record(coef_);
    }

    // Divergence and vorticity of the wind (u, v) of one level.
    void winds(std::span<const float> u, std::span<const float> v, std::vector<float>& div, std::vector<float>& vort) {
        north_to_south(u, grid_);
        north_to_south(v, wind_);
        // The wind analysis takes its level count from the package; one level per call here.
        InputParameters::kmax = 1;
        Decomposition::UVtoDivgVort(grid_, wind_, coef_, rot_);
        div = record(coef_);
        vort = record(rot_);
    }

private:
    // Subtle: the gridded data file runs south to north, the transforms north to south.
    void north_to_south(std::span<const float> level, std::vector<double>& grid) const {
        const std::size_t imax = static_cast<std::size_t>(g_.imax);
        const std::size_t jmax = static_cast<std::size_t>(g_.jmax);
        for (std::size_t j = 0; j < jmax; ++j) {
            const float* from = level.data() + (jmax - 1 - j) * imax;
            std::copy(from, from + imax, grid.begin() + static_cast<std::ptrdiff_t>(j * imax));
        }
    }

    // The analysis leaves the diagonal order; the file holds the wavenumber-major one.
    static std::vector<float> record(std::vector<double>& coef) {
        Decomposition::TransSpherHarm(1, coef, 1);
        return std::vector<float>(coef.begin(), coef.end());
    }

    const Grid& g_;
    std::vector<double> grid_, wind_;
    std::vector<double> coef_, rot_;
};

// The forecast file's level records, by field as the directory lists them.
struct Spectra {
    std::vector<float> topography;
    std::vector<float> ln_surface_pressure;
    std::vector<std::vector<float>> divergence, vorticity, specific_humidity, virtual_temperature;
};

// ------------------------------------------------------------------ record files

void write_values(std::span<const float> values) {
    const io::WriteItem item = io::write_from(values);
    io::write_record(record_unit, std::span<const io::WriteItem>(&item, 1));
}

// The gridded data file: topography, ln(ps) in cb, kmax virtual-temperature levels,
// kmax zonal-wind and kmax meridional-wind levels, kmax specific-humidity levels.  The
// scalar levels are analysed on the way; the winds are left to analyse_winds.
void write_gridded(const std::string& dir, const Grid& g, const GriddedFields& fields, Analysis& analysis,
                   Spectra& spectra) {
    io::open_unit(record_unit, path_in(dir, std::string(fct_name) + ".bin"),
                  {io::FileStatus::Replace, io::Action::Write, io::Form::Record, io::ByteOrder::Native});
    std::vector<float> field(fields.npts());

    fields.topography(field);
    write_values(field);
    spectra.topography = analysis.scalar(field);
    fields.ln_surface_pressure(field);
    write_values(field);
    spectra.ln_surface_pressure = analysis.scalar(field);
    for (int k = 1; k <= g.kmax; ++k) {
        fields.virtual_temperature(k, field);
        write_values(field);
        spectra.virtual_temperature.push_back(analysis.scalar(field));
    }
    for (int k = 1; k <= g.kmax; ++k) {
        fields.zonal_wind(k, field);
        write_values(field);
    }
    for (int k = 1; k <= g.kmax; ++k) {
        fields.meridional_wind(k, field);
        write_values(field);
    }
    for (int k = 1; k <= g.kmax; ++k) {
        fields.specific_humidity(k, field);
        write_values(field);
        spectra.specific_humidity.push_back(analysis.scalar(field));
    }
    io::close_unit(record_unit);
}

// Divergence and vorticity of the gridded winds, level by level.
void analyse_winds(const Grid& g, const GriddedFields& fields, Analysis& analysis, Spectra& spectra) {
    std::vector<float> u(fields.npts()), v(fields.npts());
    spectra.divergence.resize(static_cast<std::size_t>(g.kmax));
    spectra.vorticity.resize(static_cast<std::size_t>(g.kmax));
    for (int k = 1; k <= g.kmax; ++k) {
        fields.zonal_wind(k, u);
        fields.meridional_wind(k, v);
        analysis.winds(u, v, spectra.divergence[static_cast<std::size_t>(k - 1)],
                       spectra.vorticity[static_cast<std::size_t>(k - 1)]);
    }
}

// The forecast file: a header record of 40 bytes (day count, time of day, two dates),
// then one record per level of each directory field, in the directory's order.
void write_forecast(const std::string& dir, const Spectra& spectra) {
    io::open_unit(record_unit, path_in(dir, fct_name),
                  {io::FileStatus::Replace, io::Action::Write, io::Form::Record, io::ByteOrder::Big});
    const std::int32_t ifday = 1;
    const float tod = 0.0f;
    const std::int32_t idate[4] = {ihr, imo, idy, iyr};
    const std::int32_t idatec[4] = {fhr, fmo, fdy, fyr};
    const io::WriteItem head[] = {io::write_from(ifday), io::write_from(tod),
                                  io::write_from(std::span<const std::int32_t>(idate)),
                                  io::write_from(std::span<const std::int32_t>(idatec))};
    io::write_record(record_unit, head);

    write_values(spectra.topography);
    write_values(spectra.ln_surface_pressure);
    for (const auto& level : spectra.divergence) write_values(level);
    for (const auto& level : spectra.vorticity) write_values(level);
    for (const auto& level : spectra.specific_humidity) write_values(level);
    for (const auto& level : spectra.virtual_temperature) write_values(level);
    io::close_unit(record_unit);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        usage("expected a folder and at most a truncation and a level count");
        return 2;
    }
    int mend = 126;
    int kmax = 28;
    if (argc >= 3 && !parse_int(argv[2], 1, 2000, mend)) {
        usage(std::string("truncation must be a whole number from 1 to 2000, not ") + argv[2]);
        return 2;
    }
    if (argc >= 4 && !parse_int(argv[3], 1, 999, kmax)) {
        usage(std::string("level count must be a whole number from 1 to 999, not ") + argv[3]);
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        usage("cannot create the folder " + dir + ": " + error.message());
        return 2;
    }
    const Grid g = make_grid(mend, kmax);
    write_config(dir, g);
    write_directory(dir, g);
    write_descriptor(dir, g);
    {
        const GriddedFields fields(g);
        Analysis analysis(g);
        Spectra spectra;
        write_gridded(dir, g, fields, analysis, spectra);
        analyse_winds(g, fields, analysis, spectra);
        write_forecast(dir, spectra);
    }
    io::close_all();
    return 0;
}
