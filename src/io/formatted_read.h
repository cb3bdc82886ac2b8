// Formatted reads by column, and the list-style read of numbers.
//
// A formatted read takes its fields by column from one line: A (the target's width),
// Aw, Iw, nIw, nX and groups with repeat counts.  A line shorter than the fields is read
// as if blank-padded; characters after the last field are ignored.  An Aw field read
// into a text of length len takes the last len of its w characters when w >= len, and
// otherwise its w characters followed by blanks.  An I field ignores blanks (all blanks
// read 0), takes one leading sign, and anything else (a lone sign, a value outside the
// 4-byte range) is a read error with status kBadValue.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace io {

// A text target's length is its size() at the call: callers keep fixed-width texts.
using ReadTarget = std::variant<std::string*, std::int32_t*>;

// Parses one line under `format`.  Returns 0 or kBadValue; targets before the faulty
// field keep what was stored into them.
int parse_formatted_line(std::string_view line, std::string_view format, std::span<const ReadTarget> targets);

// Reads the next line of `unit` and parses it (status handling as in units.h).
int read_formatted_targets(int unit, std::string_view format, std::span<const ReadTarget> targets,
                           int* iostat = nullptr);

template <class... Targets>
int read_formatted(int unit, std::string_view format, int* iostat, Targets*... targets) {
    const ReadTarget list[] = {ReadTarget(targets)...};
    return read_formatted_targets(unit, format, list, iostat);
}

// List-style read of numbers: starts at the next line, takes values separated by blanks,
// tabs, commas or line ends (continuing on the following lines as needed), and skips the
// rest of the line on which the last value stood.  Plain decimal numbers with an
// optional E or D exponent; anything else is kBadValue.
int read_list(int unit, std::span<double> values, int* iostat = nullptr);

}  // namespace io
