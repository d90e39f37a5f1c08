// Text functions over single characters and number texts: CHAR, CODE,
// UNICHAR, UNICODE, CLEAN, PROPER, FIXED, DOLLAR, NUMBERVALUE, and TEXTJOIN.
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/number_format.h"
#include "recalc/text_units.h"
#include "util/text.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue value_error() { return EvalValue::make_error("#VALUE!"); }

// CHAR and CODE use the code page of the platform the application runs on:
// Windows 1252 in its en-US build, whose bytes 0x80-0x9F are typographic
// characters (the five it leaves undefined map to the control characters
// of the same number), and Mac Roman in the application for the Mac.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr std::array<char32_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Whether the workbook was saved, and so calculated, by the application for the Mac.
bool mac_code_page(const EvalContext& ctx) { return ctx.workbook.application == "Microsoft Macintosh Excel"; }

char32_t code_page_char(int byte, bool mac) {
    if (byte < 0x80) return char32_t(byte);
    if (mac) return kMacRomanHigh[size_t(byte - 0x80)];
    return byte < 0xA0 ? kCp1252High[size_t(byte - 0x80)] : char32_t(byte);
}

// The code page byte of a character; "?" (63) for one the code page lacks.
int code_page_byte(char32_t cp, bool mac) {
    if (cp < 0x80 || (!mac && cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        if (code_page_char(byte, mac) == cp) return byte;
    return '?';
}

std::string char_text(char32_t cp) {
    std::string out;
    append_utf8(out, cp);
    return out;
}

// CHAR(n) for 1-255, UNICHAR(n) for any code point but the surrogates (#N/A).
[[gnu::noinline]] EvalValue char_from_code(TextCodeFn fn, double n, bool mac) {
    n = std::trunc(n);
    if (fn == TextCodeFn::Char) {
        if (!(n >= 1 && n <= 255)) return value_error();
        return EvalValue::make_text(char_text(code_page_char(int(n), mac)));
    }
    if (!(n >= 1 && n <= 0x10FFFF)) return value_error();
    if (n >= 0xD800 && n <= 0xDFFF) return EvalValue::make_error("#N/A");
    return EvalValue::make_text(char_text(char32_t(n)));
}

// PROPER: a letter after anything but a letter is upper case, every other
// letter lower case ("2nd" becomes "2Nd", "o'neil" "O'Neil").
std::string proper_case(std::string_view text) {
    std::string out;
    bool after_letter = false;
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = next_code_point(text, pos);
        bool letter = is_alphabetic(cp);
        append_utf8(out, letter ? (after_letter ? lower_char(cp) : upper_char(cp)) : cp);
        after_letter = letter;
    }
    return out;
}

// CLEAN removes the control characters 0-31.
std::string without_controls(std::string_view text) {
    std::string out;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 32) out += c;
    return out;
}

[[gnu::noinline]] EvalValue one_text(EvalContext& ctx, TextCodeFn fn, const std::string& text) {
    if (!charge_text(ctx, text.size())) return budget_exhausted(ctx);
    size_t pos = 0;
    switch (fn) {
        case TextCodeFn::Code:
        case TextCodeFn::Unicode: {
            if (text.empty()) return value_error();
            char32_t cp = next_code_point(text, pos);
            return EvalValue::make_number(fn == TextCodeFn::Code ? code_page_byte(cp, mac_code_page(ctx)) : double(cp));
        }
        case TextCodeFn::Clean: return EvalValue::make_text(without_controls(text));
        case TextCodeFn::Proper: return EvalValue::make_text(proper_case(text));
        case TextCodeFn::Char:
        case TextCodeFn::Unichar:
        case TextCodeFn::Fixed:
        case TextCodeFn::Dollar:
        case TextCodeFn::NumberValue:
        case TextCodeFn::TextJoin: break;
    }
    return EvalValue::blank();  // not reached: the others take no text
}

// x rounded to `decimals` places (left of the point when negative) and
// shown with that many fraction digits.
std::string rounded_text(double x, double decimals, bool grouped) {
    if (decimals >= 0) return decimal_text(x, int(decimals), grouped);
    const double scale = std::pow(10.0, -decimals);
    double whole = parse_decimal(decimal_text(x / scale, 0, false)).value_or(0);
    return decimal_text(whole * scale, 0, grouped);
}

// FIXED(number, [decimals=2], [no_commas]) and DOLLAR(number, [decimals=2]),
// whose negative amounts are in parentheses in en-US.
[[gnu::noinline]] EvalValue fixed_function(EvalContext& ctx, TextCodeFn fn, const Args& args, size_t sheet) {
    EvalValue x = number_argument(ctx, args, 0, sheet);
    if (x.kind != Kind::Number) return x;
    EvalValue decimals = number_argument(ctx, args, 1, sheet, 2);
    if (decimals.kind != Kind::Number) return decimals;
    EvalValue no_commas = fn == TextCodeFn::Fixed ? bool_argument(ctx, args, 2, sheet) : EvalValue::make_bool(false);
    if (no_commas.kind != Kind::Bool) return no_commas;
    const double places = std::trunc(decimals.number);
    if (!(places <= 127)) return value_error();
    if (places < -308) return EvalValue::make_text(fn == TextCodeFn::Dollar ? "$0" : "0");
    std::string text = rounded_text(x.number, places, !no_commas.boolean);
    if (fn == TextCodeFn::Fixed) return EvalValue::make_text(std::move(text));
    if (text.starts_with('-')) return EvalValue::make_text("($" + text.substr(1) + ")");
    return EvalValue::make_text("$" + text);
}

// NUMBERVALUE(text, [decimal_separator], [group_separator]): white space is
// dropped, group separators before the decimal one are ignored, each
// trailing "%" divides by 100; an empty text is 0.
// The text of NUMBERVALUE without white space; a number in parentheses,
// with percent signs inside or after them, is negative:
// NUMBERVALUE("(2,500.27%)%") is -0.250027 (formulas/test.xlsx TEXT!U27).
bool strip_parentheses(std::string& text, int& percents) {
    std::string plain;
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        if (!is_white_space(next_code_point(text, pos))) plain.append(text, start, pos - start);
    }
    text = std::move(plain);
    if (text.empty() || text.front() != '(') return false;
    const size_t close = text.rfind(')');
    if (close == std::string::npos || text.find_first_not_of('%', close + 1) != std::string::npos) return false;
    percents = int(text.size() - close - 1);
    text = text.substr(1, close - 1);
    return true;
}

[[gnu::noinline]] EvalValue number_value(std::string text, char32_t decimal, char32_t group) {
    if (decimal == group) return value_error();
    int outer_percents = 0;
    const bool negative = strip_parentheses(text, outer_percents);
    // A sign inside the parentheses is one too many (formulas/test.xlsx TEXT!R28).
    if (negative && !text.empty() && (text.front() == '-' || text.front() == '+')) return value_error();
    std::string plain;
    bool seen_decimal = false;
    int percents = 0;
    for (size_t pos = 0; pos < text.size();) {
        char32_t cp = next_code_point(text, pos);
        if (is_white_space(cp)) continue;
        if (percents > 0 && cp != U'%') return value_error();
        if (cp == U'%') {
            ++percents;
        } else if (cp == decimal) {
            if (seen_decimal) return value_error();
            seen_decimal = true;
            plain += '.';
        } else if (cp == group) {
            if (seen_decimal) return value_error();
        } else {
            append_utf8(plain, cp);
        }
    }
    if (plain.empty()) return EvalValue::make_number(0);
    std::optional<double> x = parse_decimal(plain);
    if (!x || !std::isfinite(*x) || plain.find_first_of("iInN") != std::string::npos) return value_error();
    const double value = *x / std::pow(100.0, percents + outer_percents);
    return EvalValue::make_number(negative ? -value : value);
}

// The first character of a separator argument; "#VALUE!" when it is empty.
EvalValue separator_argument(EvalContext& ctx, const Args& args, size_t i, size_t sheet, char32_t fallback) {
    if (i >= args.size()) return EvalValue::make_number(double(fallback));
    EvalValue text = text_argument(ctx, args, i, sheet);
    if (text.kind != Kind::Text) return text;
    if (text.text.empty()) return value_error();
    size_t pos = 0;
    return EvalValue::make_number(double(next_code_point(text.text, pos)));
}

[[gnu::noinline]] EvalValue number_value_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue text = text_argument(ctx, args, 0, sheet);
    if (text.kind != Kind::Text) return text;
    EvalValue decimal = separator_argument(ctx, args, 1, sheet, U'.');
    if (decimal.kind != Kind::Number) return decimal;
    EvalValue group = separator_argument(ctx, args, 2, sheet, U',');
    if (group.kind != Kind::Number) return group;
    if (!charge_text(ctx, text.text.size())) return budget_exhausted(ctx);
    // A decimal comma given alone leaves no group separator:
    // NUMBERVALUE("(2500,27E+6%)%",",") (formulas/test.xlsx TEXT!W28).
    if (args.size() < 3 && group.number == decimal.number) group.number = 0;
    return number_value(text.text.str(), char32_t(decimal.number), char32_t(group.number));
}

// TEXTJOIN(delimiter, ignore_empty, text...): the delimiters (a range gives
// several, used in turn) go between the texts; an error anywhere is the result.
[[gnu::noinline]] EvalValue text_join_function(EvalContext& ctx, const Args& args, size_t sheet) {
    std::vector<std::string> delimiters;
    std::optional<EvalValue> error;
    auto keep_error = [&](const EvalValue& value) {
        if (value.kind == Kind::Error && !error) error = value;
        return !error;
    };
    EvalValue stop = visit_values(ctx, args[0], sheet, true, [&](const EvalValue& value, bool) {
        if (!keep_error(value)) return false;
        delimiters.push_back(to_text(value));
        return true;
    });
    if (stop.kind != Kind::Blank) return stop;
    if (error) return *error;
    EvalValue ignore_empty = bool_argument(ctx, args, 1, sheet);
    if (ignore_empty.kind != Kind::Bool) return ignore_empty;
    std::string out;
    size_t pieces = 0;
    bool too_long = false;
    for (size_t i = 2; i < args.size(); ++i) {
        stop = visit_values(ctx, args[i], sheet, true, [&](const EvalValue& value, bool) {
            if (!keep_error(value)) return false;
            std::string piece = to_text(value);
            if (piece.empty() && ignore_empty.boolean) return true;
            if (pieces > 0 && !delimiters.empty()) out += delimiters[(pieces - 1) % delimiters.size()];
            out += piece;
            ++pieces;
            too_long = out.size() > kCellTextBytes;
            return !too_long;
        });
        if (stop.kind != Kind::Blank) return stop;
        if (error) return *error;
        if (too_long) return value_error();
    }
    if (!charge_text(ctx, out.size())) return budget_exhausted(ctx);
    return cell_text_result(std::move(out));
}

}  // namespace

EvalValue text_code_function(EvalContext& ctx, TextCodeFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case TextCodeFn::Char:
        case TextCodeFn::Unichar: {
            EvalValue n = number_argument(ctx, args, 0, sheet);
            if (n.kind != Kind::Number) return n;
            return char_from_code(fn, n.number, mac_code_page(ctx));
        }
        case TextCodeFn::Code:
        case TextCodeFn::Unicode:
        case TextCodeFn::Clean:
        case TextCodeFn::Proper: {
            EvalValue text = text_argument(ctx, args, 0, sheet);
            if (text.kind != Kind::Text) return text;
            return one_text(ctx, fn, text.text);
        }
        case TextCodeFn::Fixed:
        case TextCodeFn::Dollar: return fixed_function(ctx, fn, args, sheet);
        case TextCodeFn::NumberValue: return number_value_function(ctx, args, sheet);
        case TextCodeFn::TextJoin: return text_join_function(ctx, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
