// The binomial family: BINOM.DIST (BINOMDIST), BINOM.DIST.RANGE, BINOM.INV
// (CRITBINOM) and NEGBINOM.DIST (NEGBINOMDIST). Counts are truncated to
// whole numbers; tails are summed term by term, which keeps far tails
// exact, and past a million terms read from the incomplete beta function.
#include <cmath>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/probability_math.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

constexpr double kMaxSummedTerms = 1e6;
// Trials past this many the application's limits are unknown: some such
// calls give #NUM! there, so none is judged.
constexpr double kMaxTrials = 2147483647;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }

EvalValue too_many_trials() {
    return EvalValue::unsupported("a binomial distribution of more than 2147483647 trials is not evaluated");
}

// Work units for summing `terms` probabilities, one per sixteen.
bool charge_terms(EvalContext& ctx, double terms) { return ctx.budget.spend(uint64_t(terms / 16) + 1); }

// P(first <= X <= last) for X binomial(n, p), 0 <= first <= last <= n.
double binomial_between(double first, double last, double n, double p) {
    if (last - first + 1 <= kMaxSummedTerms) {
        double sum = 0;
        for (double k = first; k <= last; ++k) sum += binomial_probability(k, n, p);
        return sum;
    }
    // P(X <= k) = I_{1-p}(n - k, k + 1).
    const auto at_most = [&](double k) { return k < 0 ? 0 : k >= n ? 1 : incomplete_beta(1 - p, n - k, k + 1); };
    return at_most(last) - at_most(first - 1);
}

// P(X <= k) for X binomial, from whichever tail is shorter to sum.
double binomial_cumulative(double k, double n, double p) {
    if (k + 1 <= kMaxSummedTerms || n - k > kMaxSummedTerms) return binomial_between(0, k, n, p);
    return 1 - binomial_between(k + 1, n, n, p);
}

// BINOM.DIST(successes, trials, probability, cumulative); BINOMDIST alike.
EvalValue binom_dist(EvalContext& ctx, const Args& args, size_t sheet) {
    double x[3];
    EvalValue stop;
    if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
    EvalValue cumulative = bool_argument(ctx, args, 3, sheet);
    if (cumulative.kind != Kind::Bool) return cumulative;
    const double k = std::trunc(x[0]), n = std::trunc(x[1]), p = x[2];
    if (n < 0 || k < 0 || k > n || p < 0 || p > 1) return num_error();
    if (n > kMaxTrials) return too_many_trials();
    if (!cumulative.boolean) return EvalValue::make_number(binomial_probability(k, n, p));
    if (!charge_terms(ctx, std::min(k + 1, n - k))) return budget_exhausted(ctx);
    return EvalValue::make_number(binomial_cumulative(k, n, p));
}

// BINOM.DIST.RANGE(trials, probability, successes, [successes2]): the
// chance of successes to successes2 (or exactly successes).
EvalValue binom_dist_range(EvalContext& ctx, const Args& args, size_t sheet) {
    double x[4];
    EvalValue stop;
    if (!read_numbers(ctx, args, sheet, args.size(), x, stop)) return stop;
    const double n = std::trunc(x[0]), p = x[1], first = std::trunc(x[2]);
    const double last = args.size() > 3 ? std::trunc(x[3]) : first;
    if (n < 0 || p < 0 || p > 1 || first < 0 || first > n || last < first || last > n) return num_error();
    if (n > kMaxTrials) return too_many_trials();
    if (!charge_terms(ctx, std::min(last - first + 1, kMaxSummedTerms))) return budget_exhausted(ctx);
    return EvalValue::make_number(binomial_between(first, last, n, p));
}

// BINOM.INV(trials, probability, alpha); CRITBINOM alike: the fewest
// successes whose cumulative chance reaches alpha. A certain success and an
// alpha of 0 or 1 are #NUM! (ironcalc/BINOM.xlsx BINOM.INV).
EvalValue binom_inv(EvalContext& ctx, const Args& args, size_t sheet) {
    double x[3];
    EvalValue stop;
    if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
    const double n = std::trunc(x[0]), p = x[1], alpha = x[2];
    if (n < 0 || p < 0 || p >= 1 || alpha <= 0 || alpha >= 1) return num_error();
    if (n > kMaxTrials) return too_many_trials();
    // A certain success is #NUM!; whether an impossible one is too, no
    // cached value shows.
    if (p == 0) return EvalValue::unsupported("BINOM.INV of a probability of 0 is not evaluated");
    if (n + 1 <= kMaxSummedTerms) {
        if (!charge_terms(ctx, n + 1)) return budget_exhausted(ctx);
        double sum = 0;
        for (double k = 0; k < n; ++k) {
            sum += binomial_probability(k, n, p);
            if (sum >= alpha) return EvalValue::make_number(k);
        }
        return EvalValue::make_number(n);
    }
    // Halving over k with the cumulative chance from the incomplete beta.
    double lo = 0, hi = n;
    while (lo < hi) {
        const double mid = std::floor(lo + (hi - lo) / 2);
        if (incomplete_beta(1 - p, n - mid, mid + 1) >= alpha) hi = mid;
        else lo = mid + 1;
    }
    return EvalValue::make_number(lo);
}

// NEGBINOM.DIST(failures, successes, probability, cumulative), and
// NEGBINOMDIST (`density_only`): failures before the successes-th success.
EvalValue negbinom_dist(EvalContext& ctx, const Args& args, size_t sheet, bool density_only) {
    double x[3];
    EvalValue stop;
    if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
    EvalValue cumulative = density_only ? EvalValue::make_bool(false) : bool_argument(ctx, args, 3, sheet);
    if (cumulative.kind != Kind::Bool) return cumulative;
    const double f = std::trunc(x[0]), s = std::trunc(x[1]), p = x[2];
    if (f < 0 || s < 1 || p <= 0 || p >= 1) return num_error();
    // P(F = j) = s / (s + j) * P(X = s) for X binomial(s + j, p).
    const auto density = [&](double j) { return s / (s + j) * binomial_probability(s, s + j, p); };
    if (!cumulative.boolean) return EvalValue::make_number(density(f));
    if (f + 1 > kMaxSummedTerms) return EvalValue::make_number(incomplete_beta(p, s, f + 1));
    if (!charge_terms(ctx, f + 1)) return budget_exhausted(ctx);
    double sum = 0;
    for (double j = 0; j <= f; ++j) sum += density(j);
    return EvalValue::make_number(sum);
}

}  // namespace

EvalValue binomial_function(EvalContext& ctx, BinomialFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case BinomialFn::BinomDist: return binom_dist(ctx, args, sheet);
        case BinomialFn::BinomDistRange: return binom_dist_range(ctx, args, sheet);
        case BinomialFn::BinomInv: return binom_inv(ctx, args, sheet);
        case BinomialFn::NegBinomDist: return negbinom_dist(ctx, args, sheet, false);
        case BinomialFn::NegBinomDistLegacy: return negbinom_dist(ctx, args, sheet, true);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
