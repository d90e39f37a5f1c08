// One- and two-argument math: arithmetic, rounding, logarithms and the
// trigonometric and hyperbolic set. Every infinite or NaN result is "#NUM!".
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"

namespace cellvet {
namespace {

EvalValue finite_or_num_error(double r) {
    if (!std::isfinite(r)) return EvalValue::make_error("#NUM!");
    return EvalValue::make_number(r);
}

// How far TAN, COT, SEC and CSC move, relatively, when x moves by its last
// bit, over the comparison's tolerance. Within about 1e-6 of a pole the
// result turns on how x is reduced by multiples of pi, which the application
// does its own way (COT(PI()-1E-12) is cached as -999788629259.2 where the
// C library gives -999788679403.6): such a result proves nothing either way.
bool near_a_pole(double x) {
    constexpr double kLastBit = 2.220446049250313e-16, kTolerance = 1e-9;
    const double sin_cos = std::fabs(std::sin(x) * std::cos(x));
    return std::fabs(x) * kLastBit > kTolerance * sin_cos;
}

[[gnu::noinline]] EvalValue one_argument(MathFn fn, double x) {
    if ((fn == MathFn::Tan || fn == MathFn::Cot || fn == MathFn::Sec || fn == MathFn::Csc) && x != 0 &&
        near_a_pole(x))
        return EvalValue::unsupported("a tangent, cotangent, secant or cosecant within a hair of its pole turns on "
                                      "the argument's last bits");
    switch (fn) {
        case MathFn::Abs: return finite_or_num_error(std::fabs(x));
        case MathFn::Int: return finite_or_num_error(std::floor(x));
        case MathFn::Exp: return finite_or_num_error(std::exp(x));
        case MathFn::Sin: return finite_or_num_error(std::sin(x));
        case MathFn::Cos: return finite_or_num_error(std::cos(x));
        case MathFn::Tan: return finite_or_num_error(std::tan(x));
        case MathFn::Sqrt:
            if (x < 0) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::sqrt(x));
        case MathFn::Ln:
            if (x <= 0) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::log(x));
        case MathFn::Log10:
            if (x <= 0) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::log10(x));
        case MathFn::Asin:
        case MathFn::Acos:
            if (x < -1 || x > 1) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(fn == MathFn::Asin ? std::asin(x) : std::acos(x));
        case MathFn::Atan: return finite_or_num_error(std::atan(x));
        case MathFn::Sinh: return finite_or_num_error(std::sinh(x));
        case MathFn::Cosh: return finite_or_num_error(std::cosh(x));
        case MathFn::Tanh: return finite_or_num_error(std::tanh(x));
        case MathFn::Asinh: return finite_or_num_error(std::asinh(x));
        case MathFn::Acosh:
            if (x < 1) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::acosh(x));
        case MathFn::Atanh:
            if (x <= -1 || x >= 1) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::atanh(x));
        case MathFn::Radians: return finite_or_num_error(x * kPi / 180);
        case MathFn::Degrees: return finite_or_num_error(x * 180 / kPi);
        case MathFn::Cot:
        case MathFn::Csc:
        case MathFn::Coth:
        case MathFn::Csch: {
            // The reciprocals are "#DIV/0!" where the function they invert is 0.
            double inverse = fn == MathFn::Cot ? std::tan(x) : fn == MathFn::Csc ? std::sin(x)
                           : fn == MathFn::Coth ? std::tanh(x) : std::sinh(x);
            if (inverse == 0) return EvalValue::make_error("#DIV/0!");
            return finite_or_num_error(1 / inverse);
        }
        case MathFn::Acot: return finite_or_num_error(kPi / 2 - std::atan(x));
        case MathFn::Acoth:
            // atanh(1/x), written so that x just above 1 keeps its digits.
            if (x >= -1 && x <= 1) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::copysign(0.5 * std::log1p(2 / (std::fabs(x) - 1)), x));
        case MathFn::Sec: return finite_or_num_error(1 / std::cos(x));
        case MathFn::Sech: return finite_or_num_error(1 / std::cosh(x));
    }
    return EvalValue::blank();  // not reached: every member is named above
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

[[gnu::noinline]] EvalValue two_arguments(BinaryMathFn fn, double x, double y) {
    switch (fn) {
        case BinaryMathFn::Mod:
            if (y == 0) return EvalValue::make_error("#DIV/0!");
            return finite_or_num_error(x - y * std::floor(x / y));
        case BinaryMathFn::Power: return power(x, y);
        case BinaryMathFn::Log:
            if (y == 1 || x <= 0 || y <= 0) return EvalValue::make_error("#NUM!");
            return finite_or_num_error(std::log(x) / std::log(y));
        case BinaryMathFn::Round:
        case BinaryMathFn::RoundUp:
        case BinaryMathFn::RoundDown:
        case BinaryMathFn::Trunc: break;
    }
    int64_t d = round_digits(y);
    double f = d >= 0 ? power_of_ten(d) : 1 / power_of_ten(-d);
    // The scaled value is first cut to the 15 significant digits the
    // application works with, so 1.005*100 (100.49999999999999) rounds to 101
    // at two digits, and 0.1*3 (0.30000000000000004) rounds up to 0.3 at one
    // digit, not 0.4. ROUND then goes half away from zero, ROUNDUP away from
    // zero and ROUNDDOWN (and TRUNC) toward it.
    double digits15 = std::strtod(fmt::format("{:.15g}", x * f).c_str(), nullptr);
    double rounded = fn == BinaryMathFn::Round ? std::round(digits15) : std::trunc(digits15);
    if (fn == BinaryMathFn::RoundUp && rounded != digits15) rounded += digits15 < 0 ? -1 : 1;
    return finite_or_num_error(rounded / f);
}

}  // namespace

EvalValue math_function(EvalContext& ctx, MathFn fn, const Args& args, size_t sheet) {
    EvalValue x = number_argument(ctx, args, 0, sheet);
    if (x.kind != EvalValue::Kind::Number) return x;
    return one_argument(fn, x.number);
}

// The first argument is converted (and may fail) before the second is evaluated.
EvalValue math_function(EvalContext& ctx, BinaryMathFn fn, const Args& args, size_t sheet) {
    EvalValue x = number_argument(ctx, args, 0, sheet);
    if (x.kind != EvalValue::Kind::Number) return x;
    // LOG's base is 10 when left out, TRUNC's digits 0.
    if (args.size() == 1) return two_arguments(fn, x.number, fn == BinaryMathFn::Log ? 10 : 0);
    EvalValue y = number_argument(ctx, args, 1, sheet);
    if (y.kind != EvalValue::Kind::Number) return y;
    return two_arguments(fn, x.number, y.number);
}

}  // namespace cellvet
