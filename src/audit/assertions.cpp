/*
 * Turns written expectations such as "Summary!B20=12345.67" into Expectation records and checks
 * them against a workbook. parse_expectation finds the comparison past any quoted sheet name,
 * accepts a target only when the formula parser reads it as a single cell reference or a defined
 * name, and then reads the value as text, error, boolean, number or bare text, or as a number with
 * a tolerance for '~'. check_expectations builds one EvalContext whose work budget is set once for
 * the whole list, and check_one resolves each target to a cell or to a name's expression.
 * check_one then compares the cached and recomputed values and returns a finding.
 * add_assertion_findings puts those findings ahead of the report's own and counts their
 * severities.
 */
#include "audit/assertions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "bind/workbook_binding.h"
#include "formula/parser.h"
#include "recalc/evaluator.h"
#include "util/float_text.h"
#include "util/text.h"

namespace cellvet {
namespace {

using Op = Expectation::Op;
using Kind = EvalValue::Kind;

// Long enough for any cell or name and a text value worth pinning.
constexpr size_t kMaxExpectationBytes = 4096;
// Numbers are equal as the recalc check finds them equal by default: within
// a hair of rounding, so a total typed from the screen matches.
constexpr double kEqualTolerance = 1e-9;

// typed_value upper-cases any value starting with '#' and accepts it only on an exact match here,
// so "#n/a" becomes "#N/A" and "#FOO" is refused rather than read as text.
constexpr std::string_view kErrorValues[] = {"#N/A",   "#NUM!",   "#REF!",    "#NAME?",  "#NULL!",
                                             "#DIV/0!", "#VALUE!", "#SPILL!",  "#CALC!",  "#FIELD!",
                                             "#BLOCKED!", "#CONNECT!", "#BUSY!", "#UNKNOWN!", "#GETTING_DATA"};

// parse_expectation takes the first kOps entry whose text starts at the position operator_at
// returns.
struct OpText {
    std::string_view text;
    Op op;
};
// Two-character operators first, so that ">=" is not read as ">".
constexpr OpText kOps[] = {{">=", Op::Ge}, {"<=", Op::Le}, {"<>", Op::Ne}, {"=", Op::Eq},
                           {">", Op::Gt},  {"<", Op::Lt},  {"~", Op::Near}};

// Where the comparison starts: the first operator character past a quoted
// sheet name ('a=b'!A1 holds one inside its quotes).
size_t operator_at(std::string_view text) {
    size_t pos = 0;
    // A leading quote opens a sheet name; a doubled '' is an escaped quote. For 'it''s'!A1=5 the
    // scan stops at index 7, after the closing quote, and '=' is then found at 10. An unclosed
    // quote leaves pos at the end, so npos comes back and parse_expectation reports no comparison.
    if (!text.empty() && text[0] == '\'') {
        pos = 1;
        while (pos < text.size()) {
            if (text[pos] != '\'') {
                ++pos;
            } else if (pos + 1 < text.size() && text[pos + 1] == '\'') {
                pos += 2;
            } else {
                ++pos;
                break;
            }
        }
    }
    // Only the first operator character is located here; the full one- or two-character operator
    // is matched against kOps afterwards.
    return text.find_first_of("=<>~", pos);
}

// A number as typed: digits with an optional sign, fraction, exponent and
// a trailing '%'.
std::optional<double> typed_number(std::string_view text) {
    // The '%' is removed before trimming, so "5 %" reads like "5%" and gives 0.05.
    bool percent = !text.empty() && text.back() == '%';
    if (percent) text.remove_suffix(1);
    text = trim_ws(text);
    // The last character must be a digit or '.', which turns away words such as "inf" or "nan" and
    // a dangling exponent such as "1e".
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.back())) || text.back() == '.')) return std::nullopt;
    std::optional<double> x = parse_decimal_float(text);
    // A result that is not finite is refused, so no infinity or NaN reaches a comparison.
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return percent ? *x / 100 : *x;
}

// Checks run in this order: empty means blank (so "C3=" expects an empty cell), then quoted text,
// error value, TRUE/FALSE in any case, number, and last bare text, so Done and "Done" give the
// same value.
Result<EvalValue> typed_value(std::string_view text) {
    if (text.empty()) return EvalValue::blank();
    if (text.front() == '"') {
        if (text.size() < 2 || text.back() != '"') return Error{"a text in double quotes must end with a quote"};
        std::string inner;
        std::string_view body = text.substr(1, text.size() - 2);
        // Inside the quotes a doubled quote stands for one: "say ""hi""" gives say "hi", while a
        // single inner quote is an error.
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '"') {
                if (i + 1 >= body.size() || body[i + 1] != '"')
                    return Error{"a double quote inside a text is written twice"};
                ++i;
            }
            inner += body[i];
        }
        return EvalValue::make_text(std::move(inner));
    }
    if (text.front() == '#') {
        std::string code = ascii_upper(text);
        for (std::string_view known : kErrorValues)
            if (code == known) return EvalValue::make_error(std::move(code));
        return Error{fmt::format("{} is not an error value; write a text in double quotes", text)};
    }
    if (ascii_iequal(text, "TRUE")) return EvalValue::make_bool(true);
    if (ascii_iequal(text, "FALSE")) return EvalValue::make_bool(false);
    if (std::optional<double> x = typed_number(text)) return EvalValue::make_number(*x);
    return EvalValue::make_text(std::string(text));
}

// "100±0.5", "100+-0.5", "100±1%".
Result<void> read_tolerance(std::string_view text, Expectation& e) {
    // The search is first for the two UTF-8 bytes of '±', then for "+-"; both spellings are two
    // bytes wide, so one width serves either.
    size_t at = text.find("\xC2\xB1");
    size_t width = 2;
    if (at == std::string_view::npos) at = text.find("+-");
    if (at == std::string_view::npos)
        return Error{"'~' needs a tolerance after the value, as in Total~100\xC2\xB1" "0.5 or Total~100+-1%"};
    // For "100±1%" the value is 100 and the tolerance is 1 with tolerance_percent set. The '%' is
    // removed here before typed_number, so the tolerance is not divided by 100; holds later takes
    // 1% of |100|.
    std::optional<double> value = typed_number(trim_ws(text.substr(0, at)));
    std::string_view tolerance = trim_ws(text.substr(at + width));
    e.tolerance_percent = !tolerance.empty() && tolerance.back() == '%';
    if (e.tolerance_percent) tolerance.remove_suffix(1);
    std::optional<double> width_value = typed_number(tolerance);
    if (!value) return Error{"'~' compares numbers: the value before the tolerance is not a number"};
    // A negative tolerance is refused; 0 is allowed and demands an exact match.
    if (!width_value || *width_value < 0) return Error{"the tolerance is not a number of at least 0"};
    e.value = EvalValue::make_number(*value);
    e.tolerance = *width_value;
    return {};
}

// Numbers match within 1e-9 times the largest of 1 and both magnitudes: 12345.67 against
// 12345.670000001 differs by 1e-9 against a bound near 1.2e-5 and matches. Below magnitude 1 the
// bound is an absolute 1e-9.
bool same_value(const EvalValue& want, const EvalValue& got) {
    switch (want.kind) {
        case Kind::Number:
            return got.kind == Kind::Number &&
                   std::fabs(got.number - want.number) <=
                       kEqualTolerance * std::max({1.0, std::fabs(got.number), std::fabs(want.number)});
        case Kind::Text: return got.kind == Kind::Text && got.text == want.text;
        case Kind::Bool: return got.kind == Kind::Bool && got.boolean == want.boolean;
        case Kind::Error: return got.kind == Kind::Error && got.text == want.text;
        // An expected blank also matches an empty text.
        case Kind::Blank: return got.kind == Kind::Blank || (got.kind == Kind::Text && got.text.empty());
        // Unsupported and Circular values never match anything.
        case Kind::Unsupported:
        case Kind::Circular: break;
    }
    return false;
}

// want is read from value.number whatever the kind. Only Near and the ordering operators use it,
// and parse_expectation admits those only with a number value.
bool holds(const Expectation& e, const EvalValue& got) {
    const double want = e.value.number;
    switch (e.op) {
        case Op::Eq: return same_value(e.value, got);
        // Ne is the plain negation, so a text or error result holds for "<>" against any number.
        case Op::Ne: return !same_value(e.value, got);
        case Op::Near: {
            // With a percentage the width scales with the expected value: Total~100±1% gives width
            // 1 and holds for 99 through 101.
            const double width = e.tolerance_percent ? std::fabs(want) * e.tolerance / 100 : e.tolerance;
            return got.kind == Kind::Number && std::fabs(got.number - want) <= width;
        }
        // The ordering operators fail for any non-number result, including a blank cell, so
        // "C7>=0" fails on an empty C7.
        case Op::Ge: return got.kind == Kind::Number && got.number >= want;
        case Op::Le: return got.kind == Kind::Number && got.number <= want;
        case Op::Gt: return got.kind == Kind::Number && got.number > want;
        case Op::Lt: return got.kind == Kind::Number && got.number < want;
    }
    return false;
}

// A value as a finding shows it: texts quoted (and cut), so that "12" the
// text and 12 the number read apart.
std::string shown(const EvalValue& value) {
    switch (value.kind) {
        case Kind::Blank: return "empty";
        case Kind::Text: {
            // Texts longer than 80 characters are cut and end in "..." inside the quotes.
            constexpr size_t kShownChars = 80;
            std::string_view text = value.text;
            std::string_view cut = first_chars(text, kShownChars);
            return fmt::format("\"{}{}\"", cut, cut.size() < text.size() ? "..." : "");
        }
        case Kind::Number:
        case Kind::Bool:
        case Kind::Error: return value_text(value);
        case Kind::Unsupported:
        case Kind::Circular: break;
    }
    return "";
}

// Why a formula could not be recomputed, from its abort value.
std::string not_computed(const EvalValue& value) {
    // Any abort other than Circular carries its reason in text; an empty text means the formula
    // lies outside what the evaluator handles.
    if (value.kind == Kind::Circular) return "it is part of a circular reference";
    return value.text.empty() ? std::string("it is outside the recalc subset") : value.text.str();
}

// What an expectation's target stands for: one cell, or a defined name
// whose text is no reference (a constant or a calculation).
struct Target {
    std::optional<uint32_t> sheet;
    CellAddr addr;
    // Set only for a defined name whose text is not a one-cell reference; check_one evaluates it
    // on the sheet field instead of reading a cell.
    std::optional<Expr> expression;
    std::string problem;  // set when the target names nothing checkable
};

// An explicit sheet name must exist; without one, default_sheet is used: 0 for a bare cell and the
// name's scope sheet for a name.
Target cell_target(const WorkbookBinding& binding, std::optional<std::string_view> sheet_name, uint32_t default_sheet,
                   CellAddr addr) {
    Target target;
    target.addr = addr;
    if (sheet_name) {
        target.sheet = binding.find_sheet(*sheet_name);
        if (!target.sheet) target.problem = fmt::format("no sheet named \"{}\"", *sheet_name);
    } else {
        target.sheet = default_sheet;
    }
    return target;
}

Target resolve(const WorkbookBinding& binding, const Expr& written) {
    const Workbook& workbook = binding.workbook();
    if (auto ref = written.get<Expr::CellRef>()) {
        // A cell with no sheet is accepted only in a one-sheet workbook: "B20=5" against three
        // sheets fails with "...the workbook has 3 sheets".
        if (!ref->sheet && workbook.sheets.size() != 1) {
            Target target;
            target.problem = fmt::format("the cell names no sheet, and the workbook has {} sheets", workbook.sheets.size());
            return target;
        }
        return cell_target(binding, ref->sheet, 0, {ref->row, ref->col});
    }
    Target target;
    auto name = written.get<Expr::Name>();
    if (!name) return target;  // parse_expectation lets nothing else through
    std::optional<uint32_t> index = binding.find_name(name->name, UINT32_MAX, name->sheet);
    if (!index) {
        target.problem = fmt::format("no defined name \"{}\"", name->name);
        return target;
    }
    // Workbook-scoped names count as sheet 0. This sheet backs the unqualified references in the
    // name's text and is also the sheet its expression is evaluated on.
    const uint32_t home = binding.name(*index).scope.value_or(0);
    std::optional<Expr> tree = binding.name_tree(*index);
    if (!tree) {
        target.problem = fmt::format("the defined name \"{}\" does not parse", name->name);
        return target;
    }
    if (auto ref = tree->get<Expr::CellRef>()) return cell_target(binding, ref->sheet, home, {ref->row, ref->col});
    // A one-cell range such as A1:A1 counts as a cell.
    if (auto range = tree->get<Expr::Range>(); range && range->span == Expr::Span::Cells) {
        if (range->row1 == range->row2 && range->col1 == range->col2)
            return cell_target(binding, range->sheet, home, {range->row1, range->col1});
        // The count is done in 64 bits because a whole-sheet range, 1048576 rows by 16384 columns,
        // overflows 32; B2:C4 reports 3*2=6 cells.
        const uint64_t cells = (uint64_t(range->row2) - range->row1 + 1) * (uint64_t(range->col2) - range->col1 + 1);
        target.problem = fmt::format("\"{}\" refers to {} cells, not one", name->name, cells);
        return target;
    }
    target.sheet = home;
    target.expression = tree;
    return target;
}

// The finding starts as an error; only paths where the expectation holds lower it to Info.
Finding check_one(EvalContext& ctx, const Expectation& e) {
    Finding finding;
    finding.category = "assertion";
    finding.severity = Severity::Error;
    const std::string& t = e.text;

    Result<ParsedFormula> parsed = parse_formula(e.target);
    if (!parsed) {  // parse_expectation checked it; kept for hand-made expectations
        finding.message = fmt::format("{} fails: {} is not a cell or a defined name", t, e.target);
        return finding;
    }
    Target target = resolve(ctx.binding, parsed->tree());
    if (!target.problem.empty()) {
        finding.message = fmt::format("{} fails: {}", t, target.problem);
        return finding;
    }

    std::optional<EvalValue> cached, computed;
    std::string why_not;  // why there is no computed value
    if (target.expression) {
        EvalValue value = evaluate(ctx, *target.expression, *target.sheet);
        if (value.is_abort()) why_not = not_computed(value);
        else computed = std::move(value);
    } else {
        const Sheet& sheet = ctx.workbook.sheets[*target.sheet];
        finding.sheet = sheet.name;
        finding.cell = a1_text(target.addr);
        const Cell* cell = sheet.cells.find(target.addr);
        // A cell without a formula has nothing to recompute, so its stored value is its only
        // value; a missing cell counts as blank.
        if (!cell || !cell->formula) {
            cached = cell ? from_cached(cell->value) : EvalValue::blank();
        } else {
            // A formula cell whose cached value is Empty has no stored result to compare, so only
            // the recomputed value is used.
            if (cell->value.kind != CellValue::Kind::Empty) cached = from_cached(cell->value);
            EvalValue value = evaluate_formula_cell(ctx, *target.sheet, target.addr, *cell);
            if (value.is_abort()) why_not = fmt::format("not recomputed: {}", not_computed(value));
            else computed = std::move(value);
        }
    }

    // With both values the expectation must hold for both. If the cached value fails, the message
    // shows it and adds the recomputed one when that differs. If only the recomputed value fails,
    // the file shows a value that recalculation no longer gives.
    if (cached && computed) {
        const bool cached_holds = holds(e, *cached), computed_holds = holds(e, *computed);
        if (cached_holds && computed_holds) {
            finding.severity = Severity::Info;
            finding.message = fmt::format("{} holds: {}", t, shown(*cached));
        } else if (!cached_holds) {
            finding.message = fmt::format("{} fails: the value is {}", t, shown(*cached));
            if (!same_value(*cached, *computed))
                finding.message += fmt::format(" ({} on recalculation)", shown(*computed));
        } else {
            finding.message = fmt::format("{} fails on recalculation: {} computed, {} cached", t, shown(*computed),
                                          shown(*cached));
        }
        return finding;
    }
    if (cached || computed) {
        const EvalValue& value = cached ? *cached : *computed;
        // The " computed" suffix tells the reader that the value shown came from recalculation,
        // not from the file.
        const char* source = cached ? "" : " computed";
        if (holds(e, value)) {
            finding.severity = Severity::Info;
            finding.message = fmt::format("{} holds: {}{}", t, shown(value), source);
        } else {
            finding.message = fmt::format("{} fails: the value is {}{}", t, shown(value), source);
        }
        if (!why_not.empty()) finding.detail = why_not;
        else if (!cached && !target.expression) finding.detail = "the file holds no cached value";
        return finding;
    }
    finding.message = fmt::format("{} cannot be checked: the file holds no cached value, and {}", t,
                                  why_not.empty() ? std::string("it was not recomputed") : why_not);
    return finding;
}

}  // namespace

// Steps run in order: trim, length cap, locate the operator, match it, parse the target, then read
// the value for the chosen operator.
Result<Expectation> parse_expectation(std::string_view raw) {
    const std::string_view text = trim_ws(raw);
    if (text.empty()) return Error{"an expectation is empty"};
    if (text.size() > kMaxExpectationBytes)
        return Error{fmt::format("an expectation is over {} bytes", kMaxExpectationBytes)};
    auto bad = [&](std::string_view why) { return Error{fmt::format("bad expectation {}: {}", text, why)}; };

    const size_t at = operator_at(text);
    if (at == std::string_view::npos)
        return bad("no comparison; write =, <>, <, <=, >, >= or ~ between a cell or name and a value");
    Expectation e;
    e.text = std::string(text);
    size_t width = 0;
    for (const OpText& op : kOps) {
        if (text.substr(at).starts_with(op.text)) {
            e.op = op.op;
            width = op.text.size();
            break;
        }
    }
    std::string_view target = trim_ws(text.substr(0, at));
    const std::string_view rest = trim_ws(text.substr(at + width));
    if (target.empty()) return bad("no cell or defined name before the comparison");
    Result<ParsedFormula> parsed = parse_formula(target);
    // Only a lone cell reference or defined name passes, so "A1+1", a range or a function call is
    // refused here.
    if (!parsed || !(parsed->is<Expr::CellRef>() || parsed->is<Expr::Name>()))
        return bad(fmt::format("{} is not a cell (Sheet1!B20) or a defined name", target));
    e.target = std::string(target);

    if (e.op == Op::Near) {
        if (Result<void> read = read_tolerance(rest, e); !read) return bad(read.error());
        return e;
    }
    Result<EvalValue> value = typed_value(rest);
    if (!value) return bad(value.error());
    e.value = std::move(*value);
    // Ordering operators need a number, so "C7>=abc" is refused while "C7=abc" compares texts.
    if (e.op != Op::Eq && e.op != Op::Ne && e.value.kind != Kind::Number)
        return bad("<, <=, > and >= compare numbers; the value is not a number");
    return e;
}

// line_number counts skipped and blank lines as well, so an error names the line as it appears in
// the input. The first bad line fails the whole list.
Result<std::vector<Expectation>> parse_expectation_lines(std::string_view text) {
    std::vector<Expectation> expectations;
    size_t line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = trim_ws(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line_number;
        if (line.empty() || line.front() == '#') continue;
        Result<Expectation> e = parse_expectation(line);
        if (!e) return Error{fmt::format("line {}: {}", line_number, e.error())};
        expectations.push_back(std::move(*e));
    }
    return expectations;
}

std::vector<Finding> check_expectations(const Workbook& workbook, std::span<const Expectation> expectations,
                                        uint64_t work_units) {
    std::vector<Finding> findings;
    // An empty list returns before any evaluation context is built.
    if (expectations.empty()) return findings;
    EvalContext ctx(workbook);
    // The budget is set once for the whole list, not reset per expectation.
    ctx.budget = WorkBudget(work_units);
    for (const Expectation& e : expectations) findings.push_back(check_one(ctx, e));
    return findings;
}

void add_assertion_findings(AuditReport& report, std::vector<Finding> findings) {
    // Severities are counted before the findings are moved; the findings then go in front of the
    // existing ones, keeping their own order.
    for (const Finding& f : findings) count_severity(report.summary, f.severity);
    report.findings.insert(report.findings.begin(), std::make_move_iterator(findings.begin()),
                           std::make_move_iterator(findings.end()));
}

}  // namespace cellvet
