// The groups of the function library, each in its own file; functions.cpp
// looks a name up and hands the call to its group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formula/expr.h"
#include "recalc/evaluator.h"
#include "recalc/reference_args.h"

namespace cellvet {

// Each group has its own enumeration, so a switch over one names every member
// and the compiler points at any new function left unhandled.
enum class AggregateFn : uint8_t { Sum, Average, Min, Max, Count, CountA, And, Or };
enum class MathFn : uint8_t {
    Abs, Int, Sqrt, Exp, Ln, Log10, Sin, Cos, Tan, Asin, Acos, Atan, Sinh, Cosh, Tanh, Asinh, Acosh, Atanh,
    Radians, Degrees, Cot, Csc, Sec, Coth, Csch, Sech, Acot, Acoth
};
enum class BinaryMathFn : uint8_t { Mod, Power, Log, Round, RoundUp, RoundDown, Trunc };
enum class RoundingFn : uint8_t {
    Ceiling, Floor, CeilingMath, FloorMath, CeilingPrecise, FloorPrecise, Mround, Quotient, Combin, Combina, Atan2,
    Even, Odd, Fact, Sign, Product, SumSq, Gcd, Lcm
};
enum class TextSearchFn : uint8_t { Find, Search, Substitute, Replace, Rept, Exact, TextBefore, TextAfter };
enum class TextCodeFn : uint8_t { Char, Code, Unichar, Unicode, Clean, Proper, Fixed, Dollar, NumberValue, TextJoin };
enum class DateFn : uint8_t {
    Date, Time, Year, Month, Day, Hour, Minute, Second, Weekday, WeekNum, IsoWeekNum, EDate, EoMonth, DateDif,
    Days, Days360, NetworkDays, NetworkDaysIntl, WorkDay, WorkDayIntl, YearFrac, DateValue, TimeValue
};
enum class InfoFn : uint8_t {
    Ifs, Switch, Xor, IfNa, Na, IsErr, IsLogical, IsNonText, IsEven, IsOdd, IsRef, IsFormula, N, T, Type, ErrorType,
    Sheet, Sheets
};
// Functions whose value changes at every calculation: never verifiable.
enum class TextFn : uint8_t { Len, Upper, Lower, Trim, Value };
enum class SubstringFn : uint8_t { Left, Right, Mid };
enum class TestFn : uint8_t { IsBlank, IsNumber, IsText, IsError, IsNa };
enum class ConstantFn : uint8_t { True, False, Pi };
// The functions that are a group of their own.
enum class SingleFn : uint8_t { If, IfError, Not, Text, Concat, Concatenate };
enum class LookupFn : uint8_t {
    VLookup, HLookup, Lookup, Match, XLookup, XMatch, Index, Offset, Indirect, Choose,
    Row, Rows, Column, Columns, Address, Areas
};
enum class ConditionalFn : uint8_t {
    SumIf, SumIfs, CountIf, CountIfs, AverageIf, AverageIfs, MaxIfs, MinIfs, CountBlank, SumProduct, Subtotal, Aggregate
};
enum class StatisticsFn : uint8_t {
    Median, Mode, ModeSngl, StdevS, StdevP, StdevA, StdevPA, VarS, VarP, VarA, VarPA, AverageA, MaxA, MinA, DevSq, AveDev,
    Large, Small, RankEq, RankAvg, PercentileInc, PercentileExc, QuartileInc, QuartileExc
};
enum class RegressionFn : uint8_t { Correl, Rsq, Slope, Intercept, Forecast, CovarianceP, CovarianceS };
enum class DistributionFn : uint8_t {
    NormDist, NormSDist, NormSDistLegacy, NormInv, NormSInv, LogNormDist, LogNormDistLegacy, LogNormInv
};
enum class FinanceFn : uint8_t { Pmt, Ipmt, Ppmt, Pv, Fv, Nper, Rate, Sln, Db, Ddb };
enum class CashFlowFn : uint8_t { Npv, Xnpv, Irr };
enum class ScopeFn : uint8_t { Let };
enum class NumeralFn : uint8_t { Roman, Arabic };
enum class EngineeringFn : uint8_t { Convert };
enum class RegexFn : uint8_t { Test, Extract, Replace };
enum class BinomialFn : uint8_t { BinomDist, BinomDistRange, BinomInv, NegBinomDist, NegBinomDistLegacy };
enum class BetaFn : uint8_t { BetaDist, BetaDistLegacy, BetaInv };
enum class ProbabilityFn : uint8_t { ExponDist, PoissonDist, WeibullDist, TDist, TDistRt, TDist2T, TDistLegacy };

using Args = ExprList;

// SUM, AVERAGE, MIN, MAX, COUNT, COUNTA, AND, OR.
EvalValue aggregate_function(EvalContext& ctx, AggregateFn fn, const Args& args, size_t sheet);
// ABS ... TAN, and MOD ... ROUNDDOWN.
EvalValue math_function(EvalContext& ctx, MathFn fn, const Args& args, size_t sheet);
EvalValue math_function(EvalContext& ctx, BinaryMathFn fn, const Args& args, size_t sheet);
// CEILING ... LCM: multiples, counts and number lists.
EvalValue rounding_function(EvalContext& ctx, RoundingFn fn, const Args& args, size_t sheet);
// FIND ... TEXTAFTER, and CHAR ... TEXTJOIN.
EvalValue text_search_function(EvalContext& ctx, TextSearchFn fn, const Args& args, size_t sheet);
EvalValue text_code_function(EvalContext& ctx, TextCodeFn fn, const Args& args, size_t sheet);
// DATE ... TIMEVALUE, in the workbook's date system.
EvalValue date_function(EvalContext& ctx, DateFn fn, const Args& args, size_t sheet);
// IFS ... ERROR.TYPE, SHEET and SHEETS.
EvalValue info_function(EvalContext& ctx, InfoFn fn, const Args& args, size_t sheet);
// LEN ... VALUE, and LEFT, RIGHT, MID.
EvalValue text_function(EvalContext& ctx, TextFn fn, const Args& args, size_t sheet);
EvalValue text_function(EvalContext& ctx, SubstringFn fn, const Args& args, size_t sheet);
// TEXT, and CONCAT (every cell of a range, when `whole_ranges`) or
// CONCATENATE (a range meets the formula's row or column).
EvalValue text_format_function(EvalContext& ctx, const Args& args, size_t sheet);
EvalValue concat_function(EvalContext& ctx, const Args& args, size_t sheet, bool whole_ranges);
// VLOOKUP ... AREAS.
EvalValue lookup_function(EvalContext& ctx, LookupFn fn, const Args& args, size_t sheet);
// The reference OFFSET, INDEX, INDIRECT or CHOOSE (bare upper-case `name`)
// stands for; no reference when CHOOSE picks a value.
RefResult reference_function(EvalContext& ctx, std::string_view name, const Args& args, size_t sheet);
// SUMIF ... AGGREGATE.
EvalValue conditional_function(EvalContext& ctx, ConditionalFn fn, const Args& args, size_t sheet);
// MEDIAN ... QUARTILE.EXC: statistics of one list of numbers.
EvalValue statistics_function(EvalContext& ctx, StatisticsFn fn, const Args& args, size_t sheet);
// CORREL ... COVARIANCE.S: statistics of two lists paired.
EvalValue regression_function(EvalContext& ctx, RegressionFn fn, const Args& args, size_t sheet);
// NORM.DIST ... NORMSINV, LOGNORM.DIST ... LOGINV.
EvalValue distribution_function(EvalContext& ctx, DistributionFn fn, const Args& args, size_t sheet);
// PMT ... DDB: loans, annuities and depreciation.
EvalValue finance_function(EvalContext& ctx, FinanceFn fn, const Args& args, size_t sheet);
// NPV, XNPV and IRR.
EvalValue cash_flow_function(EvalContext& ctx, CashFlowFn fn, const Args& args, size_t sheet);
// ROMAN and ARABIC.
EvalValue numeral_function(EvalContext& ctx, NumeralFn fn, const Args& args, size_t sheet);
// CONVERT.
EvalValue engineering_function(EvalContext& ctx, EngineeringFn fn, const Args& args, size_t sheet);
// BINOM.DIST ... NEGBINOMDIST.
EvalValue binomial_function(EvalContext& ctx, BinomialFn fn, const Args& args, size_t sheet);
// BETA.DIST, BETADIST, BETA.INV, BETAINV.
EvalValue beta_function(EvalContext& ctx, BetaFn fn, const Args& args, size_t sheet);
// EXPON.DIST, POISSON.DIST, WEIBULL.DIST, the T.DIST set and older names.
EvalValue probability_function(EvalContext& ctx, ProbabilityFn fn, const Args& args, size_t sheet);
// REGEXTEST, REGEXEXTRACT and REGEXREPLACE.
EvalValue regex_function(EvalContext& ctx, RegexFn fn, const Args& args, size_t sheet);
// LET: names bound for the rest of the formula.
EvalValue scope_function(EvalContext& ctx, ScopeFn fn, const Args& args, size_t sheet);

}  // namespace cellvet
