#include "recalc/number_format.h"

#include <charconv>
#include <cmath>

namespace cellvet {
namespace {

// Decimal digits of a non-negative integral value, or of |x| to `precision`
// fraction digits, correctly rounded from the exact binary value with ties
// to even.
std::string fixed_digits(double x, int precision) {
    char buf[400];  // 309 integer digits, a point and two fraction digits
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, precision);
    return std::string(buf, res.ptr);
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

std::string two_decimals_grouped(double x) {
    double whole = std::trunc(x);
    double cents = std::round(std::fabs(x - whole) * 100);
    if (cents >= 100) {
        whole += x < 0 ? -1 : 1;
        cents = 0;
    }
    std::string text = group_thousands(fixed_digits(whole, 0)) + "." + (cents < 10 ? "0" : "") +
                       fixed_digits(cents, 0);
    return signed_text(x, text);
}

}  // namespace

std::optional<EvalValue> format_number(double x, std::string_view format) {
    bool percent = !format.empty() && format.back() == '%';
    if (percent) {
        format.remove_suffix(1);
        x *= 100;
    }
    bool known = format == "0" || format == "0.0" || format == "0.00" || format == "#,##0" || format == "#,##0.00";
    if (!known) return std::nullopt;
    if (!std::isfinite(x)) return EvalValue::make_error("#NUM!");
    std::string text;
    if (format == "0") {
        text = signed_text(x, fixed_digits(std::round(x), 0));
    } else if (format == "0.0") {
        text = signed_text(x, fixed_digits(x, 1));
    } else if (format == "0.00") {
        text = signed_text(x, fixed_digits(x, 2));
    } else if (format == "#,##0") {
        text = signed_text(x, group_thousands(fixed_digits(std::round(x), 0)));
    } else {
        text = two_decimals_grouped(x);
    }
    if (percent) text += '%';
    return EvalValue::make_text(std::move(text));
}

}  // namespace cellvet
