#include "io/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace io::detail {

namespace {

// Large enough for any double in fixed notation with up to 40 decimals (the largest
// double has 309 integer digits).
constexpr std::size_t kBufferSize = 400;

std::string chars(double value, std::chars_format format, int precision) {
    char buffer[kBufferSize];
    const auto result = std::to_chars(buffer, buffer + kBufferSize, value, format, precision);
    if (result.ec != std::errc()) return std::string();
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string fixed_text(double value, int decimals) {
    std::string text = chars(value, std::chars_format::fixed, decimals);
    if (decimals == 0) text += '.';
    return text;
}

int rounded_exponent(double value, int significant) {
    // to_chars rounds first and then chooses the exponent, so a value that rounds up to
    // the next power of ten already carries the larger exponent.
    const std::string text = chars(std::fabs(value), std::chars_format::scientific, significant - 1);
    const std::size_t e = text.find('e');
    return std::atoi(text.c_str() + e + 1);
}

std::string scientific_text(double value, int decimals, int exponent_digits) {
    const std::string text = chars(value, std::chars_format::scientific, decimals);
    const std::size_t e = text.find('e');
    std::string out = text.substr(0, e);
    out += 'E';
    out += text[e + 1];  // the exponent's sign
    std::string_view digits = std::string_view(text).substr(e + 2);
    for (std::size_t n = digits.size(); n < static_cast<std::size_t>(exponent_digits); ++n) out += '0';
    out += digits;
    return out;
}

std::string non_finite_text(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-Inf" : "Inf";
}

std::string right_aligned(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text;
    return std::string(width - text.size(), ' ') + text;
}

}  // namespace io::detail
