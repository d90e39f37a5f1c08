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
#include "formula/expr.h"
#include "workbook/model.h"

namespace cellvet::audit {

// (sheet index, row, column) packed so that numeric order is sheet order,
// then row-major order.
inline uint64_t cell_key(uint32_t sheet, uint32_t row, uint32_t col) {
    return (uint64_t(sheet) << 40) | (uint64_t(row) << 16) | col;
}

struct FormulaEntry {
    uint32_t sheet = 0;
    CellAddr addr;
    const Cell* cell = nullptr;
    Expr expr;

    uint64_t key() const { return cell_key(sheet, addr.row, addr.col); }
};

// The parsed formulas of the workbook, in ascending key order, with a hash
// index from key to position.
class FormulaTable {
public:
    void reserve(size_t formulas);
    void add(FormulaEntry entry);
    const std::vector<FormulaEntry>& entries() const { return entries_; }
    // Position of the entry with `key`, if its formula parsed.
    std::optional<uint32_t> position(uint64_t key) const;

private:
    std::vector<FormulaEntry> entries_;
    std::unordered_map<uint64_t, uint32_t> index_;
};

// Name lookups and per-sheet formula positions, built once per run.
class WorkbookIndex {
public:
    explicit WorkbookIndex(const Workbook& workbook);

    const Workbook& workbook() const { return workbook_; }
    // First sheet whose name equals `name` ignoring ASCII case.
    std::optional<uint32_t> find_sheet(std::string_view name) const;
    // First defined name equal to `name` ignoring ASCII case.
    std::optional<size_t> find_name(std::string_view name) const;
    // The parsed definition of defined name `index`; null when it does not parse.
    const Expr* name_tree(size_t index) const;
    // Appends the keys of the formula cells of `sheet` inside the rectangle.
    // Only cells with formula text are ever looked at.
    void formula_cells_in(uint32_t sheet, uint32_t row1, uint32_t col1, uint32_t row2, uint32_t col2,
                          std::vector<uint64_t>& out) const;

private:
    const Workbook& workbook_;
    std::unordered_map<std::string, uint32_t> sheets_;  // ASCII upper name -> first index
    std::unordered_map<std::string, size_t> names_;     // ASCII upper name -> first index
    std::vector<std::optional<Expr>> name_trees_;
    // Per sheet: (column, row) of every cell with formula text, column-major.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> formula_cells_;
};

struct AuditRun {
    explicit AuditRun(const Workbook& workbook) : workbook(workbook), index(workbook) {}

    const Workbook& workbook;
    WorkbookIndex index;
    FormulaTable table;
    std::vector<Finding> findings;
    std::unordered_set<std::string> used_names;  // ASCII upper
    std::unordered_set<uint64_t> cycle_members;
    AuditSummary counts;

    void add(Severity severity, std::string category, std::string message);
    void add_at(Severity severity, std::string category, const FormulaEntry& entry, std::string message,
                std::optional<std::string> detail = std::nullopt);
    const std::string& sheet_name(uint32_t sheet) const { return workbook.sheets[sheet].name; }
};

// The passes, in the order run_audit calls them.
void check_workbook_settings(AuditRun& run);
std::vector<SheetInfo> sheet_statistics(AuditRun& run);
void build_formula_table(AuditRun& run);
void check_formulas(AuditRun& run);
void find_circular_references(AuditRun& run);
void check_column_runs(AuditRun& run);
void check_stale_values(AuditRun& run);
std::vector<NameInfo> check_defined_names(AuditRun& run);
std::vector<LinkInfo> check_external_links(AuditRun& run);

}  // namespace cellvet::audit
