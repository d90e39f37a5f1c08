// Cells that break the pattern of the formulas around them: the neighbours on
// both sides of a cell, down its column or across its row, hold one formula
// copied and the cell holds another. This is the spreadsheet application's
// own rule; what a majority vote over a whole run adds is mostly layout (a
// formula copied across a row through a column of another, opening and
// closing formulas), so the ends of a run need stronger evidence.
// The deep checks' row rule shares check_formula_run below.
#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "audit/audit_run.h"
#include "audit/deep_checks.h"
#include "formula/expr_walk.h"
#include "formula/pattern_key.h"

namespace cellvet::audit {
namespace {

constexpr size_t kMinRunLength = 3;
constexpr std::array<std::string_view, 7> kTotalFunctions = {"SUM",   "MIN",     "MAX",     "COUNT",
                                                             "COUNTA", "AVERAGE", "SUBTOTAL"};
// A run's first or last cell is reported only against this many agreeing
// formulas on its one side, and only when it is the same formula with other
// references: opening balances, seeds and closing totals differ by design.
constexpr int64_t kMinEndEvidence = 8;
// Copies are counted up to this many cells away: enough to name the block,
// bounded whatever the sheet.
constexpr int64_t kMaxArm = 1000;
constexpr size_t kShownFormulaChars = 60;

std::optional<uint32_t> entry_at(const AuditRun& run, uint32_t sheet, int64_t row, int64_t col) {
    if (row < 1 || row > kMaxRow || col < 1 || col > kMaxCol) return std::nullopt;
    return run.table.position(sheet_cell_key(sheet, uint32_t(row), uint32_t(col)));
}

// The pattern of the formula at (row, col) when it reads a cell: formulas
// of constants and texts (labels such as ="Total of …") join no pattern.
std::optional<uint32_t> pattern_at(const AuditRun& run, uint32_t sheet, int64_t row, int64_t col) {
    auto at = entry_at(run, sheet, row, col);
    if (!at || !run.table.entries()[*at].reads_cells) return std::nullopt;
    return run.table.entries()[*at].pattern;
}

// How many cells in a row from `from` (exclusive), stepping by (drow, dcol),
// hold `pattern`.
int64_t arm(const AuditRun& run, const FormulaEntry& from, int64_t drow, int64_t dcol, uint32_t pattern) {
    int64_t n = 0;
    while (n < kMaxArm &&
           pattern_at(run, from.sheet, from.addr.row + drow * (n + 1), from.addr.col + dcol * (n + 1)) == pattern)
        ++n;
    return n;
}

// The pattern with every reference offset, number and text length taken
// out: what stays is the formula's functions and operators.
std::string skeleton(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    for (char c : pattern)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '.') out += c;
    return out;
}

// The skeletons of a formula's whole tree and, where it is a sum, difference,
// product or quotient, of its two operands.
struct Shape {
    std::string whole;
    std::optional<std::string> left, right;
};

Shape shape_of(const AuditRun& run, const FormulaEntry& e) {
    Shape shape{skeleton(run.table.pattern_text(e.pattern)), std::nullopt, std::nullopt};
    const Expr tree = run.table.tree(e);
    if (const auto b = tree.get<Expr::Binary>())
        if (b->op == BinaryOp::Add || b->op == BinaryOp::Sub || b->op == BinaryOp::Mul || b->op == BinaryOp::Div) {
            shape.left = skeleton(pattern_key(b->left, e.addr.row, e.addr.col));
            shape.right = skeleton(pattern_key(b->right, e.addr.row, e.addr.col));
        }
    return shape;
}

// The literals of a formula in reading order (a negated number is one),
// each with whether it is an argument of a function.
struct Literal {
    std::string value;
    bool argument = false;
};

void collect_literals(const Expr& e, bool argument, std::vector<Literal>& out) {
    if (const auto n = e.get<Expr::Number>()) return out.push_back({fmt::format("{}", n->value), argument});
    if (const auto t = e.get<Expr::Text>()) return out.push_back({fmt::format("\"{}", t->text), argument});
    if (const auto u = e.get<Expr::Unary>())
        if (const auto n = u->operand.get<Expr::Number>())
            return out.push_back({fmt::format("{}{}", u->plus ? "" : "-", n->value), argument});
    const bool call = e.get<Expr::Call>().has_value();
    for_each_child(e, [&](const Expr& child) { collect_literals(child, call, out); });
}

// Whether two formulas of one skeleton differ in a literal argument of a
// function: a mode, a digit count, a base or a unit (ROUND(C59,1) beside
// ROUND(D59,-2)) is set on purpose; a number in arithmetic (*1.1 beside
// *1.05) may be a slip.
bool other_option(const AuditRun& run, const FormulaEntry& a, const FormulaEntry& b) {
    std::vector<Literal> x, y;
    collect_literals(run.table.tree(a), false, x);
    collect_literals(run.table.tree(b), false, y);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].argument && y[i].argument && x[i].value != y[i].value) return true;
    return false;
}

// Whether one formula is a slip of the other: the same functions and
// operators with other references or numbers, or the other with one term
// more or less (a hard-coded adjustment, a forgotten term). A cell built
// otherwise (another function, another argument list, a range for a cell,
// another option of a function) is a deliberate variant: the rows of a function test sheet, a total written
// another way.
bool slip_of(const AuditRun& run, const FormulaEntry& a, const FormulaEntry& b) {
    const Shape x = shape_of(run, a), y = shape_of(run, b);
    if (x.whole == y.whole) return !other_option(run, a, b);
    return x.left == y.whole || x.right == y.whole || y.left == x.whole || y.right == x.whole;
}

// The pattern without its numbers and text lengths: what stays is the
// formula's functions, operators and references.
std::string without_literals(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        out += c;
        if (c != 'N' && c != 'S') continue;
        const auto literal = [&](char d) {
            return (d >= '0' && d <= '9') || (c == 'N' && (d == '-' || d == '.' || d == 'e' || d == 'E' || d == '+'));
        };
        while (i + 1 < pattern.size() && literal(pattern[i + 1])) ++i;
    }
    return out;
}

// Whether `e` belongs to a line of variants across (drow, dcol): a
// neighbour there reads the same cells and differs only in its numbers or
// texts, and the two neighbours are no copies of one formula that `e`
// breaks. Such a line (a row of test cases, a row reading another input
// column throughout) is of its own kind, not a break of the other direction.
bool among_variants(const AuditRun& run, const FormulaEntry& e, int64_t drow, int64_t dcol) {
    const auto before = pattern_at(run, e.sheet, e.addr.row - drow, e.addr.col - dcol);
    const auto after = pattern_at(run, e.sheet, e.addr.row + drow, e.addr.col + dcol);
    if (before && after && *before == *after) return false;
    const std::string own = without_literals(run.table.pattern_text(e.pattern));
    return (before && without_literals(run.table.pattern_text(*before)) == own) ||
           (after && without_literals(run.table.pattern_text(*after)) == own);
}

struct Break {
    int64_t drow = 0, dcol = 0;  // the direction the copies lie in
    bool both_sides = true;
    bool slip = true;  // see slip_of
    int64_t before = 0, after = 0;  // copies on each side
    uint32_t example = 0;           // the position of a neighbouring copy
};

// Whether `e` breaks the pattern of its neighbours along (drow, dcol).
std::optional<Break> break_along(const AuditRun& run, const FormulaEntry& e, int64_t drow, int64_t dcol) {
    const auto before = pattern_at(run, e.sheet, e.addr.row - drow, e.addr.col - dcol);
    const auto after = pattern_at(run, e.sheet, e.addr.row + drow, e.addr.col + dcol);
    Break b{drow, dcol};
    if (before && after) {
        if (*before != *after || *before == e.pattern) return std::nullopt;
        b.before = arm(run, e, -drow, -dcol, *before);
        b.after = arm(run, e, drow, dcol, *after);
        b.example = *entry_at(run, e.sheet, e.addr.row - drow, e.addr.col - dcol);
        b.slip = slip_of(run, e, run.table.entries()[b.example]);
        return b;
    }
    // A run end: nothing that reads cells on the one side, a long run of one
    // formula on the other that this one resembles but for its references.
    const int64_t step = before ? -1 : 1;
    const auto inner = before ? before : after;
    if (!inner || *inner == e.pattern) return std::nullopt;
    if (entry_at(run, e.sheet, e.addr.row - step * drow, e.addr.col - step * dcol)) return std::nullopt;
    const int64_t copies = arm(run, e, step * drow, step * dcol, *inner);
    if (copies < kMinEndEvidence) return std::nullopt;
    if (skeleton(run.table.pattern_text(*inner)) != skeleton(run.table.pattern_text(e.pattern))) return std::nullopt;
    b.both_sides = false;
    (before ? b.before : b.after) = copies;
    b.example = *entry_at(run, e.sheet, e.addr.row + step * drow, e.addr.col + step * dcol);
    b.slip = slip_of(run, e, run.table.entries()[b.example]);
    return b;
}

// Error values typed into a sheet as inputs are how a function test sheet
// feeds its cases; no model keeps twenty of them.
constexpr size_t kTestSheetTypedErrors = 20;

}  // namespace

bool is_test_sheet(const Sheet& sheet) {
    size_t typed = 0;
    for (const auto& [addr, cell] : sheet.cells)
        if (!cell.formula && cell.value.kind == CellValue::Kind::Error && ++typed >= kTestSheetTypedErrors) return true;
    return false;
}

bool AuditRun::on_test_sheet(uint32_t sheet) {
    if (test_sheets_.empty()) test_sheets_.resize(workbook.sheets.size());
    if (!test_sheets_[sheet]) test_sheets_[sheet] = is_test_sheet(workbook.sheets[sheet]);
    return *test_sheets_[sheet];
}

std::string shown_formula(std::string_view text) {
    std::string out = "=";
    if (text.size() <= kShownFormulaChars) {
        out += text;
        return out;
    }
    size_t cut = kShownFormulaChars;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    out += text.substr(0, cut);
    out += "\u2026";
    return out;
}

bool reads_any_cell(const Expr& tree) {
    std::vector<Expr> stack{tree};
    while (!stack.empty()) {
        const Expr e = stack.back();
        stack.pop_back();
        if (e.get<Expr::CellRef>() || e.get<Expr::Range>() || e.get<Expr::SheetRange>() ||
            e.get<Expr::ExternalCell>() || e.get<Expr::ExternalRange>() || e.get<Expr::Name>() ||
            e.get<Expr::ExternalName>() || e.get<Expr::StructRef>())
            return true;
        if (const auto b = e.get<Expr::Binary>()) {
            stack.push_back(b->left);
            stack.push_back(b->right);
        } else if (const auto u = e.get<Expr::Unary>()) {
            stack.push_back(u->operand);
        } else if (const auto p = e.get<Expr::Percent>()) {
            stack.push_back(p->operand);
        } else if (const auto c = e.get<Expr::Call>()) {
            for (const Expr arg : c->args) stack.push_back(arg);
        }
    }
    return false;
}

void check_formula_run(AuditRun& run, const FormulaEntry* const* run_entries, size_t length, RunAxis axis,
                       RunExemption exempt, std::vector<uint64_t>* reported) {
    if (length < kMinRunLength) return;
    // A pattern covering 60 % of the run is its majority, which one voting
    // pass finds without counting every pattern: uniform runs and runs with
    // no majority (most rows) end here.
    uint32_t candidate = run_entries[0]->pattern;
    size_t votes = 0;
    for (size_t i = 0; i < length; ++i) {
        if (votes == 0) candidate = run_entries[i]->pattern;
        votes += run_entries[i]->pattern == candidate ? 1 : size_t(-1);
    }
    size_t majority = 0;
    for (size_t i = 0; i < length; ++i) majority += run_entries[i]->pattern == candidate;
    if (majority == length || majority * 5 < length * 3) return;

    std::unordered_map<uint32_t, uint64_t> counts;  // pattern id -> occurrences
    for (size_t i = 0; i < length; ++i) ++counts[run_entries[i]->pattern];
    auto dominant = counts.find(candidate);
    const FormulaEntry* example = nullptr;
    for (size_t i = 0; i < length && !example; ++i)
        if (run_entries[i]->pattern == candidate) example = run_entries[i];

    const FormulaEntry& first = *run_entries[0];
    const FormulaEntry& last = *run_entries[length - 1];
    const bool column = axis == RunAxis::Column;
    std::string detail =
        column ? fmt::format("column {} rows {}\u2013{} share one formula, as in {}; this cell does not",
                             column_letters(first.addr.col), first.addr.row, last.addr.row, a1_text(example->addr))
               : fmt::format("row {} columns {}\u2013{} share one formula, as in {}; this cell does not",
                             first.addr.row, column_letters(first.addr.col), column_letters(last.addr.col),
                             a1_text(example->addr));
    for (size_t i = 0; i < length; ++i) {
        const FormulaEntry& e = *run_entries[i];
        if (e.pattern == dominant->first || counts[e.pattern] != 1 || !e.reads_cells || exempt(run, e, i, length))
            continue;
        if (reported) reported->push_back(e.key());
        // As down a column: a variant built otherwise, or any break on a test
        // sheet, is a note.
        const bool test_case = run.on_test_sheet(e.sheet);
        const bool slip = slip_of(run, e, *example);
        run.add_at(slip && !test_case ? Severity::Warning : Severity::Info,
                   column ? "inconsistent_formula" : "inconsistent_formula_row", e,
                   fmt::format("`{}` differs from the {} other formulas in this {} run (`{}`)",
                               shown_formula(*e.cell->formula), dominant->second, column ? "column" : "row",
                               shown_formula(*example->cell->formula)),
                   detail + (!slip       ? "; its functions or arguments differ too, as in a deliberate variant"
                             : test_case ? "; the sheet types error values as inputs, as a function test sheet does"
                                          : ""));
    }
}

bool is_total_of_line(const Expr& tree, RunAxis axis, uint32_t line) {
    const auto call = tree.get<Expr::Call>();
    if (!call || std::find(kTotalFunctions.begin(), kTotalFunctions.end(), call->name) == kTotalFunctions.end())
        return false;
    return std::any_of(call->args.begin(), call->args.end(), [&](const Expr& arg) {
        const auto range = arg.get<Expr::Range>();
        if (!range) return false;
        return axis == RunAxis::Column ? range->col1 == line && range->col2 == line
                                       : range->row1 == line && range->row2 == line;
    });
}

void check_column_runs(AuditRun& run) {
    const auto& entries = run.table.entries();
    // Entries are in row-major order: the neighbours left and right, if any,
    // sit next to each other in the table.
    const auto beside = [&](size_t i, size_t j) {
        const FormulaEntry &a = entries[i], &b = entries[j];
        return a.sheet == b.sheet && a.addr.row == b.addr.row && a.addr.col + 1 == b.addr.col && a.reads_cells &&
               b.reads_cells && a.pattern == b.pattern;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const FormulaEntry& e = entries[i];
        if (!e.reads_cells) continue;
        // A cell that equals a neighbour is part of that neighbour's pattern,
        // down the column or across the row, and breaks neither.
        if ((i > 0 && beside(i - 1, i)) || (i + 1 < entries.size() && beside(i, i + 1))) continue;
        if (pattern_at(run, e.sheet, e.addr.row - 1, e.addr.col) == e.pattern ||
            pattern_at(run, e.sheet, e.addr.row + 1, e.addr.col) == e.pattern)
            continue;
        std::optional<Break> found;
        if (!e.total_row && !among_variants(run, e, 0, 1)) found = break_along(run, e, 1, 0);
        if (!found && !e.total_col && !among_variants(run, e, 1, 0)) found = break_along(run, e, 0, 1);
        if (!found) continue;
        const Break& b = *found;
        const bool down = b.drow != 0;
        const char* sides = b.both_sides ? (down ? "above and below" : "to the left and right")
                            : b.before ? (down ? "above" : "to the left")
                                       : (down ? "below" : "to the right");
        const FormulaEntry& like = run.table.entries()[b.example];
        const CellAddr from{uint32_t(e.addr.row - b.drow * b.before), uint32_t(e.addr.col - b.dcol * b.before)};
        const CellAddr to{uint32_t(e.addr.row + b.drow * b.after), uint32_t(e.addr.col + b.dcol * b.after)};
        run.pattern_breaks.insert(e.key());
        // A variant built otherwise is kept as a note: the application marks
        // it too, but it is rarely a slip.
        const bool test_case = run.on_test_sheet(e.sheet);
        run.add_at(b.slip && !test_case ? Severity::Warning : Severity::Info, "inconsistent_formula", e,
                   fmt::format("`{}` differs from the formulas {} (`{}`)", shown_formula(*e.cell->formula), sides,
                               shown_formula(*like.cell->formula)),
                   fmt::format("{}:{} hold one formula copied {} but for this cell; copied here it would be {}{}",
                               a1_text(from), a1_text(to), down ? "down" : "across",
                               formula_copied_to(run, b.example, e.addr),
                               !b.slip    ? "; its functions or arguments differ too, as in a deliberate variant"
                               : test_case ? "; the sheet types error values as inputs, as a function test sheet does"
                                           : ""));
    }
}

}  // namespace cellvet::audit
