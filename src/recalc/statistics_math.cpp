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

}  // namespace cellvet
