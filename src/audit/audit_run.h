// Working data shared by the passes of one audit run. Private to the audit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "audit/report.h"
#include "audit/run_audit.h"
#include "bind/workbook_binding.h"
#include "formula/expr.h"
#include "model/model.h"
#include "util/huge_pages.h"
#include "util/row_index.h"
#include "util/text.h"
#include "util/work_budget.h"

namespace cellvet::audit {

// One reference of a formula with its sheets already looked up: a cell, a
// rectangle on one sheet, a rectangle on a span of sheets, or a defined name.
struct RefItem {
    enum class Kind : uint8_t { Cell, Range, Sheets, Name };
    Kind kind = Kind::Cell;
    uint32_t sheet = 0;       // first sheet; the defined name's index for Name
    uint32_t last_sheet = 0;  // Sheets: the last sheet; Name: 1 when read as one value
    uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
};

// What the passes after parsing need of one parsed formula. Its tree stays
// in the table's arena, where the evaluator finds it again.
struct FormulaEntry {
    uint32_t sheet = 0;
    CellAddr addr;
    const Cell* cell = nullptr;
    ExprId tree = 0;                        // root in the table's arena
    uint32_t refs_begin = 0, refs_end = 0;  // this formula's RefItems in the table
    uint32_t pattern = 0;                   // interned pattern key
    bool total_row = false;                 // a total of its own column
    bool total_col = false;                 // a total of its own row
    bool reads_cells = false;               // holds a reference of any kind

    uint64_t key() const { return sheet_cell_key(sheet, addr.row, addr.col); }
};

// The parsed formulas of the workbook, added in ascending key order, and
// where each sheet's rows start among them.
class FormulaTable {
public:
    // Room for `formulas` entries and trees of `tree_nodes` nodes in all.
    void reserve(size_t formulas, size_t tree_nodes);
    void add(FormulaEntry entry);
    // Indexes the entries for position(); call once every entry is added.
    void finish();
    using Entries = std::vector<FormulaEntry, HugePageAllocator<FormulaEntry>>;
    const Entries& entries() const { return entries_; }
    // Position of the entry with `key`, if its formula parsed.
    std::optional<uint32_t> position(uint64_t key) const;

    std::vector<RefItem>& refs() { return refs_; }
    const std::vector<RefItem>& refs() const { return refs_; }
    // Frees the references once the cycle search, their one reader, is done.
    void release_refs() { std::vector<RefItem>().swap(refs_); }
    // The trees of the formulas, each parsed once per run.
    ExprArena& trees() { return trees_; }
    Expr tree(const FormulaEntry& entry) const { return Expr(trees_, entry.tree); }
    // Copied formulas share one pattern key text.
    uint32_t intern_pattern(std::string key);
    const std::string& pattern_text(uint32_t id) const { return *patterns_[id]; }

private:
    Entries entries_;
    std::vector<uint32_t> sheet_starts_;  // per sheet, then the end
    std::vector<RowIndex> sheet_rows_;    // per sheet, over its own entries
    std::vector<RefItem> refs_;
    ExprArena trees_;
    std::unordered_map<std::string, uint32_t> pattern_ids_;
    std::vector<const std::string*> patterns_;
};

// Per-sheet formula positions, built once per run over the run's binding
// of sheets and names.
class WorkbookIndex {
public:
    explicit WorkbookIndex(const WorkbookBinding& binding);

    const Workbook& workbook() const { return binding_.workbook(); }
    const WorkbookBinding& binding() const { return binding_; }
    // Appends the keys of the formula cells of `sheet` inside the rectangle.
    // Only cells with formula text are ever looked at.
    void formula_cells_in(uint32_t sheet, uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                          std::vector<uint64_t>& out) const;
    // (column, row) of every cell of `sheet` with formula text, column-major.
    const std::vector<std::pair<uint32_t, uint32_t>>& formula_cells(uint32_t sheet) const {
        return formula_cells_[sheet];
    }

private:
    const WorkbookBinding& binding_;
    // Per sheet: (column, row) of every cell with formula text, column-major.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> formula_cells_;
};

// What the deep checks need of one parsed formula beyond its pattern key.
struct FormulaShape {
    // The references of the formula relative to its cell, as an unordered
    // set: A1+B1 and B1+A1 agree. A hash of their relative forms.
    uint64_t refs = 0;
    bool row_total = false;  // a total of its own row
    // A root call of SUM, AVERAGE, MIN, MAX or COUNT over one range of one
    // row or column on its own sheet: the function (index + 1; 0 when none)
    // and the range.
    uint8_t aggregate = 0;
    uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
};

// What marks an empty_ref finding that reads a header row: those come first
// in the report, the likeliest real mistakes of all the warnings.
inline constexpr std::string_view kHeaderRowMark = " in the header row ";

struct AuditRun {
    explicit AuditRun(const Workbook& book) : workbook(book), binding(book), index(binding) {}

    const Workbook& workbook;
    WorkbookBinding binding;
    WorkbookIndex index;
    FormulaTable table;
    // With the deep check pack: what it needs of each parsed formula, in the
    // order of table.entries(); empty otherwise.
    bool deep = false;
    std::vector<FormulaShape> shapes;
    std::unordered_set<uint64_t> region_outliers;  // keys reported by region_outlier
    std::unordered_set<uint64_t> pattern_breaks;   // keys reported by inconsistent_formula
    std::vector<Finding> findings;
    std::vector<Finding> formula_findings;  // per-formula checks, appended after the unparsable ones
    std::unordered_set<std::string> used_names;  // ASCII upper
    std::unordered_set<uint64_t> cycle_members;
    AuditSummary counts;
    // Shared by the passes whose work the file controls; what they could not
    // finish is named in one info finding at the end.
    WorkBudget budget;
    std::vector<std::string> unfinished;  // "circular references", ...

    void add(Severity severity, std::string category, std::string message);
    void add_at(Severity severity, std::string category, const FormulaEntry& entry, std::string message,
                std::optional<std::string> detail = std::nullopt) {
        findings.push_back(at(severity, std::move(category), entry, std::move(message), std::move(detail)));
    }
    // A finding located at the formula cell of `entry`.
    Finding at(Severity severity, std::string category, const FormulaEntry& entry, std::string message,
               std::optional<std::string> detail = std::nullopt) const;
    const std::string& sheet_name(uint32_t sheet) const { return workbook.sheets[sheet].name; }
    // Whether `sheet` is a function test sheet (see is_test_sheet), worked
    // out once per sheet for all the pattern rules.
    bool on_test_sheet(uint32_t sheet);

private:
    std::vector<std::optional<bool>> test_sheets_;
};

// The passes, in the order run_audit calls them.
void check_workbook_settings(AuditRun& run);
std::vector<SheetInfo> sheet_statistics(AuditRun& run);
// Parses every formula once, reports the unparsable ones, runs the checks of
// each parsed formula into formula_findings and digests it into the table;
// in chunks on several threads when `parallelism` allows, with the same result.
void build_formula_table(AuditRun& run, const AuditParallelism& parallelism);
void find_circular_references(AuditRun& run);
// Turns the cached_error findings of cells that only pass on an error read
// from another cell into infos naming the cell it starts in.
void trace_inherited_errors(AuditRun& run);
enum class RunAxis : uint8_t { Column, Row };
// A call of SUM, MIN, MAX, COUNT, COUNTA, AVERAGE or SUBTOTAL at the root of
// `tree` with a range argument inside column (or row) `line`: the total of a
// column (or row).
bool is_total_of_line(const Expr& tree, RunAxis axis, uint32_t line);
// Whether `tree` holds a reference of any kind (cells, ranges, names,
// tables, other books): formulas without one join no pattern of copies.
bool reads_any_cell(const Expr& tree);
// A formula as a message shows it: "=" and its text, cut with "…" when long.
std::string shown_formula(std::string_view text);
// Whether the sheet types error values as inputs (#DIV/0!, #N/A … without a
// formula), as a function test sheet feeds its cases: there formulas differ
// from their neighbours by design.
bool is_test_sheet(const Sheet& sheet);
// Whether the entry at `position` of a run of `length` is left unreported.
using RunExemption = bool (*)(const AuditRun& run, const FormulaEntry& entry, size_t position, size_t length);
// Reports the cells of one run of adjacent formulas (down a column or across
// a row) whose pattern key occurs once against a clear majority, leaving out
// formulas that read no cell; with
// `reported`, appends their keys there too, one per finding.
void check_formula_run(AuditRun& run, const FormulaEntry* const* run_entries, size_t length, RunAxis axis,
                       RunExemption exempt, std::vector<uint64_t>* reported = nullptr);
// Formulas unlike the copies of one formula on both sides of them, down the
// column or across the row (at a run's end: many copies on one side).
void check_column_runs(AuditRun& run);
void check_stale_values(AuditRun& run);
std::vector<NameInfo> check_defined_names(AuditRun& run);
std::vector<LinkInfo> check_external_links(AuditRun& run);
// The info finding naming the passes the work budget cut short, if any.
void report_unfinished_passes(AuditRun& run);

}  // namespace cellvet::audit
