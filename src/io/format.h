// Formatted lines: values written under a format literal such as
// "(A8,A7,I5,3(I3),64(F10.2))" or "(/,a,i3,a,f12.8,/)".
//
// Descriptors (case-insensitive, blanks ignored): A, Aw, Iw, Fw.d, nX, /, and groups
// with repeat counts nested in parentheses.  Each statement writes from column 1 with
// no leading blank.  Texts wider than their field are cut to its first w bytes, narrower
// ones right-aligned; numbers too wide for their field fill it with asterisks.  More
// values than fields: a new line, restarting at the last inner group (with its repeat
// count) or at the start when there is none.  Fewer: the line ends after the last value.
//
// Layers: a walker turns the literal into descriptors (no files), editors turn one value
// into characters, write_formatted puts the lines on a unit.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace io {

// A text, an integer (of either width) or a real (4-byte reals are widened, exactly).
// An integer under an A descriptor is written as its decimal digits, like a text; an
// integer under F as the equal real; a text or real under I, and a text under F, fill
// the field with asterisks.
using FormatValue = std::variant<std::string_view, std::int64_t, double>;

// Status of a format literal that cannot be parsed, or of values that the format can
// never place (a format, or the part it reverts to, without any data descriptor).
inline constexpr int kBadFormat = 5006;

// The lines (without line ends) that one formatted statement produces.  With a bad
// format: no lines, and kBadFormat in `status` when given (0 otherwise).
std::vector<std::string> format_lines(std::string_view format, std::span<const FormatValue> values,
                                      int* status = nullptr);

// Writes them on `unit`; a bad format ends the process like a failed write.
void write_formatted_values(int unit, std::string_view format, std::span<const FormatValue> values);

namespace detail {
inline void append_format_value(std::vector<FormatValue>& out, std::string_view s) { out.emplace_back(s); }
inline void append_format_value(std::vector<FormatValue>& out, const std::string& s) {
    out.emplace_back(std::string_view(s));
}
inline void append_format_value(std::vector<FormatValue>& out, const char* s) {
    out.emplace_back(std::string_view(s));
}
inline void append_format_value(std::vector<FormatValue>& out, std::int32_t v) {
    out.emplace_back(static_cast<std::int64_t>(v));
}
inline void append_format_value(std::vector<FormatValue>& out, std::int64_t v) { out.emplace_back(v); }
inline void append_format_value(std::vector<FormatValue>& out, float v) {
    out.emplace_back(static_cast<double>(v));
}
inline void append_format_value(std::vector<FormatValue>& out, double v) { out.emplace_back(v); }
// Arrays: every element in order.
template <class T>
void append_format_value(std::vector<FormatValue>& out, std::span<const T> values) {
    for (const T& v : values) append_format_value(out, v);
}
template <class T>
void append_format_value(std::vector<FormatValue>& out, std::span<T> values) {
    for (const T& v : values) append_format_value(out, v);
}
template <class T>
void append_format_value(std::vector<FormatValue>& out, const std::vector<T>& values) {
    for (const T& v : values) append_format_value(out, v);
}
}  // namespace detail

// write_formatted(17, "(A4,1X,I2)", "VARS", 8); arrays (std::span, std::vector) give
// all their elements.
template <class... Args>
void write_formatted(int unit, std::string_view format, const Args&... args) {
    std::vector<FormatValue> values;
    (detail::append_format_value(values, args), ...);
    write_formatted_values(unit, format, values);
}

}  // namespace io
