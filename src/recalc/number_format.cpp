#include "recalc/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace cellvet {
namespace {

// |x| to `places` fraction digits as the application shows it: first to the
// 15 significant digits it works with, then rounded half away from zero in
// decimal, so 0.125 gives 0.13 and 1.005 gives 1.01 though neither is exact
// in binary; digits past the 15th are zeros. Returns the integer digits and
// the fraction digits.
std::pair<std::string, std::string> shown_digits(double x, int places) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::scientific, 14);
    *res.ptr = '\0';  // d.dddddddddddddde+XX
    std::string digits = buf[0] + std::string(buf + 2, 14);
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // The value is 0.digits x 10^(exponent + 1); keep the digits down to the last place shown.
    long keep = long(exponent) + 1 + places;
    std::string units(1, '0');  // the rounded value in units of the last place
    if (x == 0 || keep < 0) {
        // nothing reaches the last place shown
    } else if (keep == 0) {
        if (digits[0] >= '5') units[0] = '1';
    } else if (keep >= long(digits.size())) {
        units = digits + std::string(size_t(keep) - digits.size(), '0');
    } else {
        units = digits.substr(0, size_t(keep));
        if (digits[size_t(keep)] >= '5') {
            size_t i = units.size();
            while (i > 0 && units[i - 1] == '9') units[--i] = '0';
            if (i == 0) units.insert(units.begin(), '1');
            else ++units[i - 1];
        }
    }
    if (units.size() <= size_t(places)) units.insert(0, size_t(places) + 1 - units.size(), '0');
    size_t split = units.size() - size_t(places);
    return {units.substr(0, split), units.substr(split)};
}

// "1234567" -> "1,234,567".
std::string group_thousands(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

bool all_zero_digits(const std::string& text) {
    for (char c : text)
        if (c >= '1' && c <= '9') return false;
    return true;
}

// A zero result is never written with a sign.
std::string signed_text(double x, const std::string& magnitude) {
    return (x < 0 && !all_zero_digits(magnitude)) ? "-" + magnitude : magnitude;
}

}  // namespace

std::string decimal_text(double x, int places, bool grouped) {
    auto [whole, fraction] = shown_digits(x, places);
    std::string magnitude = grouped ? group_thousands(whole) : whole;
    if (places > 0) magnitude += "." + fraction;
    return signed_text(x, magnitude);
}

std::optional<EvalValue> format_number(double x, std::string_view format) {
    // An empty format shows no digits, only the sign of a negative number.
    if (format.empty()) return EvalValue::make_text(x < 0 ? "-" : "");
    bool percent = !format.empty() && format.back() == '%';
    if (percent) {
        format.remove_suffix(1);
        x *= 100;
    }
    // The integer part: each "0" a digit always shown, "#" one shown only
    // when it counts, a "," between them thousands separators.
    const std::string_view whole_part = format.substr(0, format.find('.'));
    if (whole_part.empty() || whole_part.find_first_not_of("#0,") != std::string_view::npos ||
        whole_part.front() == ',' || whole_part.back() == ',')
        return std::nullopt;
    const bool grouped = whole_part.find(',') != std::string_view::npos;
    const auto min_digits = size_t(std::count(whole_part.begin(), whole_part.end(), '0'));
    // The fraction: "0"s always shown, then "#"s shown only when not zero.
    int places = 0, shown_places = 0;
    const bool has_point = whole_part.size() < format.size();
    if (has_point) {
        const std::string_view fraction = format.substr(whole_part.size() + 1);
        const size_t zeros = std::min(fraction.find_first_not_of('0'), fraction.size());
        if (fraction.size() > 30 || fraction.find_first_not_of('#', zeros) != std::string_view::npos)
            return std::nullopt;
        places = int(fraction.size());
        shown_places = int(zeros);
    }
    if (!std::isfinite(x)) return EvalValue::make_error("#NUM!");
    auto [whole, fraction] = shown_digits(x, places);
    if (places > shown_places) {
        // "#.##" shows 1.5 as "1.5" and 1 as "1.": the point stays.
        while (fraction.size() > size_t(shown_places) && fraction.back() == '0') fraction.pop_back();
    }
    // "#.00" shows 0.5 as ".50" and "#" shows 0 as ""; "000" shows 5 as "005".
    if (whole == "0" && min_digits == 0) whole.clear();
    if (whole.size() < min_digits) whole.insert(0, min_digits - whole.size(), '0');
    std::string magnitude = grouped ? group_thousands(whole) : whole;
    if (has_point) magnitude += "." + fraction;
    std::string text = signed_text(x, magnitude);
    if (percent) text += '%';
    return EvalValue::make_text(std::move(text));
}

}  // namespace cellvet
