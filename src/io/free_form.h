// Free-form lines: a list of values written without a format.
//
// Every line begins with one blank; values follow with one blank between them, except
// that two adjacent texts touch.  Texts are written whole; a 4-byte integer takes 12
// columns, a 4-byte real 15 and an 8-byte real 25 (fixed or scientific notation by
// magnitude).  A line holds at most 79 characters; a piece that would carry it past 79
// starts a new line (the first value of a line is never moved).  No values: a line
// holding one blank.
//
// C++ types carry the kinds: std::string / std::string_view / const char* are texts,
// std::int32_t (int) is a 4-byte integer, float a 4-byte real, double an 8-byte real.
// An std::int64_t (a size formed in 8 bytes so that it cannot wrap) takes the 12 columns
// of a 4-byte integer, and more only when its digits need them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace io {

using FreeValue = std::variant<std::string_view, std::int32_t, std::int64_t, float, double>;

// The editors, exposed for tests and for callers that need one value's text.
std::string free_form_int(std::int32_t value);   // 12 columns
std::string free_form_int(std::int64_t value);   // 12 columns, or its whole digits
std::string free_form_real4(float value);        // 15 columns
std::string free_form_real8(double value);       // 25 columns

// The lines (without line ends) that one free-form statement produces.
std::vector<std::string> free_form_lines(std::span<const FreeValue> values);

// Writes the lines of one free-form statement on `unit`.
void write_free_values(int unit, std::span<const FreeValue> values);

inline FreeValue to_free_value(std::string_view s) { return FreeValue(s); }
inline FreeValue to_free_value(const std::string& s) { return FreeValue(std::string_view(s)); }
inline FreeValue to_free_value(const char* s) { return FreeValue(std::string_view(s)); }
inline FreeValue to_free_value(std::int32_t v) { return FreeValue(v); }
inline FreeValue to_free_value(std::int64_t v) { return FreeValue(v); }
inline FreeValue to_free_value(float v) { return FreeValue(v); }
inline FreeValue to_free_value(double v) { return FreeValue(v); }

// write_free(6, "IMAx", imax); write_free(6) writes an empty free-form line.
template <class... Args>
void write_free(int unit, const Args&... args) {
    const std::array<FreeValue, sizeof...(Args)> values{to_free_value(args)...};
    write_free_values(unit, values);
}

}  // namespace io
