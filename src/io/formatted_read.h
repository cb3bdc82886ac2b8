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

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace io {

// A text target's length is its size() at the call: callers keep fixed-width texts.
// A 4-byte integer under an A descriptor receives the field's characters as its four
// bytes, first character first in memory (a text of length 4).
using ReadTarget = std::variant<std::string*, std::int32_t*>;

// Supplies the lines of a read one at a time: returns 0 with the next line, or the
// status that ends the read (kEndOfFile, a positive status).
using LineSource = std::function<int(std::string& line)>;

// Parses one line under `format`.  Returns 0 or kBadValue; targets before the faulty
// field keep what was stored into them.  A format that would need a further line (a /,
// or more targets than fields) finds the end of the file there; a format that cannot be
// parsed, an F descriptor or an I descriptor for a text target gives kBadFormat
// (format.h).
int parse_formatted_line(std::string_view line, std::string_view format, std::span<const ReadTarget> targets);

// Reads the next line of `unit` and parses it (status handling as in units.h).
int read_formatted_targets(int unit, std::string_view format, std::span<const ReadTarget> targets,
                           int* iostat = nullptr);

template <class... Targets>
int read_formatted(int unit, std::string_view format, int* iostat, Targets*... targets) {
    // std::array rather than a built-in array: a read without targets just passes a line.
    const std::array<ReadTarget, sizeof...(Targets)> list{ReadTarget(targets)...};
    return read_formatted_targets(unit, format, list, iostat);
}

// The list-style read of numbers from the lines that `next_line` supplies (see read_list).
int parse_list(const LineSource& next_line, std::span<double> values);

// List-style read of numbers: starts at the next line, takes values separated by blanks,
// tabs, commas or line ends (continuing on the following lines as needed), and skips the
// rest of the line on which the last value stood.  Plain decimal numbers with an
// optional E or D exponent; anything else is kBadValue, and so is an empty value (a
// comma before the first value or two commas with only blanks between them) and a
// number too large for an 8-byte real.  Status handling as in units.h.
int read_list(int unit, std::span<double> values, int* iostat = nullptr);

}  // namespace io
