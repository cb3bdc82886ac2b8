// Decimal renderings of reals shared by the free-form and the formatted editors.
//
// Every conversion is correctly rounded from the exact binary value, ties to even, so a
// 4-byte real widened to 8 bytes (which is exact) renders like the 4-byte value itself.
#pragma once

#include <string>

namespace io::detail {

// The value with `decimals` digits after the point; the point is kept even when no digit
// follows it ("9999999.").  A negative value that rounds to zero keeps its minus sign,
// and so does a negative zero.  Finite values only.
std::string fixed_text(double value, int decimals);

// The decimal exponent of |value| once rounded to `significant` digits: 0.099999999 to
// 8 digits is 1.0000000E-01, exponent -1.  Finite non-zero values only.
int rounded_exponent(double value, int significant);

// One digit, the point, `decimals` digits, E, the exponent's sign and at least
// `exponent_digits` exponent digits ("1.2345679E-02").  Finite values only.
std::string scientific_text(double value, int decimals, int exponent_digits);

// "NaN", "Inf" or "-Inf" for a value that is not finite.
std::string non_finite_text(double value);

// The text right-aligned after blanks in `width` columns (left as it is when wider).
std::string right_aligned(const std::string& text, std::size_t width);

}  // namespace io::detail
