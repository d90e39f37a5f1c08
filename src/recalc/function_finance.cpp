// The time value of money (PMT, IPMT, PPMT, PV, FV, NPER, RATE) and
// depreciation (SLN, DB, DDB). Signs follow the application: money paid out
// is negative. RATE is found by Newton's method as the application finds it.
#include <cmath>
#include <cstdint>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }

EvalValue finite_or_num_error(double x) { return std::isfinite(x) ? EvalValue::make_number(x) : num_error(); }

// RATE gives up after this many steps, the application's count; a step
// below kRateTolerance is an answer.
constexpr int kRateSteps = 20;
constexpr double kRateTolerance = 1e-7;

// The value at the end of the term of `pv` now and `pmt` each period, paid
// at the end of each period or, with `at_start`, at its start.
double future_value(double rate, double nper, double pmt, double pv, bool at_start) {
    if (rate == 0) return -(pv + pmt * nper);
    const double growth = std::pow(1 + rate, nper);
    return -(pv * growth + pmt * (1 + rate * (at_start ? 1 : 0)) * (growth - 1) / rate);
}

double payment(double rate, double nper, double pv, double fv, bool at_start) {
    if (rate == 0) return -(pv + fv) / nper;
    const double growth = std::pow(1 + rate, nper);
    return -rate * (pv * growth + fv) / ((1 + rate * (at_start ? 1 : 0)) * (growth - 1));
}

double present_value(double rate, double nper, double pmt, double fv, bool at_start) {
    if (rate == 0) return -(fv + pmt * nper);
    const double growth = std::pow(1 + rate, nper);
    return -(fv + pmt * (1 + rate * (at_start ? 1 : 0)) * (growth - 1) / rate) / growth;
}

// The interest part of payment `per`: the balance after per - 1 payments
// times the rate (paid in advance, the first payment holds no interest).
double interest_payment(double rate, double per, double nper, double pv, double fv, bool at_start) {
    const double pmt = payment(rate, nper, pv, fv, at_start);
    double interest;
    if (per == 1) interest = at_start ? 0 : -pv;
    else if (at_start) interest = future_value(rate, per - 2, pmt, pv, true) - pmt;
    else interest = future_value(rate, per - 1, pmt, pv, false);
    return interest * rate;
}

EvalValue periods(double rate, double pmt, double pv, double fv, bool at_start) {
    if (rate == 0) {
        if (pmt == 0) return EvalValue::make_error("#DIV/0!");
        return finite_or_num_error(-(pv + fv) / pmt);
    }
    const double scaled = pmt * (1 + rate * (at_start ? 1 : 0)) / rate;
    const double ratio = (scaled - fv) / (scaled + pv);
    if (!(ratio > 0) || 1 + rate <= 0) return num_error();
    return finite_or_num_error(std::log(ratio) / std::log(1 + rate));
}

// Newton's method on the balance left at the end of the term, from `guess`.
EvalValue rate_of(double nper, double pmt, double pv, double fv, bool at_start, double guess) {
    const double t = at_start ? 1 : 0;
    double rate = guess;
    for (int step = 0; step < kRateSteps; ++step) {
        double f, slope;
        if (rate == 0) {
            f = pv + pmt * nper + fv;
            slope = pv * nper + pmt * (nper * (nper - 1) / 2 + t * nper);
        } else {
            const double growth = std::pow(1 + rate, nper);
            const double dgrowth = nper * std::pow(1 + rate, nper - 1);
            f = pv * growth + pmt * (1 + rate * t) * (growth - 1) / rate + fv;
            slope = pv * dgrowth + pmt * t * (growth - 1) / rate +
                    pmt * (1 + rate * t) * (dgrowth * rate - (growth - 1)) / (rate * rate);
        }
        if (slope == 0 || !std::isfinite(f) || !std::isfinite(slope)) return num_error();
        const double next = rate - f / slope;
        if (!std::isfinite(next)) return num_error();
        if (std::fabs(next - rate) < kRateTolerance) return EvalValue::make_number(next);
        rate = next;
    }
    return num_error();
}

// Declining balance at a fixed rate, rounded to three digits; the first
// year has `months` months, and a year after the life takes the rest.
EvalValue declining_balance(EvalContext& ctx, double cost, double salvage, double life, double period, double months) {
    if (cost <= 0 || salvage < 0 || salvage > cost || life <= 0 || period <= 0 || months < 1 || months > 12 ||
        period > life + 1)
        return num_error();
    const double rate = std::round((1 - std::pow(salvage / cost, 1 / life)) * 1000) / 1000;
    const double first = cost * rate * months / 12;
    if (std::floor(period) == 1) return EvalValue::make_number(first);
    const double last_year = std::floor(std::fmin(life, period));
    // One step a year: a life of a billion years must meet the budget.
    if (!ctx.budget.spend(uint64_t(last_year) / 16 + 1)) return budget_exhausted(ctx);
    double total = first, depreciation = 0;
    for (double year = 2; year <= last_year; ++year) {
        depreciation = (cost - total) * rate;
        total += depreciation;
    }
    if (period > life) depreciation = (cost - total) * rate * (12 - months) / 12;
    return EvalValue::make_number(depreciation);
}

// Double (or `factor`-fold) declining balance, never below the salvage.
EvalValue double_declining(double cost, double salvage, double life, double period, double factor) {
    if (cost < 0 || salvage < 0 || factor <= 0 || salvage > cost || life <= 0 || period < 1 || period > life)
        return num_error();
    double rate = factor / life;
    double before;
    if (rate >= 1) {
        rate = 1;
        before = period == 1 ? cost : 0;
    } else {
        before = cost * std::pow(1 - rate, period - 1);
    }
    const double after = cost * std::pow(1 - rate, period);
    return finite_or_num_error(std::fmax(before - std::fmax(after, salvage), 0));
}

// What an argument left out stands for: RATE's guess is 10 %, DB's first
// year twelve months, DDB's factor 2; every other one is 0.
double fallback_of(FinanceFn fn, size_t i) {
    if (fn == FinanceFn::Rate && i == 5) return 0.1;
    if (fn == FinanceFn::Db && i == 4) return 12;
    if (fn == FinanceFn::Ddb && i == 4) return 2;
    return 0;
}

}  // namespace

EvalValue finance_function(EvalContext& ctx, FinanceFn fn, const Args& args, size_t sheet) {
    // Every argument is a number; those left out take their defaults.
    double x[6] = {0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < 6; ++i) {
        EvalValue v = number_argument(ctx, args, i, sheet, fallback_of(fn, i));
        if (v.kind != Kind::Number) return v;
        x[i] = v.number;
    }
    switch (fn) {
        case FinanceFn::Pmt:
            if (x[1] == 0) return num_error();
            return finite_or_num_error(payment(x[0], x[1], x[2], x[3], x[4] != 0));
        case FinanceFn::Pv: return finite_or_num_error(present_value(x[0], x[1], x[2], x[3], x[4] != 0));
        case FinanceFn::Fv: return finite_or_num_error(future_value(x[0], x[1], x[2], x[3], x[4] != 0));
        case FinanceFn::Nper: return periods(x[0], x[1], x[2], x[3], x[4] != 0);
        case FinanceFn::Ipmt:
        case FinanceFn::Ppmt: {
            if (x[1] < 1 || x[1] > x[2] || x[2] == 0) return num_error();
            const double interest = interest_payment(x[0], x[1], x[2], x[3], x[4], x[5] != 0);
            if (fn == FinanceFn::Ipmt) return finite_or_num_error(interest);
            return finite_or_num_error(payment(x[0], x[2], x[3], x[4], x[5] != 0) - interest);
        }
        case FinanceFn::Rate: return rate_of(x[0], x[1], x[2], x[3], x[4] != 0, x[5]);
        case FinanceFn::Sln:
            if (x[2] == 0) return EvalValue::make_error("#DIV/0!");
            return finite_or_num_error((x[0] - x[1]) / x[2]);
        case FinanceFn::Db: return declining_balance(ctx, x[0], x[1], x[2], x[3], x[4]);
        case FinanceFn::Ddb: return double_declining(x[0], x[1], x[2], x[3], x[4]);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
