// CORREL, PEARSON, RSQ, SLOPE, INTERCEPT, FORECAST(.LINEAR) and the
// covariances: two lists paired position by position, where only the
// positions holding a number in both lists count.
#include <cmath>
#include <utility>
#include <vector>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/number_lists.h"
#include "recalc/statistics_math.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue div0_error() { return EvalValue::make_error("#DIV/0!"); }

struct Pairs {
    std::vector<double> xs, ys;
};

bool is_null_error(const EvalValue& value) { return value.kind == Kind::Error && value.text == "#NULL!"; }

// Lists of different lengths are "#N/A"; else the first error met position
// by position, the first list's before the second's, is the result. A
// #NULL! in the first list passes over its whole position, the second
// list's error with it: PEARSON(O77:P77,Q77:R77) over #NULL!, #NUM! and
// #REF!, #DIV/0! is #NUM! (formulas/test.xlsx STATISTICAL!AD77, also AD26,
// AD55; AB77 shows the first list's error before a #NULL! in the second).
EvalValue read_pairs(EvalContext& ctx, const Expr& x_arg, const Expr& y_arg, size_t sheet, Pairs& out) {
    std::vector<EvalValue> xs, ys;
    EvalValue stop = collect_positions(ctx, x_arg, sheet, xs);
    if (stop.kind != Kind::Blank) return stop;
    stop = collect_positions(ctx, y_arg, sheet, ys);
    if (stop.kind != Kind::Blank) return stop;
    if (xs.size() != ys.size()) return EvalValue::make_error("#N/A");
    for (size_t i = 0; i < xs.size(); ++i) {
        if (is_null_error(xs[i])) continue;
        if (xs[i].kind == Kind::Error) return xs[i];
        if (ys[i].kind == Kind::Error) return ys[i];
        if (xs[i].kind == Kind::Number && ys[i].kind == Kind::Number) {
            out.xs.push_back(xs[i].number);
            out.ys.push_back(ys[i].number);
        }
    }
    return EvalValue::blank();
}

struct Moments {
    double mean_x = 0, mean_y = 0;
    double sxx = 0, syy = 0, sxy = 0;  // sums of products of deviations
};

Moments moments_of(const Pairs& p) {
    Moments m;
    m.mean_x = mean_of(p.xs);
    m.mean_y = mean_of(p.ys);
    for (size_t i = 0; i < p.xs.size(); ++i) {
        const double dx = p.xs[i] - m.mean_x, dy = p.ys[i] - m.mean_y;
        m.sxx += dx * dx;
        m.syy += dy * dy;
        m.sxy += dx * dy;
    }
    return m;
}

EvalValue paired_statistic(RegressionFn fn, const Pairs& p, double x) {
    const double n = double(p.xs.size());
    if (n == 0) return div0_error();
    const Moments m = moments_of(p);
    switch (fn) {
        case RegressionFn::Correl:
        case RegressionFn::Rsq: {
            if (m.sxx == 0 || m.syy == 0) return div0_error();
            const double r = m.sxy / std::sqrt(m.sxx * m.syy);
            return EvalValue::make_number(fn == RegressionFn::Rsq ? r * r : r);
        }
        case RegressionFn::Slope:
            if (m.sxx == 0) return div0_error();
            return EvalValue::make_number(m.sxy / m.sxx);
        case RegressionFn::Intercept:
            if (m.sxx == 0) return div0_error();
            return EvalValue::make_number(m.mean_y - m.sxy / m.sxx * m.mean_x);
        case RegressionFn::Forecast:
            if (m.sxx == 0) return div0_error();
            return EvalValue::make_number(m.mean_y + m.sxy / m.sxx * (x - m.mean_x));
        case RegressionFn::CovarianceP: return EvalValue::make_number(m.sxy / n);
        case RegressionFn::CovarianceS:
            if (n < 2) return div0_error();
            return EvalValue::make_number(m.sxy / (n - 1));
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace

// SLOPE, INTERCEPT and FORECAST take the known y values before the known x
// values; the others are symmetric.
EvalValue regression_function(EvalContext& ctx, RegressionFn fn, const Args& args, size_t sheet) {
    double x = 0;
    size_t first = 0;
    if (fn == RegressionFn::Forecast) {
        EvalValue target = number_argument(ctx, args, 0, sheet);
        if (target.kind != Kind::Number) return target;
        x = target.number;
        first = 1;
    }
    const bool y_first = fn == RegressionFn::Slope || fn == RegressionFn::Intercept || fn == RegressionFn::Forecast;
    Pairs pairs;
    EvalValue stop = read_pairs(ctx, args[first], args[first + 1], sheet, pairs);
    if (stop.kind != Kind::Blank) return stop;
    if (y_first) std::swap(pairs.xs, pairs.ys);
    return paired_statistic(fn, pairs, x);
}

}  // namespace cellvet
