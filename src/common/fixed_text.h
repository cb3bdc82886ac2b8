// Helpers for fixed-width texts: names and titles that are stored blank-padded to a
// declared width, as the model's files and messages expect.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// The text without its trailing blanks.
inline std::string_view trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

// The text without its leading blanks.
inline std::string_view trim_left(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    return s.substr(n);
}

// The text cut or blank-padded on the right to exactly `width` characters.
inline std::string fixed(std::string_view s, std::size_t width) {
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

// A text of exactly `Width` characters made while compiling, so that a constant of it
// needs no heap while the process starts.
template <std::size_t Width>
struct PaddedText {
    std::array<char, Width> chars{};
    constexpr std::string_view view() const { return {chars.data(), Width}; }
};

// `s` cut or padded on the right with `fill` to exactly `Width` characters.
template <std::size_t Width>
constexpr PaddedText<Width> padded(std::string_view s, char fill = ' ') {
    PaddedText<Width> out;
    for (std::size_t i = 0; i < Width; ++i) out.chars[i] = i < s.size() ? s[i] : fill;
    return out;
}

// True when the text holds nothing but blanks (an empty text included).
inline bool is_blank(std::string_view s) { return trim_right(s).empty(); }

}  // namespace common
