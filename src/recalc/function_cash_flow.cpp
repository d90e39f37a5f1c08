// Series of cash flows: NPV and IRR at regular periods, XNPV at dates.
// IRR is found by Newton's method from the guess, with the application's
// step count and tolerance, and is "#NUM!" when it would not converge.
// (XIRR is not evaluated: the application stops its search about 1e-8 from
// the root, by steps this Newton search does not retrace, so its cached
// values would not agree to the checked tolerance.)
#include <cmath>
#include <vector>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/number_lists.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }

// IRR tries 20 steps and is done within 0.00001 %.
constexpr int kIrrSteps = 20;
constexpr double kIrrTolerance = 1e-7;

// A flow and when it comes, in periods (NPV, IRR) or years (XNPV) from the first.
struct Flow {
    double amount;
    double when;
};

// The flows discounted at `rate`, and the derivative of that by the rate.
void discounted(const std::vector<Flow>& flows, double rate, double& value, double& slope) {
    value = slope = 0;
    for (const Flow& f : flows) {
        const double factor = std::pow(1 + rate, f.when);
        value += f.amount / factor;
        slope -= f.when * f.amount / (factor * (1 + rate));
    }
}

// A rate of return needs money both paid and received.
bool has_both_signs(const std::vector<Flow>& flows) {
    bool positive = false, negative = false;
    for (const Flow& f : flows) {
        positive = positive || f.amount > 0;
        negative = negative || f.amount < 0;
    }
    return positive && negative;
}

EvalValue rate_of_return(const std::vector<Flow>& flows, double guess) {
    if (!has_both_signs(flows)) return num_error();
    double rate = guess;
    for (int step = 0; step < kIrrSteps; ++step) {
        double value, slope;
        discounted(flows, rate, value, slope);
        if (slope == 0 || !std::isfinite(value) || !std::isfinite(slope)) return num_error();
        const double next = rate - value / slope;
        if (!std::isfinite(next) || next <= -1) return num_error();
        if (std::fabs(next - rate) < kIrrTolerance) return EvalValue::make_number(next);
        rate = next;
    }
    return num_error();
}

// The values and dates of XNPV, paired: lists of different lengths,
// a date before the first, or an empty list are "#NUM!"; a value or date that
// is not a number is "#VALUE!".
EvalValue dated_flows(EvalContext& ctx, const Expr& values_arg, const Expr& dates_arg, size_t sheet,
                      std::vector<Flow>& out) {
    std::vector<EvalValue> values, dates;
    EvalValue stop = collect_positions(ctx, values_arg, sheet, values);
    if (stop.kind != Kind::Blank) return stop;
    stop = collect_positions(ctx, dates_arg, sheet, dates);
    if (stop.kind != Kind::Blank) return stop;
    for (const std::vector<EvalValue>* list : {&values, &dates})
        for (const EvalValue& v : *list)
            if (v.kind == Kind::Error) return v;
    if (values.size() != dates.size() || values.empty()) return num_error();
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].kind != Kind::Number || dates[i].kind != Kind::Number)
            return EvalValue::make_error("#VALUE!");
    const double first = std::trunc(dates[0].number);
    for (size_t i = 0; i < values.size(); ++i) {
        const double day = std::trunc(dates[i].number);
        if (day < first || day < 0) return num_error();
        out.push_back({values[i].number, (day - first) / 365});
    }
    return EvalValue::blank();
}

// IRR's values: the numbers of one list, a period apart.
EvalValue periodic_flows(EvalContext& ctx, const Args& args, size_t first, size_t end, size_t sheet,
                         std::vector<Flow>& out) {
    std::vector<double> amounts;
    EvalValue stop = collect_numbers(ctx, args, first, end, sheet, ListRule::NumbersOnly, amounts);
    if (stop.kind != Kind::Blank) return stop;
    for (size_t i = 0; i < amounts.size(); ++i) out.push_back({amounts[i], double(i)});
    return EvalValue::blank();
}

double net_present_value(const std::vector<Flow>& flows, double rate) {
    double value, slope;
    discounted(flows, rate, value, slope);
    return value;
}

}  // namespace

EvalValue cash_flow_function(EvalContext& ctx, CashFlowFn fn, const Args& args, size_t sheet) {
    std::vector<Flow> flows;
    switch (fn) {
        case CashFlowFn::Npv: {
            // The first value comes one period from now.
            EvalValue rate = number_argument(ctx, args, 0, sheet);
            if (rate.kind != Kind::Number) return rate;
            EvalValue stop = periodic_flows(ctx, args, 1, args.size(), sheet, flows);
            if (stop.kind != Kind::Blank) return stop;
            if (rate.number == -1) return EvalValue::make_error("#DIV/0!");
            for (Flow& f : flows) f.when += 1;
            const double value = net_present_value(flows, rate.number);
            return std::isfinite(value) ? EvalValue::make_number(value) : num_error();
        }
        case CashFlowFn::Irr: {
            // An error among the values is "#VALUE!", whichever it is.
            EvalValue stop = periodic_flows(ctx, args, 0, 1, sheet, flows);
            if (stop.kind == Kind::Error) return EvalValue::make_error("#VALUE!");
            if (stop.kind != Kind::Blank) return stop;
            EvalValue guess = number_argument(ctx, args, 1, sheet, 0.1);
            if (guess.kind != Kind::Number) return guess;
            return rate_of_return(flows, guess.number);
        }
        case CashFlowFn::Xnpv: {
            // The rate must be a positive number: a truth value is "#VALUE!".
            EvalValue rate = value_argument(ctx, args, 0, sheet);
            if (rate.kind == Kind::Bool) return EvalValue::make_error("#VALUE!");
            if (!rate.is_abort()) coerce_to_number(rate);
            if (rate.kind != Kind::Number) return rate;
            EvalValue stop = dated_flows(ctx, args[1], args[2], sheet, flows);
            if (stop.kind != Kind::Blank) return stop;
            if (rate.number <= 0) return num_error();
            const double value = net_present_value(flows, rate.number);
            return std::isfinite(value) ? EvalValue::make_number(value) : num_error();
        }
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
