// MEDIAN, MODE, the standard deviations and variances, AVERAGEA, MAXA, MINA,
// DEVSQ, AVEDEV, LARGE, SMALL, RANK and the percentiles and quartiles: one
// list of numbers read as the application reads it, then one statistic.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "recalc/number_lists.h"
#include "recalc/statistics_math.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }
EvalValue div0_error() { return EvalValue::make_error("#DIV/0!"); }

ListRule rule_of(StatisticsFn fn) {
    if (fn == StatisticsFn::Mode) return ListRule::NoWrittenText;
    if (fn == StatisticsFn::ModeSngl) return ListRule::WrittenTextSkipped;
    const bool reads_texts = fn == StatisticsFn::StdevA || fn == StatisticsFn::StdevPA || fn == StatisticsFn::VarA ||
                             fn == StatisticsFn::VarPA || fn == StatisticsFn::AverageA || fn == StatisticsFn::MaxA ||
                             fn == StatisticsFn::MinA;
    return reads_texts ? ListRule::TextAsZero : ListRule::NumbersOnly;
}

// A list without a repeated number has no mode.
EvalValue mode_of(const std::vector<double>& xs) {
    const std::optional<double> mode = most_frequent(xs);
    return mode ? EvalValue::make_number(*mode) : EvalValue::make_error("#N/A");
}

EvalValue median_of(std::vector<double>& xs) {
    const size_t n = xs.size();
    if (n == 0) return num_error();
    std::sort(xs.begin(), xs.end());
    return EvalValue::make_number(n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2);
}

// Every statistic of the whole list alone.
EvalValue list_statistic(StatisticsFn fn, std::vector<double>& xs) {
    const size_t n = xs.size();
    switch (fn) {
        case StatisticsFn::Median: return median_of(xs);
        case StatisticsFn::Mode:
        case StatisticsFn::ModeSngl: return mode_of(xs);
        case StatisticsFn::StdevS:
        case StatisticsFn::StdevA: return n < 2 ? div0_error() : EvalValue::make_number(std::sqrt(variance(xs, true)));
        case StatisticsFn::StdevP:
        case StatisticsFn::StdevPA: return n < 1 ? div0_error() : EvalValue::make_number(std::sqrt(variance(xs, false)));
        case StatisticsFn::VarS:
        case StatisticsFn::VarA: return n < 2 ? div0_error() : EvalValue::make_number(variance(xs, true));
        case StatisticsFn::VarP:
        case StatisticsFn::VarPA: return n < 1 ? div0_error() : EvalValue::make_number(variance(xs, false));
        case StatisticsFn::AverageA: return n < 1 ? div0_error() : EvalValue::make_number(mean_of(xs));
        case StatisticsFn::MaxA: return EvalValue::make_number(n ? *std::max_element(xs.begin(), xs.end()) : 0);
        case StatisticsFn::MinA: return EvalValue::make_number(n ? *std::min_element(xs.begin(), xs.end()) : 0);
        case StatisticsFn::DevSq: return n < 1 ? num_error() : EvalValue::make_number(squared_deviations(xs));
        case StatisticsFn::AveDev: {
            if (n < 1) return num_error();
            const double mean = mean_of(xs);
            double sum = 0;
            for (double x : xs) sum += std::fabs(x - mean);
            return EvalValue::make_number(sum / double(n));
        }
        case StatisticsFn::Large:
        case StatisticsFn::Small:
        case StatisticsFn::RankEq:
        case StatisticsFn::RankAvg:
        case StatisticsFn::PercentileInc:
        case StatisticsFn::PercentileExc:
        case StatisticsFn::QuartileInc:
        case StatisticsFn::QuartileExc: break;  // not reached: these take a second number
    }
    return EvalValue::blank();
}

// LARGE and SMALL: the k-th number from the top or the bottom, k rounded up.
EvalValue kth_of(std::vector<double>& xs, double k, bool largest) {
    k = std::ceil(k);
    if (k < 1 || k > double(xs.size())) return num_error();
    const size_t index = largest ? xs.size() - size_t(k) : size_t(k) - 1;
    std::nth_element(xs.begin(), xs.begin() + ptrdiff_t(index), xs.end());
    return EvalValue::make_number(xs[index]);
}

EvalValue number_or_num_error(std::optional<double> x) { return x ? EvalValue::make_number(*x) : num_error(); }

// RANK.EQ gives the best place of an equal number, RANK.AVG the mean of the
// places equal numbers share; descending unless `order` is non-zero.
EvalValue rank_of(const std::vector<double>& xs, double x, bool ascending, bool average) {
    size_t before = 0, equal = 0;
    for (double v : xs) {
        if (v == x) ++equal;
        else if (ascending ? v < x : v > x) ++before;
    }
    if (equal == 0) return EvalValue::make_error("#N/A");
    return EvalValue::make_number(double(before) + 1 + (average ? double(equal - 1) / 2 : 0));
}

// The functions with a number beside the list: LARGE(list, k), RANK(x,
// list, [order]) and the like. The number is read first: its error is the
// result even when the list holds one too.
EvalValue with_number(EvalContext& ctx, StatisticsFn fn, const Args& args, size_t sheet) {
    const bool is_rank = fn == StatisticsFn::RankEq || fn == StatisticsFn::RankAvg;
    const size_t list_arg = is_rank ? 1 : 0;
    EvalValue number = number_argument(ctx, args, is_rank ? 0 : 1, sheet);
    if (number.kind != Kind::Number) return number;
    std::vector<double> xs;
    EvalValue stop = collect_numbers(ctx, args, list_arg, list_arg + 1, sheet, ListRule::NumbersOnly, xs);
    if (stop.kind != Kind::Blank) return stop;
    const double k = number.number;
    if (fn == StatisticsFn::Large || fn == StatisticsFn::Small) return kth_of(xs, k, fn == StatisticsFn::Large);
    if (fn == StatisticsFn::PercentileInc || fn == StatisticsFn::PercentileExc)
        return number_or_num_error(percentile(xs, k, fn == StatisticsFn::PercentileExc));
    if (fn == StatisticsFn::QuartileInc || fn == StatisticsFn::QuartileExc)
        return number_or_num_error(quartile(xs, k, fn == StatisticsFn::QuartileExc));
    EvalValue order = number_argument(ctx, args, 2, sheet);
    if (order.kind != Kind::Number) return order;
    return rank_of(xs, k, order.number != 0, fn == StatisticsFn::RankAvg);
}

bool takes_number(StatisticsFn fn) {
    return fn == StatisticsFn::Large || fn == StatisticsFn::Small || fn == StatisticsFn::RankEq ||
           fn == StatisticsFn::RankAvg || fn == StatisticsFn::PercentileInc || fn == StatisticsFn::PercentileExc ||
           fn == StatisticsFn::QuartileInc || fn == StatisticsFn::QuartileExc;
}

}  // namespace

EvalValue statistics_function(EvalContext& ctx, StatisticsFn fn, const Args& args, size_t sheet) {
    if (takes_number(fn)) return with_number(ctx, fn, args, sheet);
    std::vector<double> xs;
    EvalValue stop = collect_numbers(ctx, args, 0, args.size(), sheet, rule_of(fn), xs);
    if (stop.kind != Kind::Blank) return stop;
    return list_statistic(fn, xs);
}

}  // namespace cellvet
