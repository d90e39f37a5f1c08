// EXPON.DIST, POISSON.DIST, WEIBULL.DIST and the t distribution (T.DIST,
// T.DIST.RT, T.DIST.2T), with their older names EXPONDIST, POISSON,
// WEIBULL and TDIST.
#include <cmath>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/probability_math.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

constexpr double kMaxSummedTerms = 1e6;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }

EvalValue finite_or_num_error(double r) { return std::isfinite(r) ? EvalValue::make_number(r) : num_error(); }

// The numbers of `count` arguments, then the truth value after them.
bool read_numbers_and_flag(EvalContext& ctx, const Args& args, size_t sheet, size_t count, double* out, bool& flag,
                           EvalValue& stop) {
    if (!read_numbers(ctx, args, sheet, count, out, stop)) return false;
    stop = bool_argument(ctx, args, count, sheet);
    if (stop.kind != Kind::Bool) return false;
    flag = stop.boolean;
    return true;
}

// EXPON.DIST(x, lambda, cumulative).
EvalValue expon_dist(const double* x, bool cumulative) {
    const double value = x[0], rate = x[1];
    if (value < 0 || rate <= 0) return num_error();
    return finite_or_num_error(cumulative ? -std::expm1(-rate * value) : rate * std::exp(-rate * value));
}

// WEIBULL.DIST(x, alpha, beta, cumulative).
EvalValue weibull_dist(const double* x, bool cumulative) {
    const double value = x[0], shape = x[1], scale = x[2];
    if (value < 0 || shape <= 0 || scale <= 0) return num_error();
    const double power = std::pow(value / scale, shape);
    if (cumulative) return finite_or_num_error(-std::expm1(-power));
    return finite_or_num_error(shape / scale * std::pow(value / scale, shape - 1) * std::exp(-power));
}

// POISSON.DIST(x, mean, cumulative): x truncated to a whole number.
EvalValue poisson_dist(EvalContext& ctx, const double* x, bool cumulative) {
    const double k = std::trunc(x[0]), mean = x[1];
    if (k < 0 || mean < 0) return num_error();
    if (!cumulative) return finite_or_num_error(poisson_probability(k, mean));
    if (k + 1 > kMaxSummedTerms)
        return EvalValue::unsupported("a cumulative Poisson chance of more than a million terms is not evaluated");
    if (!ctx.budget.spend(uint64_t(k / 16) + 1)) return budget_exhausted(ctx);
    double sum = 0;
    for (double j = 0; j <= k; ++j) sum += poisson_probability(j, mean);
    return finite_or_num_error(sum);
}

// Degrees of freedom below 1 are #NUM!; a fractional count is left alone,
// since whether the application truncates it here no cached value shows.
bool whole_degrees(double df, EvalValue& stop) {
    if (df < 1) return stop = num_error(), false;
    if (df != std::trunc(df)) {
        stop = EvalValue::unsupported("a t distribution with fractional degrees of freedom is not evaluated");
        return false;
    }
    return true;
}

// P(|T| > t) for t >= 0.
double t_two_tails(double t, double df) { return incomplete_beta(df / (df + t * t), df / 2, 0.5); }

double t_cumulative(double t, double df) {
    const double tail = t_two_tails(std::fabs(t), df) / 2;
    return t < 0 ? tail : 1 - tail;
}

double t_density(double t, double df) {
    return std::exp(std::lgamma((df + 1) / 2) - std::lgamma(df / 2) - 0.5 * std::log(df * kPi) -
                    (df + 1) / 2 * std::log1p(t * t / df));
}

// T.DIST(x, df, cumulative). The density with no degrees of freedom divides
// by zero (formulas/test.xlsx STATISTICAL!R102).
EvalValue t_dist(const double* x, bool cumulative) {
    const double t = x[0], df = x[1];
    if (!cumulative && df == 0) return EvalValue::make_error("#DIV/0!");
    EvalValue stop;
    if (!whole_degrees(df, stop)) return stop;
    return finite_or_num_error(cumulative ? t_cumulative(t, df) : t_density(t, df));
}

}  // namespace

EvalValue probability_function(EvalContext& ctx, ProbabilityFn fn, const Args& args, size_t sheet) {
    double x[3] = {0, 0, 0};
    bool flag = false;
    EvalValue stop;
    switch (fn) {
        case ProbabilityFn::ExponDist:
            if (!read_numbers_and_flag(ctx, args, sheet, 2, x, flag, stop)) return stop;
            return expon_dist(x, flag);
        case ProbabilityFn::PoissonDist:
            if (!read_numbers_and_flag(ctx, args, sheet, 2, x, flag, stop)) return stop;
            return poisson_dist(ctx, x, flag);
        case ProbabilityFn::WeibullDist:
            if (!read_numbers_and_flag(ctx, args, sheet, 3, x, flag, stop)) return stop;
            return weibull_dist(x, flag);
        case ProbabilityFn::TDist:
            if (!read_numbers_and_flag(ctx, args, sheet, 2, x, flag, stop)) return stop;
            return t_dist(x, flag);
        case ProbabilityFn::TDistRt:
            if (!read_numbers(ctx, args, sheet, 2, x, stop)) return stop;
            if (!whole_degrees(x[1], stop)) return stop;
            return finite_or_num_error(1 - t_cumulative(x[0], x[1]));
        case ProbabilityFn::TDist2T:
            if (!read_numbers(ctx, args, sheet, 2, x, stop)) return stop;
            if (x[0] < 0) return num_error();
            if (!whole_degrees(x[1], stop)) return stop;
            return finite_or_num_error(t_two_tails(x[0], x[1]));
        case ProbabilityFn::TDistLegacy: {
            // TDIST(x, df, tails): one or two upper tails of a non-negative x.
            if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
            const double tails = std::trunc(x[2]);
            if (x[0] < 0 || (tails != 1 && tails != 2)) return num_error();
            if (!whole_degrees(x[1], stop)) return stop;
            return finite_or_num_error(t_two_tails(x[0], x[1]) / (tails == 1 ? 2 : 1));
        }
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
