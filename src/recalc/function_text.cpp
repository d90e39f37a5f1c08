// Text functions. An error argument is read as its code text: these
// functions do not propagate errors (LEN(1/0) is 7).
#include <cmath>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_groups.h"
#include "recalc/number_format.h"
#include "util/text.h"

namespace cellvet {
namespace {

// Byte offset of character number `n` (0-based); the size when past the end.
size_t char_offset(std::string_view text, double n) {
    size_t pos = 0;
    for (double i = 0; i < n && pos < text.size(); ++i) next_code_point(text, pos);
    return pos;
}

// A count argument: truncated toward zero, NaN as 0, never below 0.
double count_value(double x) {
    if (std::isnan(x)) return 0;
    double t = std::trunc(x);
    return t < 0 ? 0 : t;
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

EvalValue one_argument(Fn fn, const std::string& text) {
    switch (fn) {
        case Fn::Len: return EvalValue::make_number(double(count_chars(text)));
        case Fn::Upper: return EvalValue::make_text(to_upper_full(text));
        case Fn::Lower: return EvalValue::make_text(to_lower_full(text));
        case Fn::Trim: return EvalValue::make_text(trim_runs(text));
        default:
            if (auto x = parse_decimal(text)) return EvalValue::make_number(*x);
            return EvalValue::make_error("#VALUE!");
    }
}

// The numeric argument of LEFT, RIGHT and MID, or the value to return instead.
std::optional<EvalValue> number_of(EvalContext& ctx, const Expr& arg, size_t sheet, double& out) {
    EvalValue value = evaluate(ctx, arg, sheet);
    if (value.is_abort()) return value;
    auto x = to_number(value);
    if (!x) return EvalValue::make_error(x.error());
    out = *x;
    return std::nullopt;
}

EvalValue substring_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet, const std::string& text) {
    double second = 0;
    if (auto stop = number_of(ctx, args[1], sheet, second)) return *stop;
    if (fn == Fn::Left) return EvalValue::make_text(text.substr(0, char_offset(text, count_value(second))));
    if (fn == Fn::Right) {
        double length = double(count_chars(text));
        double keep = count_value(second);
        if (keep >= length) return EvalValue::make_text(text);
        return EvalValue::make_text(text.substr(char_offset(text, length - keep)));
    }
    double third = 0;
    if (auto stop = number_of(ctx, args[2], sheet, third)) return *stop;
    double start = std::isnan(second) ? 0 : std::trunc(second);
    if (start < 1) start = 1;
    size_t begin = char_offset(text, start - 1);
    size_t end = begin + char_offset(std::string_view(text).substr(begin), count_value(third));
    return EvalValue::make_text(text.substr(begin, end - begin));
}

EvalValue concat_function(EvalContext& ctx, const Args& args, size_t sheet) {
    std::string out;
    for (const Expr& arg : args) {
        EvalValue value = evaluate(ctx, arg, sheet);
        if (value.is_abort()) return value;
        std::string piece = to_text(value);
        if (out.size() + piece.size() > kTextByteCap)
            return EvalValue::unsupported(fmt::format("concatenated text over the {}-byte cap", kTextByteCap));
        out += piece;
    }
    return EvalValue::make_text(std::move(out));
}

EvalValue text_format_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.is_abort()) return value;
    EvalValue format = evaluate(ctx, args[1], sheet);
    if (format.is_abort()) return format;
    if (value.kind != EvalValue::Kind::Number) return EvalValue::make_text(to_text(value));
    std::string format_text = to_text(format);
    if (auto result = format_number(value.number, format_text)) return *result;
    return EvalValue::unsupported(fmt::format("TEXT format '{}' is not supported", format_text));
}

}  // namespace

EvalValue text_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet) {
    if (fn == Fn::Concat || fn == Fn::Concatenate) return concat_function(ctx, args, sheet);
    if (fn == Fn::Text) return text_format_function(ctx, args, sheet);
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.is_abort()) return value;
    std::string text = to_text(value);
    if (fn == Fn::Left || fn == Fn::Right || fn == Fn::Mid) return substring_function(ctx, fn, args, sheet, text);
    return one_argument(fn, text);
}

}  // namespace cellvet
