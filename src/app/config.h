// Reading "wavemap.config" and naming the program's files.
//
// The configuration is read by column positions: comment lines (first character "#",
// "$" or a blank; an empty line counts as blank) are skipped only before the first data
// line; then the forecast file name (columns 14-28), the directory file name (columns
// 14-28), an unused line, the number of variable lines (columns 7-10) and the variable
// lines (short name in columns 1-4, description in columns 7-32).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qvcheck {

// Fixed unit numbers of the program's own files.
inline constexpr int config_unit = 9;
inline constexpr int bin_unit = 13;
inline constexpr int ctl_unit = 15;
inline constexpr int binhum_unit = 16;
inline constexpr int ctlhum_unit = 17;

inline constexpr const char* config_file_name = "wavemap.config";
inline constexpr int max_vars = 30;

// The line buffer shared by the configuration reader and the descriptor copy: 82
// characters, starting as "#" and blanks so that the comment skip reads at least once.
inline std::string initial_mensa() { return "#" + std::string(81, ' '); }

struct Configuration {
    std::string spcfilename = std::string(20, ' ');  // columns 14-28 and 5 blanks
    std::string dirfilename = std::string(20, ' ');
    int nvars = 0;
    // Entries not supplied by the file keep their zero bytes; the run uses 2, 3 and 6.
    std::array<std::string, max_vars> vlable;  // 4-character GrADS name + 36 blanks
    std::array<std::string, max_vars> vname;   // 26-character description + 14 blanks
    Configuration() {
        vlable.fill(std::string(40, '\0'));
        vname.fill(std::string(40, '\0'));
    }
};

// Reads the configuration from `unit` (open on the configuration file) through the line
// buffer `mensa`.  A read failure ends the process (file error, status 127).  Returns
// false, after one message on standard error, when the number of variable lines is
// above 30 or too small to supply entries 2, 3 and 6; nothing past the fourth data line
// is then read.
bool read_configuration(int unit, std::string& mensa, Configuration& config);

// The four GrADS file names derived from the forecast file name.  Names are kept whole
// (the base name has at most 15 characters), never cut to a field width.
struct FileNames {
    std::string base;        // spcfilename up to its first blank (may be empty)
    std::string binname;     // base + ".bin"         gridded input (unit 13)
    std::string ctlname;     // base + ".bin.ctl"     its descriptor (unit 15)
    std::string binnamehum;  // base + ".RH.bin"      output data (unit 16)
    std::string ctlnamehum;  // base + ".RH.bin.ctl"  output descriptor (unit 17)
};

FileNames derive_file_names(std::string_view spcfilename);

}  // namespace qvcheck
