// Moments and order statistics of a list of numbers, shared by the
// statistical functions and the statistics SUBTOTAL and AGGREGATE compute.
#pragma once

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

}  // namespace cellvet
