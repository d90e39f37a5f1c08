/*
 * Maps a formula's function name to the code that evaluates it. call_function strips the
 * _XLFN./_XLWS. prefixes and turns volatile names into an unverifiable result. It then looks the
 * bare name up in one static table and checks the argument count against that entry's bounds.
 * Finally std::visit hands the entry's group enum to that group's evaluator through GroupCall. IF,
 * IFERROR, NOT, the IS tests and the constants are evaluated in this file; every other group
 * receives the context, its enum member, the unevaluated arguments and the sheet.
 */
#include "recalc/functions.h"

#include <string>
#include <unordered_map>
#include <variant>

#include <fmt/format.h>

#include "recalc/coercions.h"
#include "recalc/function_args.h"
#include "recalc/function_groups.h"
#include "util/text.h"

namespace cellvet {
namespace {

// As a max_args this removes only the upper bound; count_fits still applies min_args, so SUM()
// with no arguments passes while AND() fails.
constexpr int kAnyCount = -1;    // any number of arguments, none allowed
// count_fits accepts any count for this, even one below min_args; only the TRUE, FALSE and PI
// entries use it, and constant() never reads the arguments, so TRUE(1,2) gives TRUE without
// evaluating either argument.
constexpr int kIgnored = -2;     // arguments neither counted nor evaluated

using FnId = std::variant<AggregateFn, MathFn, BinaryMathFn, TextFn, SubstringFn, TestFn, ConstantFn, SingleFn,
                          LookupFn, ConditionalFn, RoundingFn, TextSearchFn, TextCodeFn, DateFn, InfoFn,
                          StatisticsFn, RegressionFn, DistributionFn, FinanceFn, CashFlowFn, ScopeFn, NumeralFn,
                          EngineeringFn, RegexFn, BinomialFn, BetaFn, ProbabilityFn>;

// One table entry: the group enum whose type selects the evaluator and whose value selects the
// function within it, plus the inclusive argument-count bounds that count_fits checks.
struct FunctionInfo {
    FnId fn;
    // Inclusive lower bound; every entry in the table has it at zero or more, so the size_t cast
    // in count_fits keeps its value.
    int min_args;
    int max_args;  // or kAnyCount / kIgnored
};

// Built once, on first call, as a function-local static. Its keys are views of string literals,
// which live for the whole program, so they never dangle. Lookup matches exact bytes, so only
// uppercase names are found. Aliases share one member (STDEV and STDEV.S, PEARSON and CORREL),
// while NORMSDIST and NORM.S.DIST are distinct members with different argument counts.
const std::unordered_map<std::string_view, FunctionInfo>& function_table() {
    static const std::unordered_map<std::string_view, FunctionInfo> table = {
        {"SUM", {AggregateFn::Sum, 0, kAnyCount}},         {"AVERAGE", {AggregateFn::Average, 0, kAnyCount}},
        {"MIN", {AggregateFn::Min, 0, kAnyCount}},         {"MAX", {AggregateFn::Max, 0, kAnyCount}},
        {"COUNT", {AggregateFn::Count, 0, kAnyCount}},     {"COUNTA", {AggregateFn::CountA, 0, kAnyCount}},
        {"IF", {SingleFn::If, 2, 3}},                   {"IFERROR", {SingleFn::IfError, 2, 2}},
        {"AND", {AggregateFn::And, 1, kAnyCount}},         {"OR", {AggregateFn::Or, 1, kAnyCount}},
        {"NOT", {SingleFn::Not, 1, 1}},                 {"ABS", {MathFn::Abs, 1, 1}},
        {"INT", {MathFn::Int, 1, 1}},                 {"SQRT", {MathFn::Sqrt, 1, 1}},
        {"EXP", {MathFn::Exp, 1, 1}},                 {"LN", {MathFn::Ln, 1, 1}},
        {"LOG10", {MathFn::Log10, 1, 1}},             {"SIN", {MathFn::Sin, 1, 1}},
        {"COS", {MathFn::Cos, 1, 1}},                 {"TAN", {MathFn::Tan, 1, 1}},
        {"LEN", {TextFn::Len, 1, 1}},                 {"UPPER", {TextFn::Upper, 1, 1}},
        {"LOWER", {TextFn::Lower, 1, 1}},             {"TRIM", {TextFn::Trim, 1, 1}},
        {"VALUE", {TextFn::Value, 1, 1}},             {"MOD", {BinaryMathFn::Mod, 2, 2}},
        {"POWER", {BinaryMathFn::Power, 2, 2}},             {"LOG", {BinaryMathFn::Log, 1, 2}},
        {"ROUND", {BinaryMathFn::Round, 2, 2}},             {"ROUNDUP", {BinaryMathFn::RoundUp, 2, 2}},
        {"ROUNDDOWN", {BinaryMathFn::RoundDown, 2, 2}},     {"LEFT", {SubstringFn::Left, 1, 2}},
        {"RIGHT", {SubstringFn::Right, 1, 2}},             {"MID", {SubstringFn::Mid, 3, 3}},
        {"TEXT", {SingleFn::Text, 2, 2}},               {"CONCAT", {SingleFn::Concat, 0, kAnyCount}},
        {"CONCATENATE", {SingleFn::Concatenate, 0, kAnyCount}},
        {"ISBLANK", {TestFn::IsBlank, 1, 1}},         {"ISNUMBER", {TestFn::IsNumber, 1, 1}},
        {"ISTEXT", {TestFn::IsText, 1, 1}},           {"ISERROR", {TestFn::IsError, 1, 1}},
        {"ISNA", {TestFn::IsNa, 1, 1}},               {"TRUE", {ConstantFn::True, 0, kIgnored}},
        {"FALSE", {ConstantFn::False, 0, kIgnored}},      {"PI", {ConstantFn::Pi, 0, kIgnored}},
        // Look-up and reference.
        {"VLOOKUP", {LookupFn::VLookup, 3, 4}}, {"HLOOKUP", {LookupFn::HLookup, 3, 4}},
        {"LOOKUP", {LookupFn::Lookup, 2, 3}}, {"MATCH", {LookupFn::Match, 2, 3}},
        {"XLOOKUP", {LookupFn::XLookup, 3, 6}}, {"XMATCH", {LookupFn::XMatch, 2, 4}},
        {"INDEX", {LookupFn::Index, 2, 4}}, {"OFFSET", {LookupFn::Offset, 3, 5}},
        {"INDIRECT", {LookupFn::Indirect, 1, 2}}, {"CHOOSE", {LookupFn::Choose, 2, kAnyCount}},
        {"ROW", {LookupFn::Row, 0, 1}}, {"ROWS", {LookupFn::Rows, 1, 1}},
        {"COLUMN", {LookupFn::Column, 0, 1}}, {"COLUMNS", {LookupFn::Columns, 1, 1}},
        {"ADDRESS", {LookupFn::Address, 2, 5}}, {"AREAS", {LookupFn::Areas, 1, 1}},
        // Conditional aggregates.
        {"SUMIF", {ConditionalFn::SumIf, 2, 3}}, {"SUMIFS", {ConditionalFn::SumIfs, 3, kAnyCount}},
        {"COUNTIF", {ConditionalFn::CountIf, 2, 2}}, {"COUNTIFS", {ConditionalFn::CountIfs, 2, kAnyCount}},
        {"AVERAGEIF", {ConditionalFn::AverageIf, 2, 3}}, {"AVERAGEIFS", {ConditionalFn::AverageIfs, 3, kAnyCount}},
        {"MAXIFS", {ConditionalFn::MaxIfs, 3, kAnyCount}}, {"MINIFS", {ConditionalFn::MinIfs, 3, kAnyCount}},
        {"COUNTBLANK", {ConditionalFn::CountBlank, 1, 1}}, {"SUMPRODUCT", {ConditionalFn::SumProduct, 1, kAnyCount}},
        {"SUBTOTAL", {ConditionalFn::Subtotal, 2, kAnyCount}}, {"AGGREGATE", {ConditionalFn::Aggregate, 3, kAnyCount}},
        // The everyday library: math, text, dates, logic and information.
        {"ASIN", {MathFn::Asin, 1, 1}}, {"ACOS", {MathFn::Acos, 1, 1}}, {"ATAN", {MathFn::Atan, 1, 1}},
        {"SINH", {MathFn::Sinh, 1, 1}}, {"COSH", {MathFn::Cosh, 1, 1}}, {"TANH", {MathFn::Tanh, 1, 1}},
        {"ASINH", {MathFn::Asinh, 1, 1}}, {"ACOSH", {MathFn::Acosh, 1, 1}}, {"ATANH", {MathFn::Atanh, 1, 1}},
        {"RADIANS", {MathFn::Radians, 1, 1}}, {"DEGREES", {MathFn::Degrees, 1, 1}}, {"COT", {MathFn::Cot, 1, 1}},
        {"CSC", {MathFn::Csc, 1, 1}}, {"SEC", {MathFn::Sec, 1, 1}}, {"COTH", {MathFn::Coth, 1, 1}},
        {"CSCH", {MathFn::Csch, 1, 1}}, {"SECH", {MathFn::Sech, 1, 1}},
        {"ACOT", {MathFn::Acot, 1, 1}}, {"ACOTH", {MathFn::Acoth, 1, 1}}, {"TRUNC", {BinaryMathFn::Trunc, 1, 2}},
        {"CEILING", {RoundingFn::Ceiling, 2, 2}}, {"FLOOR", {RoundingFn::Floor, 2, 2}},
        {"CEILING.MATH", {RoundingFn::CeilingMath, 1, 3}}, {"FLOOR.MATH", {RoundingFn::FloorMath, 1, 3}},
        {"CEILING.PRECISE", {RoundingFn::CeilingPrecise, 1, 2}}, {"ISO.CEILING", {RoundingFn::CeilingPrecise, 1, 2}},
        {"FLOOR.PRECISE", {RoundingFn::FloorPrecise, 1, 2}}, {"MROUND", {RoundingFn::Mround, 2, 2}},
        {"QUOTIENT", {RoundingFn::Quotient, 2, 2}}, {"COMBIN", {RoundingFn::Combin, 2, 2}},
        {"COMBINA", {RoundingFn::Combina, 2, 2}},
        {"ATAN2", {RoundingFn::Atan2, 2, 2}}, {"EVEN", {RoundingFn::Even, 1, 1}}, {"ODD", {RoundingFn::Odd, 1, 1}},
        {"FACT", {RoundingFn::Fact, 1, 1}}, {"SIGN", {RoundingFn::Sign, 1, 1}},
        {"PRODUCT", {RoundingFn::Product, 1, kAnyCount}}, {"SUMSQ", {RoundingFn::SumSq, 1, kAnyCount}},
        {"GCD", {RoundingFn::Gcd, 1, kAnyCount}}, {"LCM", {RoundingFn::Lcm, 1, kAnyCount}},
        {"FIND", {TextSearchFn::Find, 2, 3}}, {"SEARCH", {TextSearchFn::Search, 2, 3}},
        {"SUBSTITUTE", {TextSearchFn::Substitute, 3, 4}}, {"REPLACE", {TextSearchFn::Replace, 4, 4}},
        {"REPT", {TextSearchFn::Rept, 2, 2}}, {"EXACT", {TextSearchFn::Exact, 2, 2}},
        {"TEXTBEFORE", {TextSearchFn::TextBefore, 2, 6}}, {"TEXTAFTER", {TextSearchFn::TextAfter, 2, 6}},
        {"CHAR", {TextCodeFn::Char, 1, 1}}, {"CODE", {TextCodeFn::Code, 1, 1}},
        {"UNICHAR", {TextCodeFn::Unichar, 1, 1}}, {"UNICODE", {TextCodeFn::Unicode, 1, 1}},
        {"CLEAN", {TextCodeFn::Clean, 1, 1}}, {"PROPER", {TextCodeFn::Proper, 1, 1}},
        {"FIXED", {TextCodeFn::Fixed, 1, 3}}, {"DOLLAR", {TextCodeFn::Dollar, 1, 2}},
        {"NUMBERVALUE", {TextCodeFn::NumberValue, 1, 3}}, {"TEXTJOIN", {TextCodeFn::TextJoin, 3, kAnyCount}},
        {"DATE", {DateFn::Date, 3, 3}}, {"TIME", {DateFn::Time, 3, 3}}, {"YEAR", {DateFn::Year, 1, 1}},
        {"MONTH", {DateFn::Month, 1, 1}}, {"DAY", {DateFn::Day, 1, 1}}, {"HOUR", {DateFn::Hour, 1, 1}},
        {"MINUTE", {DateFn::Minute, 1, 1}}, {"SECOND", {DateFn::Second, 1, 1}},
        {"WEEKDAY", {DateFn::Weekday, 1, 2}}, {"WEEKNUM", {DateFn::WeekNum, 1, 2}},
        {"ISOWEEKNUM", {DateFn::IsoWeekNum, 1, 1}}, {"EDATE", {DateFn::EDate, 2, 2}},
        {"EOMONTH", {DateFn::EoMonth, 2, 2}}, {"DATEDIF", {DateFn::DateDif, 3, 3}}, {"DAYS", {DateFn::Days, 2, 2}},
        {"DAYS360", {DateFn::Days360, 2, 3}}, {"NETWORKDAYS", {DateFn::NetworkDays, 2, 3}},
        {"NETWORKDAYS.INTL", {DateFn::NetworkDaysIntl, 2, 4}}, {"WORKDAY", {DateFn::WorkDay, 2, 3}},
        {"WORKDAY.INTL", {DateFn::WorkDayIntl, 2, 4}}, {"YEARFRAC", {DateFn::YearFrac, 2, 3}},
        {"DATEVALUE", {DateFn::DateValue, 1, 1}}, {"TIMEVALUE", {DateFn::TimeValue, 1, 1}},
        {"IFS", {InfoFn::Ifs, 2, kAnyCount}}, {"SWITCH", {InfoFn::Switch, 3, kAnyCount}},
        {"XOR", {InfoFn::Xor, 1, kAnyCount}}, {"IFNA", {InfoFn::IfNa, 2, 2}}, {"NA", {InfoFn::Na, 0, 0}},
        {"ISERR", {InfoFn::IsErr, 1, 1}}, {"ISLOGICAL", {InfoFn::IsLogical, 1, 1}},
        {"ISNONTEXT", {InfoFn::IsNonText, 1, 1}}, {"ISEVEN", {InfoFn::IsEven, 1, 1}},
        {"ISODD", {InfoFn::IsOdd, 1, 1}}, {"ISREF", {InfoFn::IsRef, 1, 1}}, {"ISFORMULA", {InfoFn::IsFormula, 1, 1}},
        {"N", {InfoFn::N, 1, 1}}, {"T", {InfoFn::T, 1, 1}}, {"TYPE", {InfoFn::Type, 1, 1}},
        {"ERROR.TYPE", {InfoFn::ErrorType, 1, 1}}, {"SHEET", {InfoFn::Sheet, 0, 1}},
        {"SHEETS", {InfoFn::Sheets, 0, 1}},
        // Statistics.
        {"MEDIAN", {StatisticsFn::Median, 1, kAnyCount}}, {"MODE", {StatisticsFn::Mode, 1, kAnyCount}},
        {"MODE.SNGL", {StatisticsFn::ModeSngl, 1, kAnyCount}}, {"STDEV", {StatisticsFn::StdevS, 1, kAnyCount}},
        {"STDEV.S", {StatisticsFn::StdevS, 1, kAnyCount}}, {"STDEVP", {StatisticsFn::StdevP, 1, kAnyCount}},
        {"STDEV.P", {StatisticsFn::StdevP, 1, kAnyCount}}, {"STDEVA", {StatisticsFn::StdevA, 1, kAnyCount}},
        {"STDEVPA", {StatisticsFn::StdevPA, 1, kAnyCount}}, {"VAR", {StatisticsFn::VarS, 1, kAnyCount}},
        {"VAR.S", {StatisticsFn::VarS, 1, kAnyCount}}, {"VARP", {StatisticsFn::VarP, 1, kAnyCount}},
        {"VAR.P", {StatisticsFn::VarP, 1, kAnyCount}}, {"VARA", {StatisticsFn::VarA, 1, kAnyCount}},
        {"VARPA", {StatisticsFn::VarPA, 1, kAnyCount}}, {"AVERAGEA", {StatisticsFn::AverageA, 1, kAnyCount}},
        {"MAXA", {StatisticsFn::MaxA, 1, kAnyCount}}, {"MINA", {StatisticsFn::MinA, 1, kAnyCount}},
        {"DEVSQ", {StatisticsFn::DevSq, 1, kAnyCount}}, {"AVEDEV", {StatisticsFn::AveDev, 1, kAnyCount}},
        {"LARGE", {StatisticsFn::Large, 2, 2}}, {"SMALL", {StatisticsFn::Small, 2, 2}},
        {"RANK", {StatisticsFn::RankEq, 2, 3}}, {"RANK.EQ", {StatisticsFn::RankEq, 2, 3}},
        {"RANK.AVG", {StatisticsFn::RankAvg, 2, 3}}, {"PERCENTILE", {StatisticsFn::PercentileInc, 2, 2}},
        {"PERCENTILE.INC", {StatisticsFn::PercentileInc, 2, 2}},
        {"PERCENTILE.EXC", {StatisticsFn::PercentileExc, 2, 2}}, {"QUARTILE", {StatisticsFn::QuartileInc, 2, 2}},
        {"QUARTILE.INC", {StatisticsFn::QuartileInc, 2, 2}}, {"QUARTILE.EXC", {StatisticsFn::QuartileExc, 2, 2}},
        {"CORREL", {RegressionFn::Correl, 2, 2}}, {"PEARSON", {RegressionFn::Correl, 2, 2}},
        {"RSQ", {RegressionFn::Rsq, 2, 2}}, {"SLOPE", {RegressionFn::Slope, 2, 2}},
        {"INTERCEPT", {RegressionFn::Intercept, 2, 2}}, {"FORECAST", {RegressionFn::Forecast, 3, 3}},
        {"FORECAST.LINEAR", {RegressionFn::Forecast, 3, 3}}, {"COVAR", {RegressionFn::CovarianceP, 2, 2}},
        {"COVARIANCE.P", {RegressionFn::CovarianceP, 2, 2}}, {"COVARIANCE.S", {RegressionFn::CovarianceS, 2, 2}},
        {"NORM.DIST", {DistributionFn::NormDist, 4, 4}}, {"NORMDIST", {DistributionFn::NormDist, 4, 4}},
        {"NORM.S.DIST", {DistributionFn::NormSDist, 2, 2}}, {"NORMSDIST", {DistributionFn::NormSDistLegacy, 1, 1}},
        {"NORM.INV", {DistributionFn::NormInv, 3, 3}}, {"NORMINV", {DistributionFn::NormInv, 3, 3}},
        {"NORM.S.INV", {DistributionFn::NormSInv, 1, 1}}, {"NORMSINV", {DistributionFn::NormSInv, 1, 1}},
        {"LOGNORM.DIST", {DistributionFn::LogNormDist, 4, 4}},
        {"LOGNORMDIST", {DistributionFn::LogNormDistLegacy, 3, 3}},
        {"LOGNORM.INV", {DistributionFn::LogNormInv, 3, 3}}, {"LOGINV", {DistributionFn::LogNormInv, 3, 3}},
        {"BINOM.DIST", {BinomialFn::BinomDist, 4, 4}}, {"BINOMDIST", {BinomialFn::BinomDist, 4, 4}},
        {"BINOM.DIST.RANGE", {BinomialFn::BinomDistRange, 3, 4}}, {"BINOM.INV", {BinomialFn::BinomInv, 3, 3}},
        {"CRITBINOM", {BinomialFn::BinomInv, 3, 3}}, {"NEGBINOM.DIST", {BinomialFn::NegBinomDist, 4, 4}},
        {"NEGBINOMDIST", {BinomialFn::NegBinomDistLegacy, 3, 3}},
        {"BETA.DIST", {BetaFn::BetaDist, 4, 6}}, {"BETADIST", {BetaFn::BetaDistLegacy, 3, 5}},
        {"BETA.INV", {BetaFn::BetaInv, 3, 5}}, {"BETAINV", {BetaFn::BetaInv, 3, 5}},
        {"EXPON.DIST", {ProbabilityFn::ExponDist, 3, 3}}, {"EXPONDIST", {ProbabilityFn::ExponDist, 3, 3}},
        {"POISSON.DIST", {ProbabilityFn::PoissonDist, 3, 3}}, {"POISSON", {ProbabilityFn::PoissonDist, 3, 3}},
        {"WEIBULL.DIST", {ProbabilityFn::WeibullDist, 4, 4}}, {"WEIBULL", {ProbabilityFn::WeibullDist, 4, 4}},
        {"T.DIST", {ProbabilityFn::TDist, 3, 3}}, {"T.DIST.RT", {ProbabilityFn::TDistRt, 2, 2}},
        {"T.DIST.2T", {ProbabilityFn::TDist2T, 2, 2}}, {"TDIST", {ProbabilityFn::TDistLegacy, 3, 3}},
        // Finance.
        {"PMT", {FinanceFn::Pmt, 3, 5}}, {"IPMT", {FinanceFn::Ipmt, 4, 6}}, {"PPMT", {FinanceFn::Ppmt, 4, 6}},
        {"PV", {FinanceFn::Pv, 3, 5}}, {"FV", {FinanceFn::Fv, 3, 5}}, {"NPER", {FinanceFn::Nper, 3, 5}},
        {"RATE", {FinanceFn::Rate, 3, 6}}, {"SLN", {FinanceFn::Sln, 3, 3}}, {"DB", {FinanceFn::Db, 4, 5}},
        {"DDB", {FinanceFn::Ddb, 4, 5}}, {"NPV", {CashFlowFn::Npv, 2, kAnyCount}},
        {"XNPV", {CashFlowFn::Xnpv, 3, 3}}, {"IRR", {CashFlowFn::Irr, 1, 2}},
        {"LET", {ScopeFn::Let, 3, kAnyCount}},
        {"ROMAN", {NumeralFn::Roman, 1, 2}}, {"ARABIC", {NumeralFn::Arabic, 1, 1}},
        {"CONVERT", {EngineeringFn::Convert, 3, 3}},
        {"REGEXTEST", {RegexFn::Test, 2, 3}}, {"REGEXEXTRACT", {RegexFn::Extract, 2, 4}},
        {"REGEXREPLACE", {RegexFn::Replace, 3, 5}},
    };
    return table;
}

// The returned pointer is into the const static table, which is never modified after it is built,
// so the pointer stays valid for the rest of the run; nullptr means the name is not listed.
[[gnu::noinline]] const FunctionInfo* find_function(std::string_view name) {
    const auto& table = function_table();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

// Yields an unsupported result naming the function, e.g. "function FOO is outside the recalc
// subset", rather than a sheet error value.
[[gnu::noinline]] EvalValue outside_subset(std::string_view name) {
    return EvalValue::unsupported(fmt::format("function {} is outside the recalc subset", name));
}

// A count outside an entry's bounds gives the sheet error #VALUE!; call_function returns it before
// any argument is evaluated.
[[gnu::noinline]] EvalValue wrong_count() { return EvalValue::make_error("#VALUE!"); }

// Reads no arguments at all, which is what allows kIgnored entries to skip both the count check
// and evaluation.
[[gnu::noinline]] EvalValue constant(ConstantFn fn) {
    switch (fn) {
        case ConstantFn::True: return EvalValue::make_bool(true);
        case ConstantFn::False: return EvalValue::make_bool(false);
        case ConstantFn::Pi: return EvalValue::make_number(kPi);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

// Worked example for IF (2, 3): 1 argument fails the minimum, 2 or 3 pass, and 4 fails the
// maximum. A kIgnored entry returns true before the minimum is looked at.
bool count_fits(const FunctionInfo& info, size_t count) {
    if (info.max_args == kIgnored) return true;
    if (count < size_t(info.min_args)) return false;
    return info.max_args == kAnyCount || count <= size_t(info.max_args);
}

// The value an argument IF or IFERROR hands back stands for: an empty one
// (IF(A1,,1)) is 0.
[[gnu::noinline]] EvalValue branch_value(EvalContext& ctx, const Args& args, size_t i, size_t sheet) {
    // The test is on the expression node itself, so only an argument written empty becomes 0; a
    // reference to a blank cell still goes through evaluate.
    if (args[i].is<Expr::Missing>()) return EvalValue::make_number(0);
    return evaluate(ctx, args[i], sheet);
}

// Only the chosen branch is ever evaluated, so IF(TRUE,1,1/0) gives 1 and any error in the other
// branch never surfaces.
[[gnu::noinline]] EvalValue if_function(EvalContext& ctx, const Args& args, size_t sheet) {
    // An empty condition is FALSE.
    EvalValue condition = value_argument(ctx, args, 0, sheet);
    // An abort is passed on untouched, before coercion can change it.
    if (condition.is_abort()) return condition;
    // Coerces in place; the next lines treat the result as either an Error to return or a value
    // whose boolean picks the branch.
    coerce_to_bool(condition);
    if (condition.kind == EvalValue::Kind::Error) return condition;
    // Without a third argument a false condition gives FALSE.
    if (!condition.boolean && args.size() == 2) return EvalValue::make_bool(false);
    // Index 2 is read only when the condition is false, and that happens only with three
    // arguments, because the two-argument case returned above and count_fits allows at most three.
    return branch_value(ctx, args, condition.boolean ? 1 : 2, sheet);
}

// The fallback is evaluated only when the first value has Error kind. An empty first argument
// becomes 0, which is not an error, so IFERROR(,5) gives 0.
[[gnu::noinline]] EvalValue iferror_function(EvalContext& ctx, const Args& args, size_t sheet) {
    EvalValue value = branch_value(ctx, args, 0, sheet);
    if (value.kind == EvalValue::Kind::Error) return branch_value(ctx, args, 1, sheet);
    return value;
}

// NOT. (AND and OR read references cell by cell, so they are tallied with
// the aggregates.)
[[gnu::noinline]] EvalValue not_function(EvalContext& ctx, const Args& args, size_t sheet) {
    // Evaluates args[0] directly; count_fits guarantees exactly one argument. As in IF, an abort
    // returns before coercion, and a coercion error is returned rather than negated.
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.is_abort()) return value;
    coerce_to_bool(value);
    if (value.kind == EvalValue::Kind::Error) return value;
    return EvalValue::make_bool(!value.boolean);
}

// IsNa needs both Error kind and the exact text "#N/A", so a #VALUE! result makes ISERROR true but
// ISNA false.
bool passes_test(TestFn fn, const EvalValue& value) {
    switch (fn) {
        case TestFn::IsBlank: return value.kind == EvalValue::Kind::Blank;
        case TestFn::IsNumber: return value.kind == EvalValue::Kind::Number;
        case TestFn::IsText: return value.kind == EvalValue::Kind::Text;
        case TestFn::IsError: return value.kind == EvalValue::Kind::Error;
        case TestFn::IsNa: return value.kind == EvalValue::Kind::Error && value.text == "#N/A";
    }
    return false;  // not reached: every member is named above
}

// Unlike the other functions here, an Error value is tested, not returned, so ISERROR of a #VALUE!
// result gives TRUE; only aborts pass through unchanged.
[[gnu::noinline]] EvalValue test_function(EvalContext& ctx, TestFn fn, const Args& args, size_t sheet) {
    EvalValue value = evaluate(ctx, args[0], sheet);
    if (value.is_abort()) return value;
    return EvalValue::make_bool(passes_test(fn, value));
}

// CONCAT and CONCATENATE share concat_function; the flag, true for CONCAT, is the only difference
// between their calls.
EvalValue single_function(EvalContext& ctx, SingleFn fn, const Args& args, size_t sheet) {
    switch (fn) {
        case SingleFn::If: return if_function(ctx, args, sheet);
        case SingleFn::IfError: return iferror_function(ctx, args, sheet);
        case SingleFn::Not: return not_function(ctx, args, sheet);
        case SingleFn::Text: return text_format_function(ctx, args, sheet);
        case SingleFn::Concat: return concat_function(ctx, args, sheet, true);
        case SingleFn::Concatenate: return concat_function(ctx, args, sheet, false);
    }
    return EvalValue::blank();  // not reached: every member is named above
}

// One overload per group; a group without one does not compile.
struct GroupCall {
    std::string_view name;
    // The references point at call_function's own context and arguments; the visitor is a
    // temporary used only within that call, so what it refers to outlives it.
    EvalContext& ctx;
    const Args& args;
    size_t sheet;
    EvalValue operator()(AggregateFn fn) const { return aggregate_function(ctx, fn, args, sheet); }
    EvalValue operator()(MathFn fn) const { return math_function(ctx, fn, args, sheet); }
    // MathFn and BinaryMathFn both go to math_function; overload resolution on the enum type
    // chooses which form runs.
    EvalValue operator()(BinaryMathFn fn) const { return math_function(ctx, fn, args, sheet); }
    EvalValue operator()(TextFn fn) const { return text_function(ctx, fn, args, sheet); }
    // Same pattern as the math pair: TextFn and SubstringFn reach text_function through separate
    // overloads.
    EvalValue operator()(SubstringFn fn) const { return text_function(ctx, fn, args, sheet); }
    EvalValue operator()(TestFn fn) const { return test_function(ctx, fn, args, sheet); }
    // The only overload that ignores ctx, args and sheet.
    EvalValue operator()(ConstantFn fn) const { return constant(fn); }
    EvalValue operator()(SingleFn fn) const { return single_function(ctx, fn, args, sheet); }
    EvalValue operator()(LookupFn fn) const { return lookup_function(ctx, fn, args, sheet); }
    EvalValue operator()(ConditionalFn fn) const { return conditional_function(ctx, fn, args, sheet); }
    EvalValue operator()(RoundingFn fn) const { return rounding_function(ctx, fn, args, sheet); }
    EvalValue operator()(TextSearchFn fn) const { return text_search_function(ctx, fn, args, sheet); }
    EvalValue operator()(TextCodeFn fn) const { return text_code_function(ctx, fn, args, sheet); }
    EvalValue operator()(DateFn fn) const { return date_function(ctx, fn, args, sheet); }
    EvalValue operator()(InfoFn fn) const { return info_function(ctx, fn, args, sheet); }
    EvalValue operator()(StatisticsFn fn) const { return statistics_function(ctx, fn, args, sheet); }
    EvalValue operator()(RegressionFn fn) const { return regression_function(ctx, fn, args, sheet); }
    EvalValue operator()(DistributionFn fn) const { return distribution_function(ctx, fn, args, sheet); }
    EvalValue operator()(FinanceFn fn) const { return finance_function(ctx, fn, args, sheet); }
    EvalValue operator()(CashFlowFn fn) const { return cash_flow_function(ctx, fn, args, sheet); }
    EvalValue operator()(ScopeFn fn) const { return scope_function(ctx, fn, args, sheet); }
    EvalValue operator()(NumeralFn fn) const { return numeral_function(ctx, fn, args, sheet); }
    EvalValue operator()(EngineeringFn fn) const { return engineering_function(ctx, fn, args, sheet); }
    EvalValue operator()(RegexFn fn) const { return regex_function(ctx, fn, args, sheet); }
    EvalValue operator()(BinomialFn fn) const { return binomial_function(ctx, fn, args, sheet); }
    EvalValue operator()(BetaFn fn) const { return beta_function(ctx, fn, args, sheet); }
    EvalValue operator()(ProbabilityFn fn) const { return probability_function(ctx, fn, args, sheet); }
};

// Functions whose value changes on every calculation: what the file cached
// can never be checked against a recalculation.
[[gnu::noinline]] bool is_volatile(std::string_view name) {
    // Compared exactly, after call_function has stripped the prefixes, so "_xlfn.RANDARRAY" is
    // caught but "now" is not. None of these names is in the table, so without this check they
    // would be reported as outside the subset.
    return name == "RAND" || name == "RANDBETWEEN" || name == "RANDARRAY" || name == "NOW" || name == "TODAY";
}

// Cause::Volatile labels the result as unverifiable for this specific reason, which is distinct
// from the unsupported result outside_subset gives.
[[gnu::noinline]] EvalValue volatile_call(std::string_view name) {
    return EvalValue::unverifiable(EvalValue::Cause::Volatile,
                                   fmt::format("function {} is volatile: its value changes on every calculation", name));
}

}  // namespace

// Repeats until a whole pass removes nothing, so the prefixes may be stacked in any order and
// letter case: "_xlfn._xlws.SORT" becomes "SORT". The size check leaves a name equal to a bare
// prefix, such as "_XLFN.", unchanged. The result is a view into the caller's text, so that text
// must outlive it.
std::string_view bare_function_name(std::string_view name) {
    for (bool again = true; again;) {
        again = false;
        // Within one pass, _XLWS. is tested against the name already shortened by _XLFN., so
        // "_XLFN._XLWS.X" loses both prefixes in the first pass and the second pass only confirms
        // nothing remains.
        for (std::string_view prefix : {"_XLFN.", "_XLWS."})
            if (name.size() > prefix.size() && ascii_iequal(name.substr(0, prefix.size()), prefix)) {
                name.remove_prefix(prefix.size());
                again = true;
            }
    }
    return name;
}

// The order matters. Stripping comes first so prefixed volatile names are recognised. The
// volatility test precedes lookup because those names have no table entry. The count check
// precedes dispatch.
EvalValue call_function(EvalContext& ctx, std::string_view name, const ExprList& args, size_t sheet) {
    name = bare_function_name(name);
    if (is_volatile(name)) return volatile_call(name);
    const FunctionInfo* info = find_function(name);
    if (!info) return outside_subset(name);
    // Evaluators rely on this bound: not_function and test_function read args[0], and if_function
    // reads args[2], with no length check of their own.
    if (!count_fits(*info, args.size())) return wrong_count();
    // The visitor is built for this call only; std::visit picks the overload matching whichever
    // enum type is stored in fn.
    return std::visit(GroupCall{name, ctx, args, sheet}, info->fn);
}

}  // namespace cellvet
