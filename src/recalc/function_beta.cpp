// The beta distribution: BETA.DIST and BETADIST, BETA.INV and BETAINV, on
// [0, 1] or on the interval [A, B] the last two arguments give.
#include <algorithm>
#include <cmath>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/probability_math.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }

// The interval [A, B] from arguments `first` and `first + 1` (0 and 1 when
// left out); false with `stop` set when one is no number.
bool read_interval(EvalContext& ctx, const Args& args, size_t first, size_t sheet, double& lower, double& upper,
                   EvalValue& stop) {
    stop = number_argument(ctx, args, first, sheet, 0);
    if (stop.kind != Kind::Number) return false;
    lower = stop.number;
    stop = number_argument(ctx, args, first + 1, sheet, 1);
    if (stop.kind != Kind::Number) return false;
    upper = stop.number;
    return true;
}

// BETA.DIST(x, alpha, beta, cumulative, [A], [B]) and BETADIST(x, alpha,
// beta, [A], [B]) (`cumulative_only`).
EvalValue beta_dist(EvalContext& ctx, const Args& args, size_t sheet, bool cumulative_only) {
    double x[3];
    EvalValue stop;
    if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
    EvalValue cumulative = cumulative_only ? EvalValue::make_bool(true) : bool_argument(ctx, args, 3, sheet);
    if (cumulative.kind != Kind::Bool) return cumulative;
    double lower = 0, upper = 1;
    if (!read_interval(ctx, args, cumulative_only ? 3 : 4, sheet, lower, upper, stop)) return stop;
    const double a = x[1], b = x[2];
    if (a <= 0 || b <= 0 || lower >= upper || x[0] < lower || x[0] > upper) return num_error();
    const double width = upper - lower;
    const double z = (x[0] - lower) / width;
    const double result = cumulative.boolean ? incomplete_beta(z, a, b) : beta_density(z, a, b) / width;
    if (!std::isfinite(result)) return num_error();
    return EvalValue::make_number(result);
}

// BETA.INV(probability, alpha, beta, [A], [B]); BETAINV alike. A
// probability of 0 or 1 is #NUM! (ironcalc/BETADIST_BETAINV.xlsx H68:H69).
EvalValue beta_inv(EvalContext& ctx, const Args& args, size_t sheet) {
    double x[3];
    EvalValue stop;
    if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
    double lower = 0, upper = 1;
    if (!read_interval(ctx, args, 3, sheet, lower, upper, stop)) return stop;
    const double p = x[0], a = x[1], b = x[2];
    if (p <= 0 || p >= 1 || a <= 0 || b <= 0 || lower >= upper) return num_error();
    const double z = inverse_incomplete_beta(p, a, b);
    const double result = lower + z * (upper - lower);
    // Where the distribution is nearly flat at the answer, the last bits of
    // the probability move the answer past the comparison's tolerance: the
    // application's search and this one then end apart (BETA.INV of
    // 0.9999999999999962 is cached as 1.199999004 where 1.199999 is exact:
    // ironcalc/BETADIST_BETAINV.xlsx H10). Such an answer proves nothing.
    const double probability_noise = 1e-14 * std::min(p, 1 - p) + (p > 0.5 ? 4.5e-16 : 0);
    const double moved = probability_noise / beta_density(z, a, b) * (upper - lower);
    if (!(moved <= 1e-10 * std::max(1.0, std::fabs(result))))
        return EvalValue::unsupported("BETA.INV where the distribution is too flat to fix the answer's digits");
    return EvalValue::make_number(result);
}

}  // namespace

EvalValue beta_function(EvalContext& ctx, BetaFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case BetaFn::BetaDist: return beta_dist(ctx, args, sheet, false);
        case BetaFn::BetaDistLegacy: return beta_dist(ctx, args, sheet, true);
        case BetaFn::BetaInv: return beta_inv(ctx, args, sheet);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
