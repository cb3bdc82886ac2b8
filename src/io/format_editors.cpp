#include "io/format_editors.h"

#include <cmath>

#include "io/real_text.h"

namespace io::detail {

namespace {

std::string fitted(std::string text, int width) {
    if (width == 0) return text;
    const auto w = static_cast<std::size_t>(width);
    if (text.size() > w) return std::string(w, '*');
    return right_aligned(text, w);
}

}  // namespace

std::string edit_text(std::string_view text, int width) {
    if (width < 0) return std::string(text);
    const auto w = static_cast<std::size_t>(width);
    // Subtle: the cut counts bytes, so it may split a multi-byte UTF-8 character.
    if (text.size() >= w) return std::string(text.substr(0, w));
    return std::string(w - text.size(), ' ') + std::string(text);
}

std::string edit_integer(std::int64_t value, int width) { return fitted(std::to_string(value), width); }

std::string edit_fixed(double value, int width, int decimals) {
    if (!std::isfinite(value)) return fitted(non_finite_text(value), width);
    std::string text = fixed_text(value, decimals);
    // The zero before the point is optional: it gives way when the field is one short.
    if (width > 0 && decimals > 0 && text.size() == static_cast<std::size_t>(width) + 1) {
        const std::size_t zero = text[0] == '-' ? 1 : 0;
        if (text.compare(zero, 2, "0.") == 0) text.erase(zero, 1);
    }
    return fitted(std::move(text), width);
}

}  // namespace io::detail
