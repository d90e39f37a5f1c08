// Text forms of 64-bit floats. Every form starts from the shortest decimal
// digits that read back as the same double.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cellvet {

// A decimal floating-point number: optional sign, digits with an optional
// fraction and exponent, or the words inf, infinity and nan in any letter case.
// No surrounding white space is accepted. Magnitudes beyond the double range
// give what correct rounding gives: infinity or zero.
std::optional<double> parse_decimal_float(std::string_view text);

// Shortest round-trip digits in plain positional notation, never an exponent:
// 0.1 -> "0.1", 1e20 -> "100000000000000000000", 2.0 -> "2". Finite input only.
std::string float_positional(double x);

// JSON number form: shortest digits, always with a fraction or an exponent
// ("3.0", "0.001", "1e-9", "1.5e20"); non-finite values give "null".
std::string float_json(double x);

// Debug form used in diagnostics: "1.0", "0.5", switching to exponent form
// ("1e16", "1.5e-5") at magnitudes of at least 1e16 or below 1e-4.
std::string float_debug(double x);

// Integer-or-float display: integers below 1e15 in magnitude as integers
// ("-0" becomes "0"), otherwise float_positional; "NaN", "inf", "-inf".
std::string number_text(double x);

}  // namespace cellvet
