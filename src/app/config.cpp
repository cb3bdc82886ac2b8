/*
 * Reads the configuration through fixed column formats and names the GrADS files.
 * read_configuration moves through the file in a set order: it skips comment lines, backspaces
 * over the first data line, reads four header lines into mensa and the configuration, checks the
 * variable count, and only then reads the variable lines. refuse reports a bad count on standard
 * error before the reader returns false. derive_file_names builds every output name from the
 * forecast name up to its first blank.
 */
#include "config.h"

#include <cstdint>

#include "io/formatted_read.h"
#include "io/units.h"

namespace qvcheck {

namespace {

bool is_comment_start(char c) { return c == '#' || c == '$' || c == ' '; }

// Writes one line on standard error; the caller then returns false.
void refuse(std::string_view why, int nvars) {
    std::string message = "qvcheck: ";
    message += config_file_name;
    message += ": ";
    message += why;
    message += " (nvars = ";
    message += std::to_string(nvars);
    message += "); the variable lines 2, 3 and 6 must exist and at most 30 are allowed";
    io::write_line(io::kStdErr, message);
}

}  // namespace

bool read_configuration(int unit, std::string& mensa, Configuration& config) {
    // Subtle: the skip tests the line buffer before reading, and the buffer starts with
    // "#", so at least one line is always read; the first data line is then read again.
    mensa.resize(82, ' ');
    while (!mensa.empty() && is_comment_start(mensa[0])) {
        io::read_formatted(unit, "(A40)", nullptr, &mensa);
    }
    // The line that ended the skip is a data line, so backing up one record lets it be read again
    // as the forecast-name line.
    io::backspace_unit(unit);

    std::string unused;
    mensa = std::string(82, ' ');
    io::read_formatted(unit, "(A13,A15)", nullptr, &mensa, &config.spcfilename);
    io::read_formatted(unit, "(A13,A15)", nullptr, &mensa, &config.dirfilename);
    unused = std::string(31, ' ');
    // The third line goes into a throwaway buffer.
    io::read_formatted(unit, "(A13,A31)", nullptr, &mensa, &unused);
    std::int32_t nvars = 0;
    io::read_formatted(unit, "(A6,I4)", nullptr, &mensa, &nvars);
    config.nvars = nvars;

    // Both limits are checked before any variable line is read, so no index beyond the 30 table
    // entries is ever written.
    if (nvars > max_vars) {
        refuse("more variable lines than the tables hold", nvars);
        return false;
    }
    // Fewer than 6 lines could not supply entry 6, the highest of the entries 2, 3 and 6 that the
    // run uses.
    if (nvars < 6) {
        refuse("too few variable lines", nvars);
        return false;
    }
    for (int n = 0; n < nvars; ++n) {
        // The first 4 columns go to the short name, 2 columns are skipped, and the next 26 go to
        // the description.
        io::read_formatted(unit, "(A4,2x,A26)", nullptr, &config.vlable[static_cast<std::size_t>(n)],
                           &config.vname[static_cast<std::size_t>(n)]);
    }
    return true;
}

FileNames derive_file_names(std::string_view spcfilename) {
    FileNames names;
    // Without a blank, find returns npos and substr keeps the whole name. For example, "abc  "
    // gives base "abc" and binname "abc.bin".
    const std::size_t blank = spcfilename.find(' ');
    names.base = std::string(spcfilename.substr(0, blank));
    names.binname = names.base + ".bin";
    names.ctlname = names.base + ".bin.ctl";
    names.binnamehum = names.base + ".RH.bin";
    names.ctlnamehum = names.base + ".RH.bin.ctl";
    return names;
}

}  // namespace qvcheck
