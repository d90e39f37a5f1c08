// Computes formula cells from the workbook model alone, for the supported
// subset of the formula language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bind/workbook_binding.h"
#include "formula/expr.h"
#include "formula/parser.h"
#include "model/model.h"
#include "recalc/eval_memo.h"
#include "recalc/eval_value.h"
#include "recalc/let_scope.h"
#include "util/work_budget.h"

namespace cellvet {

inline constexpr int kEvalDepthCap = 2048;        // nested evaluate calls
inline constexpr int kNameDepthCap = 16;          // nested defined-name expansions
inline constexpr size_t kTextByteCap = 1048576;   // concatenations and text results
inline constexpr double kPi = 3.141592653589793;

// Trees of formula cells parsed before the run, by sheet_cell_key(); cells
// not found here are parsed by the evaluator itself.
class ParsedFormulas {
public:
    virtual ~ParsedFormulas() = default;
    virtual std::optional<Expr> find(uint64_t key) const = 0;
};

// The state of one run: memo, the cells in progress and the two depths.
class EvalContext {
public:
    // Binds the workbook's names and sheets itself unless given the binding
    // the caller's run already made.
    explicit EvalContext(const Workbook& book, const WorkbookBinding* shared = nullptr)
        : workbook(book),
          own_binding_(shared ? nullptr : std::make_unique<WorkbookBinding>(book)),
          binding(shared ? *shared : *own_binding_),
          memo(book) {}

    const Workbook& workbook;

private:
    std::unique_ptr<const WorkbookBinding> own_binding_;

public:
    const WorkbookBinding& binding;
    EvalMemo memo;
    // Values (never aborts) of defined names holding a formula, by (name index,
    // current sheet): names that fan out to each other stay linear.
    std::unordered_map<uint64_t, EvalValue> name_memo;
    // The references names without relative parts stand for, by name index
    // (null: the name is no reference).
    std::unordered_map<size_t, std::shared_ptr<const ParsedFormula>> name_references;
    // Owned by the aggregate functions: what a whole range added up to, so
    // many formulas summing one long column of formulas read it once.
    std::shared_ptr<void> range_tallies;
    // Owned by the look-up functions: the exact-match index of each vector
    // searched, built once per run.
    std::shared_ptr<void> lookup_indexes;
    uint64_t relative_name_uses = 0;  // expansions of names with relative parts
    // By memo slot: formula results computed from a precedent's cached value
    // (empty until the first); reads of such values and of cached stand-ins
    // are counted so each formula knows whether it rests on one.
    std::vector<bool> on_cached_inputs;
    uint64_t cached_input_reads = 0;
    std::vector<uint64_t> in_progress;
    // Once spent, formula cells not yet computed are Unsupported.
    WorkBudget budget;
    int eval_depth = 0;
    int name_depth = 0;
    // The names LET has bound, innermost last (see let_scope.h).
    std::vector<LetBinding> let_bindings;
    const ParsedFormulas* parsed = nullptr;
    // Trees the evaluator parses itself; each is taken back once its
    // formula is computed (values are memoised, trees never needed again).
    ExprArena scratch;
};

EvalValue evaluate_cell(EvalContext& ctx, size_t sheet, uint32_t row, uint32_t col);
// The same for a formula cell the caller has already found in the sheet,
// which saves looking it up again on every read of a range.
EvalValue evaluate_formula_cell(EvalContext& ctx, size_t sheet, CellAddr addr, const Cell& cell);
// Whether the formula cell's computed value rests on a precedent's cached
// value (the precedent itself could not be computed).
bool computed_from_cached_inputs(EvalContext& ctx, size_t sheet, const Cell& cell);
// Makes a formula cell a known member of a cycle: it and every formula that
// reads it, however indirectly, evaluate to Circular. The application leaves
// the values of such formulas as they were, so they prove nothing.
void mark_circular(EvalContext& ctx, size_t sheet, const Cell& cell);
// The Unsupported value of everything left once the context's budget is spent.
EvalValue budget_exhausted(const EvalContext& ctx);

EvalValue evaluate(EvalContext& ctx, const Expr& expr, size_t sheet);

// Whether a sheet name written before '!' names a sheet of another
// workbook ('[Book.xlsx]Sheet1'!A1, '[1]Sheet1'!A1), which is not evaluated.
bool is_external_sheet(std::string_view name);
EvalValue external_reference();  // the Unsupported result for those

// The range a structured reference stands for, written in the formula cell
// being evaluated; nullopt when it names no cells of a table.
std::optional<Expr::Range> struct_ref_range(const EvalContext& ctx, const Expr::StructRef& ref, size_t sheet);

// The sheet a reference names (SIZE_MAX for none), through the run's binding.
size_t sheet_of_ref(const EvalContext& ctx, std::string_view name);

// The reference (a CellRef, Range, SheetRange or table reference) a defined name refers to,
// as seen from the cell being computed; null when it is something else.
std::shared_ptr<const ParsedFormula> name_as_reference(EvalContext& ctx, const Expr::Name& name, size_t sheet);

// base ^ exponent, for the operator and POWER: 0^0 is "#NUM!", 0 to a
// negative power "#DIV/0!", and any other result past the doubles "#NUM!".
EvalValue power(double base, double exponent);

// A stored cell value as the evaluator sees it (Blank for an empty cell).
EvalValue from_cached(const CellValue& value);

// Display text of a value ("" for Blank); never called for the aborts.
std::string value_text(const EvalValue& value);

}  // namespace cellvet
