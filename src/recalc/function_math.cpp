// One- and two-argument math. Every infinite or NaN result is "#NUM!".
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_groups.h"

namespace cellvet {
namespace {

EvalValue finite_or_num_error(double r) {
    if (!std::isfinite(r)) return EvalValue::make_error("#NUM!");
    return EvalValue::make_number(r);
}

[[gnu::noinline]] EvalValue one_argument(Fn fn, double x) {
    switch (fn) {
        case Fn::Abs: return finite_or_num_error(std::fabs(x));
        case Fn::Int: return finite_or_num_error(std::floor(x));
        case Fn::Exp: return finite_or_num_error(std::exp(x));
        case Fn::Sin: return finite_or_num_error(std::sin(x));
        case Fn::Cos: return finite_or_num_error(std::cos(x));
        case Fn::Tan: return finite_or_num_error(std::tan(x));
        case Fn::Sqrt:
            if (x < 0) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::sqrt(x));
        case Fn::Ln:
            if (x <= 0) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::log(x));
        default:
            if (x <= 0) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::log10(x));
    }
}

// Digits of ROUND and its kin: truncated to a 32-bit integer, NaN as 0.
int64_t round_digits(double y) {
    if (std::isnan(y)) return 0;
    double t = std::trunc(y);
    if (t < double(INT32_MIN)) return INT32_MIN;
    if (t > double(INT32_MAX)) return INT32_MAX;
    return int64_t(t);
}

// 10^e by repeated squaring, e >= 0.
double power_of_ten(int64_t e) {
    double result = 1, base = 10;
    while (e > 0) {
        if (e & 1) result *= base;
        base *= base;
        e >>= 1;
    }
    return result;
}

[[gnu::noinline]] EvalValue two_arguments(Fn fn, double x, double y) {
    switch (fn) {
        case Fn::Mod:
            if (y == 0) return EvalValue::make_error("#DIV/0!");
            return finite_or_num_error(x - y * std::floor(x / y));
        case Fn::Power: return finite_or_num_error(std::pow(x, y));
        case Fn::Log:
            if (y == 1 || x <= 0 || y <= 0) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::log(x) / std::log(y));
        default: break;
    }
    int64_t d = round_digits(y);
    double f = d >= 0 ? power_of_ten(d) : 1 / power_of_ten(-d);
    double scaled = x * f;
    double rounded = std::round(scaled);
    if (fn != Fn::Round) {
        // ROUNDUP goes away from zero and ROUNDDOWN toward it, as in the
        // application. The scaled value is first cut to the 15 significant
        // digits the application works with, so that 0.1*3 (0.30000000000000004)
        // rounds up to 0.3 at one digit, not 0.4.
        double digits15 = std::strtod(fmt::format("{:.15g}", scaled).c_str(), nullptr);
        rounded = std::trunc(digits15);
        if (fn == Fn::RoundUp && rounded != digits15) rounded += digits15 < 0 ? -1 : 1;
    }
    return finite_or_num_error(rounded / f);
}

bool takes_two(Fn fn) {
    return fn == Fn::Mod || fn == Fn::Power || fn == Fn::Log || fn == Fn::Round || fn == Fn::RoundUp ||
           fn == Fn::RoundDown;
}

}  // namespace

// The first argument is converted (and may fail) before the second is evaluated.
EvalValue math_function(EvalContext& ctx, Fn fn, const Args& args, size_t sheet) {
    EvalValue first = evaluate(ctx, args[0], sheet);
    if (first.is_abort()) return first;
    coerce_to_number(first);
    if (first.kind == EvalValue::Kind::Error) return first;
    if (!takes_two(fn)) return one_argument(fn, first.number);
    // LOG's base is 10 when left out.
    if (args.size() == 1) return two_arguments(fn, first.number, 10);
    EvalValue second = evaluate(ctx, args[1], sheet);
    if (second.is_abort()) return second;
    coerce_to_number(second);
    if (second.kind == EvalValue::Kind::Error) return second;
    return two_arguments(fn, first.number, second.number);
}

}  // namespace cellvet
