// ROMAN and ARABIC: roman numerals written and read.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "util/text.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

constexpr std::array<char, 7> kNumerals = {'M', 'D', 'C', 'L', 'X', 'V', 'I'};
constexpr std::array<int, 7> kNumeralValues = {1000, 500, 100, 50, 10, 5, 1};
constexpr size_t kLastNumeral = kNumerals.size() - 1;

// `value` (0-3999) in roman numerals. Form 0 is the classic style (499 is
// CDXCIX); each form up to 4 lets a 4 or a 9 be written by subtracting a
// smaller numeral one step further down, as long as it still fits
// (499: LDVLIV, XDIX, VDIV, ID).
std::string roman_numerals(int value, int form) {
    std::string out;
    for (size_t unit = 0; unit <= kLastNumeral; unit += 2) {
        const int digit = value / kNumeralValues[unit];
        if (digit % 5 == 4) {
            // 4 is taken from the five above, 9 from the ten above.
            const size_t larger = digit == 4 ? unit - 1 : unit - 2;
            size_t smaller = unit;
            for (int step = 0; step < form && smaller < kLastNumeral; ++step) {
                if (kNumeralValues[larger] - kNumeralValues[smaller + 1] > value) break;
                ++smaller;
            }
            out += kNumerals[smaller];
            out += kNumerals[larger];
            value += kNumeralValues[smaller] - kNumeralValues[larger];
            continue;
        }
        if (digit > 4) out += kNumerals[unit - 1];
        out.append(size_t(digit % 5), kNumerals[unit]);
        value %= kNumeralValues[unit];
    }
    return out;
}

int numeral_value(char c) {
    const char upper = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    for (size_t i = 0; i <= kLastNumeral; ++i)
        if (upper == kNumerals[i]) return kNumeralValues[i];
    return 0;
}

// ROMAN(number, [form]): form 0-4, TRUE is 0 and FALSE 4; a number outside
// 0-3999 is "#VALUE!", and 0 is "".
EvalValue roman_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue number = number_argument(ctx, args, 0, sheet);
    if (number.kind != Kind::Number) return number;
    double form = 0;
    if (args.size() > 1 && !args[1].is<Expr::Missing>()) {
        EvalValue given = value_argument(ctx, args, 1, sheet);
        if (given.is_abort() || given.kind == Kind::Error) return given;
        if (given.kind == Kind::Bool) {
            form = given.boolean ? 0 : 4;
        } else {
            coerce_to_number(given);
            if (given.kind != Kind::Number) return given;
            form = std::trunc(given.number);
        }
    }
    const double value = std::trunc(number.number);
    if (value < 0 || value > 3999 || form < 0 || form > 4) return EvalValue::make_error("#VALUE!");
    return EvalValue::make_text(roman_numerals(int(value), int(form)));
}

// ARABIC(text): each numeral adds its value, or subtracts it when a larger
// one stands anywhere after it, so forms no style writes read too (ixix is
// 18, CMM 1900: ironcalc/ARABIC_ROMAN.xlsx ARABIC!B11, B14; IIIIIIV is -1:
// formulas/test.xlsx MATH & TRIG!T9); any letter case, an optional leading
// "-", spaces around. Numbers and truth values are no numerals.
EvalValue arabic_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue text = value_argument(ctx, args, 0, sheet);
    if (text.is_abort() || text.kind == Kind::Error) return text;
    if (text.kind == Kind::Blank) return EvalValue::make_number(0);
    if (text.kind != Kind::Text) return EvalValue::make_error("#VALUE!");
    std::string_view numerals = trim_ws(text.text.str());
    if (numerals.size() > 255) return EvalValue::make_error("#VALUE!");
    const bool negative = !numerals.empty() && numerals.front() == '-';
    if (negative) numerals.remove_prefix(1);
    double total = 0;
    int largest = 0;
    for (size_t i = numerals.size(); i-- > 0;) {
        const int value = numeral_value(numerals[i]);
        if (value == 0) return EvalValue::make_error("#VALUE!");
        largest = std::max(largest, value);
        total += value < largest ? -value : value;
    }
    return EvalValue::make_number(negative ? -total : total);
}

}  // namespace

EvalValue numeral_function(EvalContext& ctx, NumeralFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case NumeralFn::Roman: return roman_function(ctx, args, sheet);
        case NumeralFn::Arabic: return arabic_function(ctx, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
