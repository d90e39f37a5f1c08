#include "recalc/statistics_math.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>

namespace cellvet {

double mean_of(const std::vector<double>& xs) {
    double sum = 0;
    for (double x : xs) sum += x;
    return sum / double(xs.size());
}

// Two passes, mean first: a single running sum of squares loses the digits
// of large numbers that differ little.
double squared_deviations(const std::vector<double>& xs) {
    const double mean = mean_of(xs);
    double sq = 0;
    for (double x : xs) sq += (x - mean) * (x - mean);
    return sq;
}

// The application's digits are those of the one-pass (sum of squares -
// square of the sum / n), which ROUND(VAR.S(...),12) shows
// (closedxml/functions-excel-2010.xlsx Sheet2!L22, L44); where that
// difference cancels most of its digits (large numbers that differ little)
// the two-pass sum keeps them, as the application's variances do.
double variance(const std::vector<double>& xs, bool sample) {
    double sum = 0, squares = 0;
    for (double x : xs) {
        sum += x;
        squares += x * x;
    }
    const double n = double(xs.size());
    const double spread = squares - sum * sum / n;
    const double sum_of_squares = spread > squares * 1e-6 ? spread : squared_deviations(xs);
    return sum_of_squares / (n - (sample ? 1 : 0));
}

double interpolated_at(const std::vector<double>& sorted, double rank) {
    const double whole = std::floor(rank);
    const size_t i = size_t(whole);
    if (i + 1 >= sorted.size()) return sorted.back();
    return sorted[i] + (rank - whole) * (sorted[i + 1] - sorted[i]);
}

std::optional<double> most_frequent(const std::vector<double>& xs) {
    std::unordered_map<double, size_t> counts;
    for (double x : xs) ++counts[x];
    size_t best_count = 1;
    double best = 0;
    for (double x : xs)
        if (size_t c = counts[x]; c > best_count) best_count = c, best = x;
    if (best_count < 2) return std::nullopt;
    return best;
}

// The inclusive percentile ranks 0 to n - 1; the exclusive one ranks 1 to n
// and has no value outside them.
std::optional<double> percentile(std::vector<double>& xs, double k, bool exclusive) {
    const double n = double(xs.size());
    if (xs.empty()) return std::nullopt;
    std::sort(xs.begin(), xs.end());
    if (!exclusive) {
        if (k < 0 || k > 1) return std::nullopt;
        return interpolated_at(xs, k * (n - 1));
    }
    const double rank = k * (n + 1);
    if (k <= 0 || k >= 1 || rank < 1 || rank > n) return std::nullopt;
    return interpolated_at(xs, rank - 1);
}

std::optional<double> quartile(std::vector<double>& xs, double quart, bool exclusive) {
    // Rounded down: a quart just below 0 is no quartile.
    quart = std::floor(quart);
    if (exclusive ? quart <= 0 || quart >= 4 : quart < 0 || quart > 4) return std::nullopt;
    return percentile(xs, quart / 4, exclusive);
}

}  // namespace cellvet
