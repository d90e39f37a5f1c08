// Text functions. An error argument is the result, as in the application
// (LEN(1/0) is #DIV/0!).
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/format_sections.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/numeric_text.h"
#include "recalc/text_units.h"
#include "util/text.h"

namespace cellvet {
namespace {

// A count argument: truncated toward zero, NaN as 0.
double count_value(double x) {
    if (std::isnan(x)) return 0;
    return std::trunc(x);
}

std::string trim_runs(std::string_view text) {
    std::string out;
    size_t pos = 0;
    bool pending_space = false;
    while (pos < text.size()) {
        size_t start = pos;
        char32_t cp = next_code_point(text, pos);
        if (is_white_space(cp)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out.append(text.substr(start, pos - start));
    }
    return out;
}

[[gnu::noinline]] EvalValue one_argument(TextFn fn, const std::string& text) {
    switch (fn) {
        case TextFn::Len: return EvalValue::make_number(double(count_chars(text)));
        case TextFn::Upper: return EvalValue::make_text(to_upper_full(text));
        case TextFn::Lower: return EvalValue::make_text(to_lower_full(text));
        case TextFn::Trim: return EvalValue::make_text(trim_runs(text));
        case TextFn::Value:
            if (auto x = parse_numeric_text(text)) return EvalValue::make_number(*x);
            return EvalValue::make_error("#VALUE!");
    }
    return EvalValue::blank();  // not reached: every member is named above
}

// LEFT and RIGHT take `count` characters, MID `count` from character `start`.
// A negative count, or a start before the first character, is "#VALUE!".
[[gnu::noinline]] EvalValue cut_text(SubstringFn fn, const std::string& text, double start, double count) {
    count = count_value(count);
    if (count < 0) return EvalValue::make_error("#VALUE!");
    switch (fn) {
        case SubstringFn::Left: return EvalValue::make_text(text.substr(0, char_offset(text, count)));
        case SubstringFn::Right: {
            double length = double(count_chars(text));
            if (count >= length) return EvalValue::make_text(text);
            return EvalValue::make_text(text.substr(char_offset(text, length - count)));
        }
        case SubstringFn::Mid: break;
    }
    start = std::isnan(start) ? 0 : std::trunc(start);
    if (start < 1) return EvalValue::make_error("#VALUE!");
    size_t begin = char_offset(text, start - 1);
    size_t end = begin + char_offset(std::string_view(text).substr(begin), count);
    return EvalValue::make_text(text.substr(begin, end - begin));
}

// The text is converted already; the numeric arguments follow in order.
[[gnu::noinline]] EvalValue substring_function(EvalContext& ctx, SubstringFn fn, const Args& args, size_t sheet,
                                               const EvalValue& text) {
    // LEFT and RIGHT take one character when the count is left out.
    if (args.size() == 1) return cut_text(fn, text.text, 0, 1);
    EvalValue second = evaluate(ctx, args[1], sheet);
    if (second.is_abort()) return second;
    coerce_to_number(second);
    if (second.kind == EvalValue::Kind::Error) return second;
    if (fn != SubstringFn::Mid) return cut_text(fn, text.text, 0, second.number);
    EvalValue third = evaluate(ctx, args[2], sheet);
    if (third.is_abort()) return third;
    coerce_to_number(third);
    if (third.kind == EvalValue::Kind::Error) return third;
    return cut_text(fn, text.text, second.number, third.number);
}

[[gnu::noinline]] EvalValue concat_over_cap() {
    return EvalValue::unsupported(fmt::format("concatenated text over the {}-byte cap", kTextByteCap));
}

// Appends the text form of `value`; false when the result would pass the cap.
[[gnu::noinline]] bool append_piece(std::string& out, const EvalValue& value) {
    std::string piece = to_text(value);
    if (out.size() + piece.size() > kTextByteCap) return false;
    out += piece;
    return true;
}

// The number TEXT formats: an empty cell is 0 and a text that reads as a
// number is that number, as in the application (TEXT("1","0.00") is 1.00,
// TEXT("1987-08-26","0.00") 32015.00).
std::optional<double> number_to_format(const EvalValue& value) {
    switch (value.kind) {
        case EvalValue::Kind::Number: return value.number;
        case EvalValue::Kind::Blank: return 0.0;
        case EvalValue::Kind::Text: return parse_numeric_text(value.text);
        case EvalValue::Kind::Bool:
        case EvalValue::Kind::Error:
        case EvalValue::Kind::Unsupported:
        case EvalValue::Kind::Circular: break;
    }
    return std::nullopt;
}

[[gnu::noinline]] EvalValue format_value(const EvalValue& value, const EvalValue& format, bool date1904) {
    const std::string format_text = to_text(format);
    std::optional<EvalValue> result;
    if (std::optional<double> x = number_to_format(value)) result = format_number_value(*x, format_text, date1904);
    else if (value.kind == EvalValue::Kind::Text) result = format_text_value(value.text.str(), format_text);
    else result = EvalValue::make_text(to_text(value));
    if (result) return *result;
    return EvalValue::unsupported(fmt::format("TEXT format '{}' is not supported", format_text));
}

// The text argument of the functions below, converted; an error stops the call.
EvalValue text_argument(EvalContext& ctx, const Expr& arg, size_t sheet, bool blank_is_zero) {
    EvalValue value = evaluate(ctx, arg, sheet);
    if (value.is_abort() || value.kind == EvalValue::Kind::Error) return value;
    if (blank_is_zero && value.kind == EvalValue::Kind::Blank) return EvalValue::make_number(0);
    coerce_to_text(value);
    return value;
}

}  // namespace

EvalValue concat_function(EvalContext& ctx, const Args& args, size_t sheet, bool whole_ranges) {
    std::string out;
    for (const Expr& arg : args) {
        if (whole_ranges) {
            // CONCAT joins every cell of a range, rows first, empty ones as
            // "" (ironcalc/tables.xlsx WithHeaders!F16: a table's headers).
            std::optional<EvalValue> stop_value;
            EvalValue stop = visit_values(ctx, arg, sheet, false, [&](const EvalValue& value, bool) {
                if (value.kind == EvalValue::Kind::Error) stop_value = value;
                else if (!append_piece(out, value)) stop_value = concat_over_cap();
                return !stop_value;
            });
            if (stop.kind != EvalValue::Kind::Blank) return stop;
            if (stop_value) return *stop_value;
            continue;
        }
        EvalValue value = evaluate(ctx, arg, sheet);
        if (value.is_abort() || value.kind == EvalValue::Kind::Error) return value;
        if (!append_piece(out, value)) return concat_over_cap();
    }
    return EvalValue::make_text(std::move(out));
}

EvalValue text_format_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.is_abort()) return value;
    EvalValue format = evaluate(ctx, args[1], sheet);
    if (format.is_abort()) return format;
    if (value.kind == EvalValue::Kind::Error) return value;
    if (format.kind == EvalValue::Kind::Error) return format;
    return format_value(value, format, ctx.workbook.date1904);
}

EvalValue text_function(EvalContext& ctx, TextFn fn, const Args& args, size_t sheet) {
    // VALUE of an empty cell is 0, though VALUE("") is #VALUE!.
    EvalValue value = text_argument(ctx, args[0], sheet, fn == TextFn::Value);
    if (value.kind != EvalValue::Kind::Text) return value;
    return one_argument(fn, value.text);
}

EvalValue text_function(EvalContext& ctx, SubstringFn fn, const Args& args, size_t sheet) {
    EvalValue value = text_argument(ctx, args[0], sheet, false);
    if (value.kind != EvalValue::Kind::Text) return value;
    return substring_function(ctx, fn, args, sheet, value);
}

}  // namespace cellvet
