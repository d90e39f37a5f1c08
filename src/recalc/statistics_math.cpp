#include "recalc/statistics_math.h"

#include <cmath>
#include <cstddef>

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

double variance(const std::vector<double>& xs, bool sample) {
    return squared_deviations(xs) / double(xs.size() - (sample ? 1 : 0));
}

double interpolated_at(const std::vector<double>& sorted, double rank) {
    const double whole = std::floor(rank);
    const size_t i = size_t(whole);
    if (i + 1 >= sorted.size()) return sorted.back();
    return sorted[i] + (rank - whole) * (sorted[i + 1] - sorted[i]);
}

}  // namespace cellvet
