// Loader's binomial probabilities ("Fast and accurate computation of
// binomial probabilities", 2000) and the incomplete beta function by its
// continued fraction (modified Lentz), the standard ways to keep these
// accurate far into the tails.
#include "recalc/probability_math.h"

#include <cmath>
#include <limits>

namespace cellvet {
namespace {

constexpr double kLn2Pi = 1.8378770664093454836;          // ln(2 pi)
constexpr double kLnSqrt2Pi = 0.91893853320467274178;     // ln(sqrt(2 pi))

// ln(n!) - ln(sqrt(2 pi n) (n/e)^n): the error of Stirling's formula.
double stirling_error(double n) {
    if (n <= 15) return std::lgamma(n + 1) - (n + 0.5) * std::log(n) + n - kLnSqrt2Pi;
    const double nn = n * n;
    constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
    return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// x ln(x / np) + np - x, without cancellation when x is near np.
double deviance(double x, double np) {
    if (std::fabs(x - np) < 0.1 * (x + np)) {
        double v = (x - np) / (x + np);
        double sum = (x - np) * v;
        double term = 2 * x * v;
        v *= v;
        for (int j = 1; j < 1000; ++j) {
            term *= v;
            const double next = sum + term / (2 * j + 1);
            if (next == sum) return next;
            sum = next;
        }
        return sum;
    }
    return x * std::log(x / np) + np - x;
}

// The continued fraction of I_x(a, b), good for x < (a + 1) / (a + b + 2).
double beta_fraction(double x, double a, double b) {
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-16;
    double c = 1;
    double d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a - 1 + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < kEpsilon) break;
    }
    return h;
}

// (a - 1) ln z, 0 when a is 1 even at z = 0.
double power_term(double a, double log_z) { return a == 1 ? 0 : (a - 1) * log_z; }

}  // namespace

double binomial_probability(double k, double n, double p) {
    const double q = 1 - p;
    if (p == 0) return k == 0 ? 1 : 0;
    if (q == 0) return k == n ? 1 : 0;
    if (k == 0) {
        if (n == 0) return 1;
        return std::exp(p < 0.1 ? -deviance(n, n * q) - n * p : n * std::log(q));
    }
    if (k == n) return std::exp(q < 0.1 ? -deviance(n, n * p) - n * q : n * std::log(p));
    const double log_core = stirling_error(n) - stirling_error(k) - stirling_error(n - k) - deviance(k, n * p) -
                            deviance(n - k, n * q);
    const double log_spread = kLn2Pi + std::log(k) + std::log1p(-k / n);
    return std::exp(log_core - 0.5 * log_spread);
}

double poisson_probability(double k, double mean) {
    if (mean == 0) return k == 0 ? 1 : 0;
    if (k == 0) return std::exp(-mean);
    return std::exp(-stirling_error(k) - deviance(k, mean) - 0.5 * (kLn2Pi + std::log(k)));
}

double log_beta(double a, double b) { return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b); }

double incomplete_beta(double x, double a, double b) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const double log_front = a * std::log(x) + b * std::log1p(-x) - log_beta(a, b);
    if (x < (a + 1) / (a + b + 2)) return std::exp(log_front) * beta_fraction(x, a, b) / a;
    return 1 - std::exp(log_front) * beta_fraction(1 - x, b, a) / b;
}

double beta_density(double z, double a, double b) {
    return std::exp(power_term(a, std::log(z)) + power_term(b, std::log1p(-z)) - log_beta(a, b));
}

double inverse_incomplete_beta(double p, double a, double b) {
    double lo = 0, hi = 1;
    // Each halving gains a bit; below 2^-1074 nothing is left to halve.
    for (int step = 0; step < 1100; ++step) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        if (incomplete_beta(mid, a, b) < p) lo = mid;
        else hi = mid;
    }
    return lo + (hi - lo) / 2;
}

}  // namespace cellvet
