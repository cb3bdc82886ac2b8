// Helpers for fixed-width texts: names and titles that are stored blank-padded to a
// declared width, as the model's files and messages expect.
#pragma once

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

// True when the text holds nothing but blanks (an empty text included).
inline bool is_blank(std::string_view s) { return trim_right(s).empty(); }

}  // namespace common
