// Support for the end-to-end tests: a fresh folder per test, running a binary in it,
// writing the input files of a case byte by byte, reading record files back, and an
// independent reference of the report's value editors and of the evaluation itself.
//
// The reference is written from the documented formulas and layouts, not from the
// program's code: it evaluates point by point in the plain order (no per-column
// precomputation, counts summed the obvious way) so that the program's shortcuts are
// checked against it bit for bit.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "gauss_legendre_reference.h"
#include "temp_dir.h"

namespace e2e {

namespace fs = std::filesystem;

// ------------------------------------------------------------------ folders, runs

using test_common::TempDir;

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What a run changes in its child process before the program starts.
struct ChildSetup {
    std::vector<std::string> environment;  // "NAME=value" entries, added or replacing the test's own
    rlim_t address_space = RLIM_INFINITY;   // limit on the child's virtual memory, in bytes
};

// The test's environment with `changes` ("NAME=value") applied.
inline std::vector<std::string> changed_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& c : changes) replaced = replaced || c.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    return env;
}

// Runs `binary` with `args` in `dir`; standard output and error are collected apart.
inline RunResult run_in(const fs::path& dir, const std::string& binary, const std::vector<std::string>& args = {},
                        const ChildSetup& setup = {}) {
    const TempDir capture{"qvcheck_capture"};
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = changed_environment(setup.environment);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    RunResult result;
    if (capture.path().empty()) return result;
    const fs::path out_path = capture / "out", err_path = capture / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(200);
        if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) ::_exit(201);
        if (setup.address_space != RLIM_INFINITY) {
            const rlimit limit{setup.address_space, setup.address_space};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(203);
        }
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(202);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// The program under test, as the build passes it in.
inline const std::string qvcheck = QVCHECK_BINARY;

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// ------------------------------------------------------------------ record files

// Appends one host-order record holding `bytes` bytes at `data`.
inline void append_record(std::string& file, const void* data, std::size_t bytes) {
    const std::int32_t len = static_cast<std::int32_t>(bytes);
    file.append(reinterpret_cast<const char*>(&len), 4);
    file.append(static_cast<const char*>(data), bytes);
    file.append(reinterpret_cast<const char*>(&len), 4);
}
inline void append_record(std::string& file, const std::vector<float>& values) {
    append_record(file, values.data(), values.size() * sizeof(float));
}

// The records of a host-order record file, each as its 4-byte reals.
inline std::vector<std::vector<float>> read_records(const fs::path& p) {
    const std::string bytes = read_file(p);
    std::vector<std::vector<float>> records;
    std::size_t pos = 0;
    while (pos + 4 <= bytes.size()) {
        std::int32_t len = 0;
        std::memcpy(&len, bytes.data() + pos, 4);
        std::int32_t tail = -1;
        if (pos + 8 + static_cast<std::size_t>(len) > bytes.size()) break;
        std::memcpy(&tail, bytes.data() + pos + 4 + static_cast<std::size_t>(len), 4);
        if (tail != len) break;
        std::vector<float> values(static_cast<std::size_t>(len) / 4);
        std::memcpy(values.data(), bytes.data() + pos + 4, values.size() * 4);
        records.push_back(std::move(values));
        pos += 8 + static_cast<std::size_t>(len);
    }
    if (pos != bytes.size()) records.push_back({});  // marks a malformed tail
    return records;
}

// Bit-for-bit equality of two runs of 4-byte reals (NaN equal to the same NaN).
inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// ------------------------------------------------------------------ value editors

// Free-form editors, from the documented layout: integers in 12 columns, 4-byte reals
// in 15 (fixed with 7 significant digits in 11 columns and 4 blanks when 0 or, at 8
// significant digits, from 0.1 to below 10^7; otherwise d.ddddddddE+xx), 8-byte reals
// in 25 (fixed with 16 digits in 20 columns and 5 blanks, or d.(16)E+xxx).
inline std::string right(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

inline std::string free_int(std::int32_t v) { return right(std::to_string(v), 12); }

inline std::string free_real(double v, int digits, std::size_t fixed_width, std::size_t blanks,
                             int exp_digits) {
    const std::size_t width = fixed_width + blanks;
    if (std::isnan(v)) return right("NaN", width);
    if (std::isinf(v)) return right(v < 0 ? "-Inf" : "Inf", width);
    char buf[64];
    // The magnitude at `digits` significant digits decides the notation; fixed notation
    // shows one digit fewer.
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(v));
    const double rounded = std::strtod(buf, nullptr);
    const double upper = digits == 8 ? 1e7 : 1e16;
    if (v == 0.0 || (rounded >= 0.1 && rounded < upper)) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 2, std::fabs(v));
        const int e = std::atoi(std::strchr(buf, 'e') + 1);
        const int decimals = std::max(0, digits - 2 - e);
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        std::string s = buf;
        if (decimals == 0) s += ".";
        if (v == 0.0 && !std::signbit(v)) s = digits == 8 ? "0.000000" : "0.000000000000000";
        return right(s, fixed_width) + std::string(blanks, ' ');
    }
    std::snprintf(buf, sizeof buf, "%.*E", digits - 1, v);
    std::string s = buf;
    const std::size_t epos = s.find('E');
    std::string exponent = s.substr(epos + 2);
    while (static_cast<int>(exponent.size()) < exp_digits) exponent = "0" + exponent;
    s = s.substr(0, epos + 2) + exponent;
    return right(s, width);
}
inline std::string free_r4(float v) { return free_real(v, 8, 11, 4, 2); }
inline std::string free_r8(double v) { return free_real(v, 17, 20, 5, 3); }

using Item = std::variant<std::string, std::int32_t, float, double>;

// The lines of one free-form statement, each followed by a line end.
inline std::string free_line(std::initializer_list<Item> items) {
    std::vector<std::string> lines{" "};
    bool has_value = false;
    bool last_text = false;
    for (const Item& item : items) {
        std::string piece;
        const bool text = std::holds_alternative<std::string>(item);
        if (text) piece = std::get<std::string>(item);
        else if (std::holds_alternative<std::int32_t>(item)) piece = free_int(std::get<std::int32_t>(item));
        else if (std::holds_alternative<float>(item)) piece = free_r4(std::get<float>(item));
        else piece = free_r8(std::get<double>(item));
        // Every piece, a separating blank as much as a value, starts a new line when it
        // would carry a line that already holds something past 79 characters.
        auto add = [&lines](const std::string& part) {
            if (lines.back().size() > 1 && lines.back().size() + part.size() > 79) lines.push_back(" ");
            lines.back() += part;
        };
        if (has_value && !(text && last_text)) add(" ");
        add(piece);
        has_value = true;
        last_text = text;
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// An F10.2 field.
inline std::string f10_2(float v) {
    if (std::isnan(v)) return right("NaN", 10);
    if (std::isinf(v)) return right(v < 0 ? "-Inf" : "Inf", 10);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    const std::string s = buf;
    return s.size() > 10 ? std::string(10, '*') : right(s, 10);
}

// The first `n` bytes of a text, blank-padded when shorter.
inline std::string field(const std::string& s, std::size_t n) {
    std::string r = s.substr(0, n);
    r.resize(n, ' ');
    return r;
}

// ------------------------------------------------------------------ Gaussian latitudes

// Gaussian latitudes in degrees south to north as 4-byte reals, from the exact nodes.
inline std::vector<float> gaussian_latitudes(int jmax) {
    std::vector<float> rlat(static_cast<std::size_t>(jmax));
    const std::vector<long double> nodes = gauss_legendre_reference::GaussLegendre(jmax).node;
    for (int i = 1; i <= jmax / 2; ++i) {
        // northern, i-th from the pole
        const long double lat = gauss_legendre_reference::LatitudeDegrees(nodes[static_cast<std::size_t>(i - 1)]);
        rlat[static_cast<std::size_t>(jmax - i)] = static_cast<float>(lat);
        rlat[static_cast<std::size_t>(i - 1)] = static_cast<float>(-lat);
    }
    return rlat;
}

// ------------------------------------------------------------------ a case

// Everything a run needs, as arrays the test controls; `write` puts the files into a
// folder.  Rows run south to north, column index fastest.
struct Case {
    std::string fct = "case20130105";   // forecast file name (columns 14-28)
    std::string dir = "dirc20130105";   // directory file name
    int mend = 33;                      // 100 x 50 grid
    int imax = 100;
    int jmax = 50;
    int kmax = 28;
    std::array<int, 8> date = {2013, 1, 5, 0, 2013, 1, 6, 12};  // initial y m d h, forecast y m d h
    std::vector<std::string> thickness_lines;   // layer thicknesses as written
    std::vector<double> bk;                     // the interface sigmas they give
    std::vector<float> lnpa;
    std::vector<std::vector<float>> tempvir;    // kmax levels
    std::vector<std::vector<float>> umiesp;     // kmax levels
    std::vector<std::string> vlable = {"topo", "psfc", "tvir", "uvel", "vvel", "umes"};
    std::vector<std::string> vname = {"Topography", "Surface pressure", "Virtual temperature",
                                      "Zonal wind", "Meridional wind", "Specific humidity"};
    std::string config_text;      // when not empty, written instead of the generated one
    std::string descriptor_text;  // likewise for the input descriptor

    std::size_t npts() const { return static_cast<std::size_t>(imax) * static_cast<std::size_t>(jmax); }
    std::string base() const { return fct.substr(0, fct.find(' ')); }

    // Layers: kmax-1 of 1/32 (1/128 beyond 31 levels, the next power of two beyond 127)
    // and the rest on top, so every sigma is exact in binary and in decimal (1/2^p has p
    // decimals).
    void make_levels() {
        int exponent = kmax <= 31 ? 5 : 7;
        while ((1 << exponent) < kmax) ++exponent;
        const int denominator = 1 << exponent;
        std::vector<std::string> values;
        bk.clear();
        for (int k = 1; k <= kmax; ++k) {
            bk.push_back(1.0 - static_cast<double>(k - 1) / denominator);
            const int numerator = k < kmax ? 1 : denominator - (kmax - 1);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.*f", std::max(10, exponent), static_cast<double>(numerator) / denominator);
            values.push_back(buf);
        }
        thickness_lines.clear();
        for (std::size_t n = 0; n < values.size(); n += 5) {
            std::string line;
            for (std::size_t m = n; m < values.size() && m < n + 5; ++m) line += " " + values[m];
            thickness_lines.push_back(line);
        }
    }

    // Plausible smooth fields with a few chosen oddities: negative humidity aloft,
    // supersaturated points near the ground, one point of zero humidity.
    void make_fields() {
        make_levels();
        lnpa.assign(npts(), 0.0f);
        tempvir.assign(static_cast<std::size_t>(kmax), std::vector<float>(npts()));
        umiesp.assign(static_cast<std::size_t>(kmax), std::vector<float>(npts()));
        for (int j = 1; j <= jmax; ++j) {
            for (int i = 1; i <= imax; ++i) {
                const std::size_t p = static_cast<std::size_t>((j - 1) * imax + (i - 1));
                lnpa[p] = static_cast<float>(std::log(95.0 + 0.09 * i - 0.07 * j));
                for (int k = 1; k <= kmax; ++k) {
                    const double s = bk[static_cast<std::size_t>(k - 1)];
                    const std::size_t kk = static_cast<std::size_t>(k - 1);
                    tempvir[kk][p] = static_cast<float>(296.0 * std::pow(s, 0.19) + 0.03 * i - 0.05 * j);
                    // A relative humidity of 45 % to 75 % of saturation at the level's
                    // pressure (taken at the virtual temperature, so a little higher in
                    // truth), well clear of both limits.
                    const double tc = tempvir[kk][p] - 273.16;
                    const double es = std::exp((tc * 17.67) / (tc + 243.5)) * 611.2;
                    const double pres = std::exp(static_cast<double>(lnpa[p])) * 1000.0 * s;
                    const double qs = 0.622 * es / (pres - es);
                    double q = (0.45 + 0.3 * s * (0.5 + 0.5 * std::sin(0.3 * i) * std::cos(0.2 * j))) * qs;
                    if (k > kmax - 3 && i % 17 == 0 && j % 7 == 0) q = -2.0e-5 * (1 + i % 3);
                    if (k <= 2 && i % 13 == 0 && j % 11 == 0) q = 0.03 + 0.001 * k;
                    if (k == 1 && i == 1 && j == 1) q = 0.0;
                    umiesp[kk][p] = static_cast<float>(q);
                }
            }
        }
    }

    std::string default_config() const {
        std::string c = "# test case\n\n$ comment\n";
        c += "FCT        : " + fct + "\n";
        c += "DIR        : " + dir + "\n";
        c += "unused line\n";
        char buf[16];
        std::snprintf(buf, sizeof buf, "NVARS:%4d\n", static_cast<int>(vlable.size()));
        c += buf;
        for (std::size_t n = 0; n < vlable.size(); ++n) c += field(vlable[n], 4) + "  " + vname[n] + "\n";
        return c;
    }

    std::string default_descriptor(const std::vector<float>& rlat) const {
        std::string d = "DSET ^" + base() + ".bin\n";
        d += "OPTIONS sequential\n";
        d += "TITLE test case for the moisture check\n";
        d += "UNDEF -9.99E+33\n";
        d += "XDEF " + std::to_string(imax) + " LINEAR 0 " + std::to_string(360.0 / imax) + "\n";
        d += "YDEF " + std::to_string(jmax) + " LEVELS\n";
        for (std::size_t j = 0; j < rlat.size(); j += 5) {
            for (std::size_t m = j; m < rlat.size() && m < j + 5; ++m) {
                char buf[32];
                std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(rlat[m]));
                d += buf;
            }
            d += "\n";
        }
        d += "ZDEF " + std::to_string(kmax) + " LINEAR 1 1\n";
        d += "TDEF 1 LINEAR 12Z06JAN2013 12hr\n";
        d += "VARS 6\ntopo 0 99 t\npsfc 0 99 p\ntvir " + std::to_string(kmax) + " 99 t\n";
        d += "uvel " + std::to_string(kmax) + " 99 u\nvvel " + std::to_string(kmax) + " 99 v\n";
        d += "umes " + std::to_string(kmax) + " 99 q\nENDVARS\n";
        return d;
    }

    std::string directory_text() const {
        char line2[128];
        std::snprintf(line2, sizeof line2, "TEST ANAL T%04d %5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d 0600", mend, mend + 1,
                      kmax, kmax, date[7], date[6], date[5], date[4], date[3], date[1], date[2], date[0]);
        std::string d = "QEM TEST CASE       \n";
        d += std::string(line2) + "\n";
        d += "TEST CASE FOR THE MOISTURE CHECK          FIELDS AS WRITTEN BY THE TEST\n";
        for (const std::string& l : thickness_lines) d += l + "\n";
        char entry[128];
        const int mnwv2 = (mend + 1) * (mend + 2);
        std::snprintf(entry, sizeof entry, "%-40s  %-4s  %8d   %4d    %3d\n", "LN SURFACE PRESSURE", "PROG", mnwv2, 1, 142);
        d += entry;
        std::snprintf(entry, sizeof entry, "%-40s  %-4s  %8d   %4d    %3d\n", "VIRTUAL TEMPERATURE", "PROG", mnwv2, kmax,
                      40);
        d += entry;
        return d;
    }

    // The directory text with the five columns of mmax (17-21 of line 2) replaced by
    // `mmax`, the rest as the case gives it.
    std::string directory_text_with_mmax(const std::string& mmax) const {
        std::string d = directory_text();
        d.replace(d.find('\n') + 1 + 16, 5, mmax);
        return d;
    }

    // The gridded data file; `extra_tv` values are appended to the first
    // virtual-temperature record, `skipped_fill` fills the records that must be skipped.
    std::string gridded_bytes(std::size_t extra_tv = 0) const {
        std::string f;
        append_record(f, std::vector<float>(7, 1.0e30f));  // a record of any size, skipped
        append_record(f, lnpa);
        for (int k = 1; k <= kmax; ++k) {
            std::vector<float> level = tempvir[static_cast<std::size_t>(k - 1)];
            if (k == 1) level.insert(level.end(), extra_tv, -999.0f);
            append_record(f, level);
        }
        for (int r = 0; r < 2 * kmax; ++r) append_record(f, std::vector<float>(npts(), 1.0e30f));
        for (int k = 1; k <= kmax; ++k) append_record(f, umiesp[static_cast<std::size_t>(k - 1)]);
        append_record(f, std::vector<float>(npts(), 7.0f));  // later records are not read
        return f;
    }

    std::string forecast_bytes() const {
        // A big-endian header record of 40 bytes; the program only opens this file.
        std::string f;
        const unsigned char len[4] = {0, 0, 0, 40};
        f.append(reinterpret_cast<const char*>(len), 4);
        f.append(40, '\0');
        f.append(reinterpret_cast<const char*>(len), 4);
        return f;
    }

    void write(const fs::path& folder, std::size_t extra_tv = 0) const {
        write_file(folder / "wavemap.config", config_text.empty() ? default_config() : config_text);
        write_file(folder / dir, directory_text());
        write_file(folder / fct, forecast_bytes());
        write_file(folder / (base() + ".bin"), gridded_bytes(extra_tv));
        write_file(folder / (base() + ".bin.ctl"),
                   descriptor_text.empty() ? default_descriptor(gaussian_latitudes(jmax)) : descriptor_text);
    }
};

// A case on the grid of truncation `mend` (imax x jmax points) with `kmax` levels,
// nothing made yet.
inline Case case_on_grid(int mend, int imax, int jmax, int kmax) {
    Case c;
    c.mend = mend;
    c.imax = imax;
    c.jmax = jmax;
    c.kmax = kmax;
    return c;
}

// The default case with `kmax` levels, its fields made.
inline Case case_with_levels(int kmax) {
    Case c;
    c.kmax = kmax;
    c.make_fields();
    return c;
}

// ------------------------------------------------------------------ reference evaluation

struct Reference {
    std::vector<float> psfc;                    // hPa
    std::vector<std::vector<float>> umirela;
    std::vector<float> urnegcont, ursatcont, urnegval, ursatval;
    std::vector<std::int32_t> urnegv, ursatv;
    float lnmax = -FLT_MAX, lnmin = FLT_MAX;
    std::vector<double> tvmax, tvmin, qmax, qmin, rhmax, rhmin;
    std::array<float, 4> totals{};
    std::array<int, 6> ar1{};
    std::array<std::array<float, 5>, 4> bands{};  // negative count, saturated count, negative sum, excess sum
};

inline void extremes(const std::vector<float>& v, double& mx, double& mn) {
    float a = -FLT_MAX, b = FLT_MAX;
    for (float x : v) {
        if (x > a) a = x;
        if (x < b) b = x;
    }
    mx = a;
    mn = b;
}

inline Reference evaluate(const Case& c, const std::vector<float>& rlat) {
    Reference r;
    const std::size_t n = c.npts();
    const double t0 = 273.1600036621094;
    const double eps = 287.04 / 461.5;
    for (float v : c.lnpa) {
        if (v > r.lnmax) r.lnmax = v;
        if (v < r.lnmin) r.lnmin = v;
    }
    r.psfc.resize(n);
    for (std::size_t p = 0; p < n; ++p) r.psfc[p] = std::exp(c.lnpa[p]) * 10.0f;
    const std::size_t kmax = static_cast<std::size_t>(c.kmax);
    r.tvmax.resize(kmax); r.tvmin.resize(kmax); r.qmax.resize(kmax); r.qmin.resize(kmax);
    r.rhmax.resize(kmax); r.rhmin.resize(kmax);
    r.umirela.assign(kmax, std::vector<float>(n));
    for (std::size_t k = 0; k < kmax; ++k) {
        extremes(c.tempvir[k], r.tvmax[k], r.tvmin[k]);
        extremes(c.umiesp[k], r.qmax[k], r.qmin[k]);
        for (std::size_t p = 0; p < n; ++p) {
            const double q = c.umiesp[k][p];
            const double tv = c.tempvir[k][p];
            const double rm = q / (1.0 - q);
            const double tempa = tv / ((q / (1.0 - q)) * 0.61 + 1.0);
            const double tc = tempa - t0;
            const double esat = std::exp((tc * 17.67) / (tc + 243.5)) * 611.2;
            const double pa = std::exp(static_cast<double>(c.lnpa[p])) * 10.0 * c.bk[k];
            const double ws = (eps * esat) / (pa * 100.0 - esat);
            r.umirela[k][p] = static_cast<float>((rm / ws) * 100.0);
        }
        extremes(r.umirela[k], r.rhmax[k], r.rhmin[k]);
    }
    r.urnegcont.assign(n, 0.0f); r.ursatcont.assign(n, 0.0f); r.urnegval.assign(n, 0.0f); r.ursatval.assign(n, 0.0f);
    r.urnegv.assign(kmax, 0); r.ursatv.assign(kmax, 0);
    std::int64_t totneg = 0, totsat = 0;
    for (std::size_t p = 0; p < n; ++p) {
        int nneg = 0, nsat = 0;
        for (std::size_t k = 0; k < kmax; ++k) {
            const float v = r.umirela[k][p];
            if (v < 0.0f) { ++nneg; r.urnegval[p] += v; ++r.urnegv[k]; }
            if (v > 100.0f) { ++nsat; r.ursatval[p] += v - 100.0f; ++r.ursatv[k]; }
        }
        r.urnegcont[p] = static_cast<float>(nneg);
        r.ursatcont[p] = static_cast<float>(nsat);
        totneg += nneg;
        totsat += nsat;
        r.totals[2] += r.urnegval[p];
        r.totals[3] += r.ursatval[p];
    }
    r.totals[0] = static_cast<float>(totneg);
    r.totals[1] = static_cast<float>(totsat);

    const int bounds[6] = {-90, -60, -20, 20, 60, 90};
    r.ar1[0] = 0;
    for (int d = 1; d <= 4; ++d) {
        int row = 0;
        for (int j = 1; j <= c.jmax; ++j) {
            if (rlat[static_cast<std::size_t>(j - 1)] > static_cast<float>(bounds[d]) &&
                (row == 0 || rlat[static_cast<std::size_t>(j - 1)] < rlat[static_cast<std::size_t>(row - 1)])) {
                row = j;
            }
        }
        r.ar1[static_cast<std::size_t>(d)] = row;
    }
    r.ar1[5] = c.jmax;
    for (int b = 0; b < 5; ++b) {
        std::int64_t nneg = 0, nsat = 0;
        float vneg = 0.0f, vsat = 0.0f;
        for (int j = r.ar1[static_cast<std::size_t>(b)] + 1; j <= r.ar1[static_cast<std::size_t>(b + 1)]; ++j) {
            for (int i = 1; i <= c.imax; ++i) {
                const std::size_t p = static_cast<std::size_t>((j - 1) * c.imax + (i - 1));
                nneg += static_cast<std::int64_t>(r.urnegcont[p]);
                nsat += static_cast<std::int64_t>(r.ursatcont[p]);
                vneg += r.urnegval[p];
                vsat += r.ursatval[p];
            }
        }
        r.bands[0][static_cast<std::size_t>(b)] = static_cast<float>(nneg);
        r.bands[1][static_cast<std::size_t>(b)] = static_cast<float>(nsat);
        r.bands[2][static_cast<std::size_t>(b)] = vneg;
        r.bands[3][static_cast<std::size_t>(b)] = vsat;
    }
    return r;
}

// ------------------------------------------------------------------ expected report

inline std::string title(const std::string& description) {
    return std::string(1, ' ') + std::string(14, '%') + std::string(5, ' ') + right(description.substr(0, 20), 20) +
           std::string(10, ' ') + std::string(15, '%') + "\n";
}

inline const std::string& level_header() {
    static const std::string h = "         level       Maximum values             Minimum  values ";
    return h;
}

inline std::string percent_line() { return free_line({std::string(72, '%')}); }

inline std::string level_rows(const std::vector<double>& mx, const std::vector<double>& mn) {
    std::string s;
    for (std::size_t k = 0; k < mx.size(); ++k) s += free_line({static_cast<std::int32_t>(k + 1), mx[k], mn[k]});
    return s;
}

// The four check-point lines.
inline std::string check_point_lines(double pa, double tvirt, double uesp) {
    const double t0 = 273.1600036621094;
    const double eps = 287.04 / 461.5;
    const double rm = uesp / (1.0 - uesp);
    const double tempa = tvirt / ((uesp / (1.0 - uesp)) * 0.61 + 1.0);
    const double tc = tempa - t0;
    const double esat = std::exp((tc * 17.67) / (tc + 243.5)) * 611.2;
    const double pres = pa * 100.0;
    const double ur = (rm / ((eps * esat) / (pres - esat))) * 100.0;
    // tv2 with the temperature in deg C, the relative humidity and the pressure.
    const double es2 = std::exp((tc * 17.67) / (tc + 243.5)) * 611.2;
    const double ee2 = (ur / 100.0) * es2;
    const double w2 = (ee2 / (pres - ee2)) * eps;
    const double tvconf = ((w2 / eps + 1.0) * tc) / (w2 + 1.0);
    const double q3 = w2 / (w2 + 1.0);
    std::string s;
    s += free_line({std::string("lnPA TV Uesp Rm tempA Esat (100,50,super): "), pa, tvirt, uesp, rm, tc, esat * 0.01});
    s += free_line({std::string("Rm,Esat,PA,ur (100,50,super): "), rm, esat, pres, ur});
    s += free_line({std::string("tempA,ur,PA/100,TVconf TVlido(100,50,super) TVconf,UespConf,esconf ,eeconf: "), tc, ur,
                    pres, tvconf + t0, tvirt, w2, es2, ee2});
    s += free_line({std::string("PA/100,tempA,ur,UespConf UespLIda(100,50,super): "), pres, tc, ur, q3, uesp});
    return s;
}

inline std::string tagged(const std::string& tag, const std::string& binname, const std::array<int, 8>& date,
                          const std::vector<float>& values, std::size_t per_line) {
    char head[32];
    std::snprintf(head, sizeof head, "%5d%3d%3d%3d", date[0], date[1], date[2], date[3]);
    std::string s = tag + field(binname, 7) + head;
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (n > 0 && n % per_line == 0) s += "\n";
        s += f10_2(values[n]);
    }
    return s + "\n";
}

struct ReportOptions {
    std::string before_sigma;  // messages of the model file opening before its sigma block
    bool problem = false;      // whether the "Problem to read QEM files!" line follows
};

// The five lines a run begins with.
inline std::string banner() {
    return free_line({}) + free_line({std::string(37, '-')}) +
           free_line({std::string(" Evaluation VUZ: rotine qvcheck:  ")}) + free_line({std::string(37, '-')}) +
           free_line({});
}

// An I field of `width` columns: right-aligned, or asterisks when the number is wider.
inline std::string i_field(long long v, std::size_t width) {
    const std::string s = std::to_string(v);
    return s.size() > width ? std::string(width, '*') : right(s, width);
}

// The report of a run on case `c` from its start through the surface-pressure block,
// whose extremes of ln(ps) are `lnmax` and `lnmin`.
inline std::string expected_report_through_pressure(const Case& c, float lnmax, float lnmin,
                                                    const ReportOptions& options = {}) {
    const std::string base = c.base();
    const std::string binname = base + ".bin";
    auto padded = [](const std::string& s) { return s.size() < 25 ? field(s, 25) : s; };
    std::string s = banner();
    s += options.before_sigma;
    char sum[32];
    std::snprintf(sum, sizeof sum, "%12.8f", 1.0);
    s += "\n kmax = " + i_field(c.kmax, 3) + " sum del = " + sum + "\n\n";
    if (options.problem) s += free_line({std::string("Problem to read QEM files!")});
    s += free_line({std::string("IMAx"), c.imax});
    s += free_line({std::string("JMax"), c.jmax});
    s += free_line({std::string("KMax"), c.kmax});
    s += free_line({std::string("Mend"), c.mend});
    s += free_line({std::string("mnWV2"), (c.mend + 1) * (c.mend + 2)});
    s += free_line({});
    s += free_line({std::string(" Input files:")});
    s += free_line({std::string("CONFIG file   : "), std::string("wavemap.config")});
    s += free_line({std::string("BIN File      : "), padded(binname)});
    s += free_line({std::string("CTL File      : "), padded(base + ".bin.ctl")});
    s += free_line({std::string("SPC File info : "), field(c.fct, 20)});
    s += free_line({});
    s += free_line({std::string(" Output files:")});
    s += free_line({std::string("BIN File output: "), padded(base + ".RH.bin")});
    s += free_line({std::string("CTL File output: "), padded(base + ".RH.bin.ctl")});
    s += free_line({});
    char date[64];
    std::snprintf(date, sizeof date, "   Analysis date(YYYYMMDDHH): %4d%2d%2d%2d\n", c.date[0], c.date[1], c.date[2],
                  c.date[3]);
    s += date;
    std::snprintf(date, sizeof date, "   Forecast date(YYYYMMDDHH): %4d%2d%2d%2d\n", c.date[4], c.date[5], c.date[6],
                  c.date[7]);
    s += date;
    s += free_line({});

    // Surface pressure.
    s += free_line({});
    s += percent_line();
    s += title(c.vname[1]);
    s += free_line({level_header()});
    s += free_line({2, lnmax, lnmin});
    s += "%%%%%%%%%%%%%%    Pressao Atmosf\xC3\xA9rica          %%%%%%%%%%%%%%\n";
    s += free_line({2, std::exp(lnmax) * 10.0f, std::exp(lnmin) * 10.0f});
    return s;
}

// The whole report of a run on case `c` whose outcome is `r`.
inline std::string expected_report(const Case& c, const Reference& r, const std::vector<float>& rlat,
                                   const ReportOptions& options = {}) {
    const std::string binname = c.base() + ".bin";
    std::string s = expected_report_through_pressure(c, r.lnmax, r.lnmin, options);
    // Virtual temperature and specific humidity.
    for (int block = 0; block < 2; ++block) {
        s += free_line({});
        s += percent_line();
        s += title(c.vname[block == 0 ? 2 : 5]);
        s += free_line({level_header()});
        s += block == 0 ? level_rows(r.tvmax, r.tvmin) : level_rows(r.qmax, r.qmin);
        s += percent_line();
        s += free_line({});
    }
    const bool inside = c.imax >= 100 && c.jmax >= 50;
    const std::size_t cp = 49 * static_cast<std::size_t>(c.imax) + 99;
    if (inside) {
        s += check_point_lines(static_cast<double>(std::exp(c.lnpa[cp]) * 10.0f), c.tempvir[0][cp], c.umiesp[0][cp]);
    } else {
        s += free_line({"Check point (100,50) lies outside the grid of " + std::to_string(c.imax) + " x " +
                        std::to_string(c.jmax) + " points: no check-point values"});
    }
    for (int k = 1; k <= c.kmax; ++k) s += free_line({k, c.bk[static_cast<std::size_t>(k - 1)]});
    s += free_line({});
    s += percent_line();
    s += "%%%%%%%%%%%%%%     Umidade Relativa          %%%%%%%%%%%%%%%\n";
    if (inside) s += free_line({level_header(), r.umirela[0][cp]});
    else s += free_line({level_header()});
    s += level_rows(r.rhmax, r.rhmin);
    s += percent_line();
    s += free_line({});
    s += free_line({r.totals[0], r.totals[1], r.totals[2], r.totals[3]});
    const int bounds[6] = {-90, -60, -20, 20, 60, 90};
    for (int d = 2; d <= 5; ++d) {
        const int row = r.ar1[static_cast<std::size_t>(d - 1)];
        if (row == 0) s += free_line({d, 0, std::string("no row north of"), bounds[d - 1]});
        else s += free_line({d, row, rlat[static_cast<std::size_t>(row - 1)], bounds[d - 1]});
    }
    s += free_line({6, c.jmax, rlat[static_cast<std::size_t>(c.jmax - 1)], 90});
    for (int b = 0; b < 5; ++b) s += free_line({r.ar1[static_cast<std::size_t>(b)], r.ar1[static_cast<std::size_t>(b + 1)]});

    std::vector<float> neg, sat;
    for (std::int32_t v : r.urnegv) neg.push_back(static_cast<float>(v));
    for (std::int32_t v : r.ursatv) sat.push_back(static_cast<float>(v));
    const std::size_t per_line = c.kmax == 28 ? 28 : 64;
    s += tagged("#URnegH_", binname, c.date, neg, per_line);
    s += tagged("#URsatH_", binname, c.date, sat, per_line);
    s += free_line({std::string(c.kmax == 28 ? "Plotando 28" : "Plotando 64") +
                    " niveis do modelo. Rever codigo se resolucao vertical errada!"});
    s += "Variable  File_Name   YYYY MM DD HH  Antartico  HemiSul  Tropical  HemiNorte   Artico\n";
    const char* tags[4] = {"#URnegCONdomi_", "#URsatCONdomi_", "#URnegVALdomi_", "#URsatVALdomi_"};
    for (std::size_t t = 0; t < 4; ++t) {
        s += tagged(tags[t], binname, c.date, std::vector<float>(r.bands[t].begin(), r.bands[t].end()), 5);
    }
    s += "Program qvcheck ends  normaly\n";
    return s;
}

}  // namespace e2e
