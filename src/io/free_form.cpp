#include "io/free_form.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "io/real_text.h"
#include "io/units.h"

namespace io {

namespace {

constexpr std::size_t kLineLimit = 79;

// One kind of real in free form: its full width, the width of the fixed form before its
// trailing blanks, and the significant digits shown.
struct RealLayout {
    std::size_t width;
    std::size_t fixed_width;
    int digits;           // significant digits of the fixed form, and decimals of the scientific form
    int exponent_digits;  // of the scientific form
};

constexpr RealLayout kReal4{15, 11, 7, 2};
constexpr RealLayout kReal8{25, 20, 16, 3};

std::string free_form_real(double value, const RealLayout& layout) {
    if (!std::isfinite(value)) return detail::right_aligned(detail::non_finite_text(value), layout.width);
    // Subtle: the choice between the fixed and the scientific form looks at the value
    // rounded to one digit more than the fixed form shows, not at the value itself: a
    // value just under 0.1 that rounds up to 0.1 there is written fixed.
    bool fixed = value == 0;
    if (!fixed) {
        const int exponent = detail::rounded_exponent(value, layout.digits + 1);
        fixed = exponent >= -1 && exponent < layout.digits;
    }
    if (fixed) {
        // The decimals follow the exponent after rounding to the shown digits, so that a
        // value whose last shown digit carries into the next decade (9.9999996 to
        // 10.00000) still shows no more digits than the others.
        const int exponent = value == 0 ? 0 : detail::rounded_exponent(value, layout.digits);
        const int decimals = std::max(0, layout.digits - 1 - exponent);
        const std::string text = detail::right_aligned(detail::fixed_text(value, decimals), layout.fixed_width);
        return text + std::string(layout.width - layout.fixed_width, ' ');
    }
    return detail::right_aligned(detail::scientific_text(value, layout.digits, layout.exponent_digits), layout.width);
}

std::string free_form_text(const FreeValue& value) {
    if (const auto* text = std::get_if<std::string_view>(&value)) return std::string(*text);
    if (const auto* i = std::get_if<std::int32_t>(&value)) return free_form_int(*i);
    if (const auto* l = std::get_if<std::int64_t>(&value)) return free_form_int(*l);
    if (const auto* f = std::get_if<float>(&value)) return free_form_real4(*f);
    return free_form_real8(std::get<double>(value));
}

}  // namespace

std::string free_form_int(std::int32_t value) { return free_form_int(static_cast<std::int64_t>(value)); }

std::string free_form_int(std::int64_t value) { return detail::right_aligned(std::to_string(value), 12); }

std::string free_form_real4(float value) { return free_form_real(static_cast<double>(value), kReal4); }

std::string free_form_real8(double value) { return free_form_real(value, kReal8); }

std::vector<std::string> free_form_lines(std::span<const FreeValue> values) {
    std::vector<std::string> lines;
    std::string line = " ";
    // Subtle: the line's own leading blank does not count as content, so the first piece
    // of a line stays on it however long it is; a separating blank is a piece like a
    // value and may end a line or, when the line is full, begin the next one.
    const auto add_piece = [&](const std::string& piece) {
        if (line.size() > 1 && line.size() + piece.size() > kLineLimit) {
            lines.push_back(std::move(line));
            line = " ";
        }
        line += piece;
    };
    bool previous_is_text = false;
    for (std::size_t n = 0; n < values.size(); ++n) {
        const bool is_text = std::holds_alternative<std::string_view>(values[n]);
        if (n > 0 && !(previous_is_text && is_text)) add_piece(" ");
        add_piece(free_form_text(values[n]));
        previous_is_text = is_text;
    }
    lines.push_back(std::move(line));
    return lines;
}

void write_free_values(int unit, std::span<const FreeValue> values) {
    for (const std::string& line : free_form_lines(values)) write_line(unit, line);
}

}  // namespace io
