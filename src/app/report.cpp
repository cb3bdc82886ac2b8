#include "report.h"

#include <cstdint>
#include <vector>

#include "common/fixed_text.h"
#include "io/format.h"
#include "io/formatted_read.h"
#include "io/free_form.h"
#include "io/record_file.h"
#include "io/units.h"

namespace qvcheck {

namespace {

constexpr auto percent_text = common::padded<72>("", '%');
constexpr std::string_view percent_line = percent_text.view();
constexpr std::string_view level_header = "         level       Maximum values             Minimum  values ";

// A 25-character name field as the tagged lines cut it to 7: the name left-aligned.
std::string name_field(const std::string& name) { return common::fixed(name, 25); }

void write_block_head(std::string_view description) {
    const int out = io::kStdOut;
    io::write_free(out);
    io::write_free(out, percent_line);
    io::write_formatted(out, "(A20,A20,A25)", "%%%%%%%%%%%%%%     ", common::trim_right(description),
                        "          %%%%%%%%%%%%%%%");
    io::write_free(out, level_header);
}

void write_level_rows(const common::Array<double, 1>& umimax, const common::Array<double, 1>& umimin) {
    for (std::ptrdiff_t k = 1; k <= umimax.size(); ++k) {
        io::write_free(io::kStdOut, static_cast<std::int32_t>(k), umimax(k), umimin(k));
    }
}

}  // namespace

void write_descriptor_head(const FileNames& names, std::string& mensa) {
    // Subtle: the name stands left-aligned (a 20-character field of the blank-padded
    // name); a longer name is written whole rather than cut.
    if (names.binnamehum.size() <= 20) {
        io::write_formatted(ctlhum_unit, "(A6,A20)", "DSET ^", common::fixed(names.binnamehum, 20));
    } else {
        io::write_formatted(ctlhum_unit, "(A6,A)", "DSET ^", names.binnamehum);
    }

    // The input's own data-set line is read and dropped; the lines after it are copied
    // up to and including the first whose columns 1-4 are "TDEF".
    mensa = std::string(82, ' ');
    io::read_formatted(ctl_unit, "(A82)", nullptr, &mensa);
    while (mensa.compare(0, 4, "TDEF") != 0) {
        io::read_formatted(ctl_unit, "(A82)", nullptr, &mensa);
        io::write_formatted(ctlhum_unit, "(A82)", mensa);
    }
    io::write_formatted(ctlhum_unit, "(A4,1X,I2)", "VARS", 8);
}

void write_variable_line(int n, const Configuration& config, int kmax) {
    struct Line {
        std::string_view name;
        bool levels;
        std::string_view description;
        std::string_view format;
    };
    static const std::array<Line, 8> lines = {{
        {"", false, "Presure at surface [hPa]", "(A4,I3,I3,2X,A26)"},
        {"", true, "Virtual temperature [K]", "(A4,I3,I3,2X,A26)"},
        {"", true, "Specific Humidity [kg/kg]", "(A4,I3,I3,2X,A26)"},
        {"Rehu", true, "Relative humidity [%]", "(A4,I3,I3,2X,A26)"},
        {"Urnc", false, "Total Count of Relative humidity negative [n]", "(A4,I3,I3,2X,A46)"},
        {"Ursc", false, "Total Count of Relative humidity saturate [n]", "(A4,I3,I3,2X,A46)"},
        {"Urnv", false, "Sum of Relative humidity negative [%]", "(A4,I3,I3,2X,A37)"},
        {"Ursv", false, "Sum of Relative humidity saturate[%]", "(A4,I3,I3,2X,A36)"},
    }};
    // The first three take their names from configuration entries 2, 3 and 6.
    static constexpr std::array<std::size_t, 3> entry = {1, 2, 5};
    const Line& line = lines[static_cast<std::size_t>(n - 1)];
    const std::string name = n <= 3 ? config.vlable[entry[static_cast<std::size_t>(n - 1)]] : std::string(line.name);
    io::write_formatted(ctlhum_unit, line.format, name, line.levels ? kmax : 1, 99, line.description);
}

void write_descriptor_end() { io::write_formatted(ctlhum_unit, "(A7)", "ENDVARS"); }

void write_field_record(std::span<const float> field) {
    const io::WriteItem item = io::write_from(field);
    io::write_record(binhum_unit, std::span<const io::WriteItem>(&item, 1));
}

void write_pressure_block(std::string_view description, float lnpamax, float lnpamin, float hpamax,
                          float hpamin) {
    const int out = io::kStdOut;
    write_block_head(description);
    io::write_free(out, 2, lnpamax, lnpamin);
    // Subtle: the title holds 63 bytes ("é" takes two); the 62-byte field drops its
    // last "%".
    io::write_formatted(out, "(A62)",
                        "%%%%%%%%%%%%%%    Pressao Atmosf\xC3\xA9rica          %%%%%%%%%%%%%%%");
    io::write_free(out, 2, hpamax, hpamin);
}

void write_level_block(std::string_view description, const common::Array<double, 1>& umimax,
                       const common::Array<double, 1>& umimin) {
    write_block_head(description);
    write_level_rows(umimax, umimin);
    io::write_free(io::kStdOut, percent_line);
    io::write_free(io::kStdOut);
}

void write_humidity_block(const common::Array<double, 1>& umimax, const common::Array<double, 1>& umimin,
                          std::optional<float> check_value) {
    const int out = io::kStdOut;
    io::write_free(out);
    io::write_free(out, percent_line);
    io::write_formatted(out, "(A60)", "%%%%%%%%%%%%%%     Umidade Relativa          %%%%%%%%%%%%%%%");
    // The header and the value never fit on one line together: the value always
    // stands on a line of its own under the header.
    if (check_value) {
        io::write_free(out, level_header, *check_value);
    } else {
        io::write_free(out, level_header);
    }
    write_level_rows(umimax, umimin);
    io::write_free(out, percent_line);
    io::write_free(out);
}

void write_level_tables(const FileNames& names, const std::array<int, 8>& mydate, const HumidityCounts& counts) {
    const int out = io::kStdOut;
    const std::ptrdiff_t kmax = counts.urnegv.size();
    std::vector<float> neg(static_cast<std::size_t>(kmax)), sat(static_cast<std::size_t>(kmax));
    for (std::ptrdiff_t k = 1; k <= kmax; ++k) {
        neg[static_cast<std::size_t>(k - 1)] = static_cast<float>(counts.urnegv(k));
        sat[static_cast<std::size_t>(k - 1)] = static_cast<float>(counts.ursatv(k));
    }
    const std::string binname = name_field(names.binname);
    // Subtle: only a 28-level model gets the 28-value layout; every other level count,
    // also one below 64, uses the 64-value layout, and beyond 64 values the format
    // reverts to its last group, putting 64 more values on each further line.
    const bool l28 = kmax == 28;
    const std::string_view format = l28 ? "(A8,A7,I5,3(I3),28(F10.2))" : "(A8,A7,I5,3(I3),64(F10.2))";
    io::write_formatted(out, format, "#URnegH_", binname, mydate[0], mydate[1], mydate[2], mydate[3], neg);
    io::write_formatted(out, format, "#URsatH_", binname, mydate[0], mydate[1], mydate[2], mydate[3], sat);
    io::write_free(out, l28 ? "Plotando 28 niveis do modelo. Rever codigo se resolucao vertical errada!"
                            : "Plotando 64 niveis do modelo. Rever codigo se resolucao vertical errada!");
}

void write_band_table(const FileNames& names, const std::array<int, 8>& mydate, const BandSums& bands) {
    const int out = io::kStdOut;
    io::write_formatted(out, "( A)",
                        "Variable  File_Name   YYYY MM DD HH  Antartico  HemiSul  Tropical  HemiNorte   Artico");
    const std::string binname = name_field(names.binname);
    const std::string_view format = "(A14,A7,I5,3(I3),5(F10.2))";
    const std::array<std::pair<std::string_view, const std::array<float, 5>*>, 4> rows = {{
        {"#URnegCONdomi_", &bands.urnegcontdomi},
        {"#URsatCONdomi_", &bands.ursatcontdomi},
        {"#URnegVALdomi_", &bands.urnegvaldomi},
        {"#URsatVALdomi_", &bands.ursatvaldomi},
    }};
    for (const auto& [tag, values] : rows) {
        io::write_formatted(out, format, tag, binname, mydate[0], mydate[1], mydate[2], mydate[3],
                            std::span<const float>(*values));
    }
}

}  // namespace qvcheck
