// The editors of formatted output: each turns one value into the characters of its
// field and knows nothing of lines or files.  Widths count bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace io::detail {

// A or Aw (width -1 for A): the text whole under A; under Aw cut to its first w bytes
// when longer, right-aligned after blanks when shorter.
std::string edit_text(std::string_view text, int width);

// Iw: right-aligned after blanks, never zero-filled; w asterisks when it does not fit.
// I0 takes the digits it needs.
std::string edit_integer(std::int64_t value, int width);

// Fw.d: right-aligned with d decimals; the zero before the point is dropped only when
// the field is too narrow for it; w asterisks when the value does not fit.  Infinities
// and NaN as Inf, -Inf and NaN; a negative value that rounds to zero keeps its sign.
// F0.d takes the characters it needs.
std::string edit_fixed(double value, int width, int decimals);

}  // namespace io::detail
