// The special functions behind the binomial, Poisson, beta and t
// distributions,
// accurate to a few units in the last place so that results agree with the
// application's to the comparison's tolerance.
#pragma once

#include <cstdint>

namespace cellvet {

// P(X = k) for X binomial with `n` trials of probability `p` (0 <= k <= n,
// whole numbers). Loader's saddle-point form: no factorials, no loss of
// digits for millions of trials.
double binomial_probability(double k, double n, double p);

// P(X = k) for X Poisson with `mean` (k >= 0 whole, mean >= 0), in the
// same saddle-point form.
double poisson_probability(double k, double mean);

// The regularised incomplete beta function I_x(a, b), 0 <= x <= 1, a, b > 0.
double incomplete_beta(double x, double a, double b);
// ln B(a, b).
double log_beta(double a, double b);
// The density of the beta distribution on [0, 1] at z.
double beta_density(double z, double a, double b);
// The z in [0, 1] with I_z(a, b) = p, 0 < p < 1, by bisection to the last bit.
double inverse_incomplete_beta(double p, double a, double b);

}  // namespace cellvet
