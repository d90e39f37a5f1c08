// The normal distribution: NORM.DIST, NORM.S.DIST, NORM.INV, NORM.S.INV and
// their older names NORMDIST, NORMSDIST, NORMINV and NORMSINV; and the
// lognormal one: LOGNORM.DIST, LOGNORM.INV, LOGNORMDIST and LOGINV.
#include <cmath>

#include "recalc/function_args.h"
#include "recalc/function_groups.h"

namespace cellvet {
namespace {

using Kind = EvalValue::Kind;

EvalValue num_error() { return EvalValue::make_error("#NUM!"); }

// Φ(z) is computed as erfc(−z/√2)/2 rather than from erf, so the lower tail keeps its precision; z
// = 0 gives 0.5 · erfc(0) = 0.5.
double standard_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// The standard normal density: z = 0 gives 1/√(2π) ≈ 0.3989, and the value falls symmetrically on
// both sides.
double standard_density(double z) { return std::exp(-z * z / 2) / std::sqrt(2 * kPi); }

// Wichura's algorithm AS 241 (PPND16): the inverse of the standard normal
// distribution to about 16 digits, as the application's own is accurate.
double standard_inverse(double p) {
    const double q = p - 0.5;
    // The central band |q| ≤ 0.425 is p from 0.075 to 0.925; 0.180625 is 0.425², so r falls from
    // 0.180625 to 0 as q moves from the band's edge to its middle.
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q *
               (((((((2509.0809287301226727 * r + 33430.575583588128105) * r + 67265.770927008700853) * r +
                    45921.953931549871457) * r + 13731.693765509461125) * r + 1971.5909503065514427) * r +
                 133.14166789178437745) * r + 3.387132872796366608) /
               (((((((5226.495278852545925 * r + 28729.085735721942674) * r + 39307.89580009271061) * r +
                    21213.794301586595867) * r + 5394.1960214247511077) * r + 687.1870074920579083) * r +
                 42.313330701600911252) * r + 1.0);
    }
    // In the tails r starts as the smaller of p and 1 − p, so both tails share one formula; p of 0
    // or 1 would make the log infinite, which the callers rule out.
    double r = q < 0 ? p : 1 - p;
    r = std::sqrt(-std::log(r));
    double x;
    // r ≤ 5 means a tail probability of at least e^−25; smaller tails use the second set of
    // coefficients, shifted by 5 instead of 1.6.
    if (r <= 5) {
        r -= 1.6;
        x = (((((((7.7454501427834140764e-4 * r + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
                 1.27045825245236838258) * r + 3.64784832476320460504) * r + 5.7694972214606914055) * r +
              4.6303378461565452959) * r + 1.42343711074968357734) /
            (((((((1.05075007164441684324e-9 * r + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
                 0.14810397642748007459) * r + 0.68976733498510000455) * r + 1.6763848301838038494) * r +
              2.05319162663775882187) * r + 1.0);
    } else {
        r -= 5;
        x = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
                 0.026532189526576123093) * r + 0.29656057182850489123) * r + 1.7848265399172913358) * r +
              5.4637849111641143699) * r + 6.6579046435011037772) /
            (((((((2.04426310338993978564e-15 * r + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
                 7.868691311456132591e-4) * r + 0.0148753612908506148525) * r + 0.13692988092273580531) * r +
              0.59983220655588793769) * r + 1.0);
    }
    // The tail formulas give the magnitude only; the sign of q restores the lower tail by
    // symmetry.
    return q < 0 ? -x : x;
}

}  // namespace

EvalValue distribution_function(EvalContext& ctx, DistributionFn fn, const Args& args, size_t sheet) {
    // The mean 0 and deviation 1 stay in place when only one number is read, so the NORM.S forms
    // reuse the general formulas.
    double x[3] = {0, 0, 1};  // the value or probability, the mean, the standard deviation
    EvalValue stop;
    switch (fn) {
        case DistributionFn::NormDist: {
            // When read_numbers returns false, `stop` holds the value to return, such as an
            // argument's error.
            if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
            EvalValue cumulative = bool_argument(ctx, args, 3, sheet);
            // Anything other than a Bool here, such as an error, is passed back unchanged.
            if (cumulative.kind != Kind::Bool) return cumulative;
            if (x[2] <= 0) return num_error();
            const double z = (x[0] - x[1]) / x[2];
            // The density is divided by the deviation because z is scaled by it;
            // NORM.DIST(1,0,1,TRUE) gives Φ(1) ≈ 0.8413.
            return EvalValue::make_number(cumulative.boolean ? standard_cdf(z) : standard_density(z) / x[2]);
        }
        case DistributionFn::NormSDist:
        case DistributionFn::NormSDistLegacy: {
            if (!read_numbers(ctx, args, sheet, 1, x, stop)) return stop;
            // NORMSDIST is always the cumulative distribution.
            EvalValue cumulative = fn == DistributionFn::NormSDist ? bool_argument(ctx, args, 1, sheet)
                                                                   : EvalValue::make_bool(true);
            if (cumulative.kind != Kind::Bool) return cumulative;
            return EvalValue::make_number(cumulative.boolean ? standard_cdf(x[0]) : standard_density(x[0]));
        }
        case DistributionFn::LogNormDist:
        case DistributionFn::LogNormDistLegacy: {
            // The logarithm of x is normal with the mean and deviation given.
            if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
            EvalValue cumulative = fn == DistributionFn::LogNormDist ? bool_argument(ctx, args, 3, sheet)
                                                                     : EvalValue::make_bool(true);
            if (cumulative.kind != Kind::Bool) return cumulative;
            // The logarithm needs x > 0, and a deviation of zero or below would make z undefined.
            if (x[0] <= 0 || x[2] <= 0) return num_error();
            const double z = (std::log(x[0]) - x[1]) / x[2];
            // The lognormal density is φ(z)/(x·σ), the normal density carried through the change
            // of variable from ln x.
            return EvalValue::make_number(cumulative.boolean ? standard_cdf(z) : standard_density(z) / (x[0] * x[2]));
        }
        case DistributionFn::LogNormInv: {
            if (!read_numbers(ctx, args, sheet, 3, x, stop)) return stop;
            // A probability strictly between 0 and 1 keeps standard_inverse away from log(0).
            if (x[0] <= 0 || x[0] >= 1 || x[2] <= 0) return num_error();
            const double result = std::exp(x[1] + x[2] * standard_inverse(x[0]));
            // exp can still overflow for a large mean or deviation, and that case is reported as
            // #NUM!.
            if (!std::isfinite(result)) return num_error();
            return EvalValue::make_number(result);
        }
        case DistributionFn::NormInv:
        case DistributionFn::NormSInv: {
            // NORM.S.INV reads only the probability, so the default mean 0 and deviation 1 make
            // the result standard_inverse(p) itself and pass the deviation check.
            if (!read_numbers(ctx, args, sheet, fn == DistributionFn::NormInv ? 3 : 1, x, stop)) return stop;
            if (x[0] <= 0 || x[0] >= 1 || x[2] <= 0) return num_error();
            return EvalValue::make_number(x[1] + x[2] * standard_inverse(x[0]));
        }
    }
    return EvalValue::blank();  // not reached: every member is named above
}

}  // namespace cellvet
