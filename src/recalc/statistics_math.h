// Moments and order statistics of a list of numbers, shared by the
// statistical functions and the statistics SUBTOTAL and AGGREGATE compute.
#pragma once

#include <optional>
#include <vector>

namespace cellvet {

double mean_of(const std::vector<double>& xs);
// Squared deviations from the mean, summed; the variance divides them by n
// (population) or n - 1 (sample). Callers check there are enough numbers.
double squared_deviations(const std::vector<double>& xs);
double variance(const std::vector<double>& xs, bool sample);
// The value at 0-based `rank` of the ascending list, between two
// neighbours by linear interpolation (the percentiles' rule).
double interpolated_at(const std::vector<double>& sorted, double rank);
// The most frequent number, of equally frequent ones the first met; none
// when no number repeats (the modes' #N/A).
std::optional<double> most_frequent(const std::vector<double>& xs);
// The k-th percentile (0 <= k <= 1; exclusive: ranks 1 to n only) and the
// quart-th quartile (quart rounded down), sorting `xs`; none for a k out of
// range or an empty list (#NUM!).
std::optional<double> percentile(std::vector<double>& xs, double k, bool exclusive);
std::optional<double> quartile(std::vector<double>& xs, double quart, bool exclusive);

}  // namespace cellvet
