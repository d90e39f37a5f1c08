/*
 * Converts doubles to text and parses decimal text back into doubles. Every output form starts
 * from the shortest round-trip digits that std::to_chars gives in scientific form. Those are split
 * into a digit string and a decimal exponent, then laid out positionally or in exponent form, with
 * thresholds that differ per function. Parsing checks the syntax by hand before calling
 * from_chars, and infinity and NaN are accepted only through an explicit word test.
 */
#include "util/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "util/text.h"

namespace cellvet {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Accepts "5", "5.", ".5" and "1e3". It rejects ".", "e5", "1e" and "1e+", and a second sign,
// since the caller has already removed the first one.
bool is_decimal_syntax(std::string_view text) {
    size_t i = 0, n = text.size();
    size_t mantissa_digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++mantissa_digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && is_digit(text[i])) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent_digits = 0;
        while (i < n && is_digit(text[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    return i == n;
}


// Shortest digits of |x| and the decimal exponent of the first digit:
// 1234.5 -> ("12345", 3); 0.001 -> ("1", -3). x must be finite and non-zero.
struct Digits {
    std::string digits;
    int exp10 = 0;
};

Digits shortest_digits(double x) {
    char buf[64];
    // With no precision given, std::to_chars gives the shortest digits that round-trip, for
    // example "1.2345e+03" for 1234.5. Taking the absolute value keeps the sign out of the digits.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    std::string_view s(buf, size_t(res.ptr - buf));
    Digits d;
    size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') d.digits.push_back(s[i]);
    // Skips a '+' after the 'e', because from_chars does not accept a leading '+' on an integer,
    // while a '-' is read as part of the number: "e+03" gives an exp10 of 3.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), d.exp10);
    return d;
}

std::string exponent_form(const Digits& d, bool negative) {
    std::string out = negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1);
    }
    out += 'e';
    out += std::to_string(d.exp10);
    return out;
}

// Positional text of the digits; with `force_fraction`, integers get ".0".
std::string positional_form(const Digits& d, bool negative, bool force_fraction) {
    std::string out = negative ? "-" : "";
    int len = int(d.digits.size());
    // ("12345", 3) gives point 4 and "1234.5". ("1", -3) gives point -2 and "0.001". ("15", 20)
    // gives point 21 and "15" followed by 19 zeros.
    int point = d.exp10 + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += d.digits;
    } else if (point >= len) {
        out += d.digits;
        out.append(size_t(point - len), '0');
        if (force_fraction) out += ".0";
    } else {
        out.append(d.digits, 0, size_t(point));
        out += '.';
        out.append(d.digits, size_t(point));
    }
    return out;
}

}  // namespace

std::optional<double> parse_decimal_float(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Text that starts with neither a digit nor '.' can only be one of the words. The longest of
    // them, "infinity", has 8 letters, so longer text is not tested as a word here.
    if (text.size() <= 8 && !text.empty() && !is_digit(text[0]) && text[0] != '.') {
        std::string word = ascii_lower(text);
        double magnitude;
        if (word == "inf" || word == "infinity") magnitude = std::numeric_limits<double>::infinity();
        else if (word == "nan") magnitude = std::numeric_limits<double>::quiet_NaN();
        else return std::nullopt;
        return negative ? -magnitude : magnitude;
    }
    // Only text that passes this syntax check reaches from_chars, so from_chars's other accepted
    // forms never get through.
    if (!is_decimal_syntax(text)) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when the magnitude is beyond the
        // double range; strtod gives the correctly rounded inf or zero.
        std::string copy(text);
        // strtod needs a NUL-terminated string, which the copy provides. The text has already
        // passed the syntax check.
        value = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::string float_positional(double x) {
    // Both zeros give "0", so the sign of -0.0 is lost here.
    if (x == 0) return "0";
    return positional_form(shortest_digits(x), std::signbit(x), false);
}

std::string float_json(double x) {
    if (!std::isfinite(x)) return "null";
    // Zero is handled before shortest_digits, which requires a non-zero value.
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    Digits d = shortest_digits(x);
    // kk is the number of digits before the point. 0.00001 has exp10 -5 and kk -4, so it is
    // written "0.00001". 1e-6 has kk -5, so it is written "1e-6". 1.5e20 has kk 21, so it is
    // written "1.5e20".
    int kk = d.exp10 + 1;
    if (kk > -5 && kk <= 16) return positional_form(d, std::signbit(x), true);
    return exponent_form(d, std::signbit(x));
}

std::string float_debug(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
    double ax = std::fabs(x);
    Digits d = shortest_digits(x);
    // These thresholds test the magnitude, not the digit exponent. So 5e-5 gives "5e-5" here,
    // while float_json gives "0.00005".
    if (ax >= 1e16 || ax < 1e-4) return exponent_form(d, std::signbit(x));
    return positional_form(d, std::signbit(x), true);
}

std::string number_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    // Integers below 1e15 are exact in int64_t, so the cast loses nothing, and -0.0 casts to 0.
    // From 1e15 upward the value goes through float_positional instead, so 1e15 is written
    // "1000000000000000".
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, int64_t(x));
        return std::string(buf, res.ptr);
    }
    return float_positional(x);
}

}  // namespace cellvet
