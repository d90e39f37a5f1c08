#include "workbook/part_values.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "util/text.h"

namespace cellvet {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` (sign already removed) is digits with an optional fraction
// and exponent, with at least one digit in the mantissa.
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

}  // namespace

std::optional<double> parse_decimal_float(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.size() <= 8 && !text.empty() && !is_digit(text[0]) && text[0] != '.') {
        std::string word = ascii_lower(text);
        double magnitude;
        if (word == "inf" || word == "infinity") magnitude = std::numeric_limits<double>::infinity();
        else if (word == "nan") magnitude = std::numeric_limits<double>::quiet_NaN();
        else return std::nullopt;
        return negative ? -magnitude : magnitude;
    }
    if (!is_decimal_syntax(text)) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when the magnitude is beyond the
        // double range; strtod gives the correctly rounded inf or zero.
        std::string copy(text);
        value = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<CellRange> parse_range_text(std::string_view text) {
    size_t colon = text.find(':');
    std::string_view first = text.substr(0, colon);
    std::string_view second = first;
    if (colon != std::string_view::npos) {
        second = text.substr(colon + 1);
        second = second.substr(0, second.find(':'));
    }
    auto a = parse_cell_ref(first);
    auto b = parse_cell_ref(second);
    if (!a || !b) return std::nullopt;
    return CellRange::normalized(*a, *b);
}

}  // namespace cellvet
