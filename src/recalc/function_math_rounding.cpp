// Math that rounds to multiples and counts: CEILING and FLOOR with their
// .MATH and .PRECISE forms, MROUND, QUOTIENT, EVEN, ODD, FACT, COMBIN, COMBINA,
// ATAN2, and PRODUCT, SUMSQ, GCD and LCM over ranges.
#include <cmath>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }

EvalValue finite_or_num_error(double r) {
    if (!std::isfinite(r)) return num_error();
    return EvalValue::make_number(r);
}

// A quotient cut to the 15 significant digits the application works with
// before it is rounded, so 0.7/0.1 (6.999999999999999) counts as 7.
double cut_to_15_digits(double q) {
    if (!std::isfinite(q) || q == 0) return q;
    return parse_decimal(fmt::format("{:.15g}", q)).value_or(q);
}

double round_up(double q) { return std::ceil(q); }
double round_down(double q) { return std::floor(q); }
double round_half_away(double q) { return std::round(q); }

// x rounded to a multiple of `step` by `round` (one of the three above);
// the product is cut to 15 digits too, so 7 * 0.1 is 0.7 as shown.
double to_multiple(double x, double step, double (*round)(double)) {
    return cut_to_15_digits(round(cut_to_15_digits(x / step)) * step);
}

[[gnu::noinline]] EvalValue multiple_of(RoundingFn fn, double x, double step, double mode) {
    const double size = std::fabs(step);
    switch (fn) {
        case RoundingFn::Ceiling:
            if (step == 0) return EvalValue::make_number(0);
            if (x > 0 && step < 0) return num_error();
            return finite_or_num_error(to_multiple(x, step, round_up));
        case RoundingFn::Floor:
            if (step == 0) return x == 0 ? EvalValue::make_number(0) : EvalValue::make_error("#DIV/0!");
            if (x > 0 && step < 0) return num_error();
            return finite_or_num_error(to_multiple(x, step, round_down));
        case RoundingFn::CeilingMath:
            // Negative numbers go toward zero unless the mode is non-zero.
            if (size == 0) return EvalValue::make_number(0);
            return finite_or_num_error(to_multiple(x, size, x < 0 && mode != 0 ? round_down : round_up));
        case RoundingFn::FloorMath:
            if (size == 0) return EvalValue::make_number(0);
            return finite_or_num_error(to_multiple(x, size, x < 0 && mode != 0 ? round_up : round_down));
        case RoundingFn::CeilingPrecise:
            if (size == 0) return EvalValue::make_number(0);
            return finite_or_num_error(to_multiple(x, size, round_up));
        case RoundingFn::FloorPrecise:
            if (size == 0) return EvalValue::make_number(0);
            return finite_or_num_error(to_multiple(x, size, round_down));
        case RoundingFn::Mround:
            if (step == 0) return EvalValue::make_number(0);
            if ((x > 0 && step < 0) || (x < 0 && step > 0)) return num_error();
            return finite_or_num_error(to_multiple(x, step, round_half_away));
        case RoundingFn::Quotient:
            if (step == 0) return EvalValue::make_error("#DIV/0!");
            return finite_or_num_error(std::trunc(cut_to_15_digits(x / step)));
        case RoundingFn::Combin:
        case RoundingFn::Combina: {
            double n = std::trunc(x);
            const double k = std::trunc(step);
            if (n < 0 || k < 0) return num_error();
            // Choosing with repetition: k of n kinds is k of n + k - 1.
            if (fn == RoundingFn::Combina) {
                if (n == 0 && k == 0) return EvalValue::make_number(1);
                n += k - 1;
            }
            if (k > n) return num_error();
            double result = 1;
            const double take = std::min(k, n - k);
            for (double i = 1; i <= take && std::isfinite(result); ++i) result = result * (n - take + i) / i;
            return finite_or_num_error(std::round(result));
        }
        case RoundingFn::Atan2:
            // ATAN2(x, y) is the angle of the point (x, y).
            if (x == 0 && step == 0) return EvalValue::make_error("#DIV/0!");
            return finite_or_num_error(std::atan2(step, x));
        case RoundingFn::Even:
        case RoundingFn::Odd:
        case RoundingFn::Fact:
        case RoundingFn::Sign:
        case RoundingFn::Product:
        case RoundingFn::SumSq:
        case RoundingFn::Gcd:
        case RoundingFn::Lcm: break;
    }
    return EvalValue::blank();  // not reached: the others take one number or a list
}

[[gnu::noinline]] EvalValue one_number(RoundingFn fn, double x) {
    switch (fn) {
        case RoundingFn::Even: {
            double up = std::ceil(cut_to_15_digits(std::fabs(x)) / 2) * 2;
            return finite_or_num_error(std::copysign(up, x));
        }
        case RoundingFn::Odd: {
            double up = std::ceil(cut_to_15_digits(std::fabs(x)));
            if (std::fmod(up, 2) == 0) up += 1;
            return finite_or_num_error(x < 0 ? -up : up);
        }
        case RoundingFn::Fact: {
            double n = std::trunc(x);
            if (n < 0 || n > 170) return num_error();
            double result = 1;
            for (double i = 2; i <= n; ++i) result *= i;
            return EvalValue::make_number(result);
        }
        case RoundingFn::Sign: return EvalValue::make_number(x > 0 ? 1 : x < 0 ? -1 : 0);
        case RoundingFn::Ceiling:
        case RoundingFn::Floor:
        case RoundingFn::CeilingMath:
        case RoundingFn::FloorMath:
        case RoundingFn::CeilingPrecise:
        case RoundingFn::FloorPrecise:
        case RoundingFn::Mround:
        case RoundingFn::Quotient:
        case RoundingFn::Combin:
        case RoundingFn::Combina:
        case RoundingFn::Atan2:
        case RoundingFn::Product:
        case RoundingFn::SumSq:
        case RoundingFn::Gcd:
        case RoundingFn::Lcm: break;
    }
    return EvalValue::blank();  // not reached: the others take two numbers or a list
}

double gcd_of(double a, double b) {
    while (b != 0) {
        double r = std::fmod(a, b);
        a = b;
        b = r;
    }
    return a;
}

// Visits the values of every argument with `add`: the abort that ended the
// walk or the `failure` `add` kept, else Blank.
EvalValue visit_arguments(EvalContext& ctx, const Args& args, size_t sheet, const ValueVisitor& add,
                          const std::optional<EvalValue>& failure) {
    for (const Expr& arg : args) {
        EvalValue stop = visit_values(ctx, arg, sheet, false, add);
        if (stop.kind != Kind::Blank) return stop;
        if (failure) return *failure;
    }
    return EvalValue::blank();
}

// PRODUCT and SUMSQ: numbers in references count and their texts and truth
// values are passed over; values written as arguments are converted. The
// first error is the result.
[[gnu::noinline]] EvalValue number_list(EvalContext& ctx, RoundingFn fn, const Args& args, size_t sheet) {
    double result = fn == RoundingFn::Product ? 1 : 0;
    uint64_t count = 0;
    std::optional<EvalValue> failure;
    auto add = [&](const EvalValue& value, bool from_reference) {
        EvalValue x = value;
        if (from_reference && value.kind != Kind::Number && value.kind != Kind::Error) return true;
        if (value.kind == Kind::Blank && !from_reference && fn == RoundingFn::Product) return true;
        coerce_to_number(x);
        if (x.kind == Kind::Error) {
            failure = x;
            return false;
        }
        if (fn == RoundingFn::Product) result *= x.number;
        else result += x.number * x.number;
        ++count;
        return true;
    };
    if (EvalValue end = visit_arguments(ctx, args, sheet, add, failure); end.kind != Kind::Blank) return end;
    if (fn == RoundingFn::Product && count == 0) return EvalValue::make_number(0);
    return finite_or_num_error(result);
}

// GCD and LCM, Analysis ToolPak functions: every value is converted first,
// and a text that is no number, a truth value (in a cell too) or an error
// ends the call there; an argument left out is "#N/A". Blank cells are
// passed over, but with no number at all the result is "#VALUE!". Only then
// is a negative number (-0.4 too) or one past 2^53 "#NUM!".
[[gnu::noinline]] EvalValue integer_list(EvalContext& ctx, RoundingFn fn, const Args& args, size_t sheet) {
    double result = 0;
    uint64_t count = 0;
    bool out_of_range = false;
    std::optional<EvalValue> failure;
    auto add = [&](const EvalValue& value, bool from_reference) {
        if (value.kind == Kind::Blank && from_reference) return true;
        EvalValue x = value;
        if (value.kind == Kind::Blank) x = EvalValue::make_error("#N/A");
        if (value.kind == Kind::Bool) x = EvalValue::make_error("#VALUE!");
        coerce_to_number(x);
        if (x.kind == Kind::Error) {
            failure = x;
            return false;
        }
        const double v = std::trunc(x.number);
        if (x.number < 0 || v >= 9007199254740992.0) out_of_range = true;
        if (out_of_range) return true;
        if (fn == RoundingFn::Gcd) result = gcd_of(result, v);
        else if (count == 0 || result == 0 || v == 0) result = count == 0 ? v : 0;
        else result = result / gcd_of(result, v) * v;
        ++count;
        return true;
    };
    if (EvalValue end = visit_arguments(ctx, args, sheet, add, failure); end.kind != Kind::Blank) return end;
    if (out_of_range) return num_error();
    if (count == 0) return EvalValue::make_error("#VALUE!");
    return finite_or_num_error(result);
}

}  // namespace

EvalValue rounding_function(EvalContext& ctx, RoundingFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case RoundingFn::Product:
        case RoundingFn::SumSq: return number_list(ctx, fn, args, sheet);
        case RoundingFn::Gcd:
        case RoundingFn::Lcm: return integer_list(ctx, fn, args, sheet);
        case RoundingFn::Even:
        case RoundingFn::Odd:
        case RoundingFn::Fact:
        case RoundingFn::Sign: {
            EvalValue x = number_argument(ctx, args, 0, sheet);
            if (x.kind != Kind::Number) return x;
            return one_number(fn, x.number);
        }
        case RoundingFn::Ceiling:
        case RoundingFn::Floor:
        case RoundingFn::CeilingMath:
        case RoundingFn::FloorMath:
        case RoundingFn::CeilingPrecise:
        case RoundingFn::FloorPrecise:
        case RoundingFn::Mround:
        case RoundingFn::Quotient:
        case RoundingFn::Combin:
        case RoundingFn::Combina:
        case RoundingFn::Atan2: break;
    }
    const bool toolpak = fn == RoundingFn::Mround || fn == RoundingFn::Quotient;
    EvalValue x = toolpak ? toolpak_number_argument(ctx, args, 0, sheet) : number_argument(ctx, args, 0, sheet);
    if (x.kind != Kind::Number) return x;
    // The significance of the .MATH and .PRECISE forms is 1 when left out, or -1 for
    // a negative number in CEILING.MATH / FLOOR.MATH (its sign is ignored anyway).
    EvalValue step = toolpak ? toolpak_number_argument(ctx, args, 1, sheet, 1) : number_argument(ctx, args, 1, sheet, 1);
    if (step.kind != Kind::Number) return step;
    EvalValue mode = number_argument(ctx, args, 2, sheet, 0);
    if (mode.kind != Kind::Number) return mode;
    return multiple_of(fn, x.number, step.number, mode.number);
}

}  // namespace cellvet
