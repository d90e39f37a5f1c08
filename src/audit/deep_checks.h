// The deep check pack of the audit (`audit --deep`): the mistakes people make
// in filled blocks that the column-run check cannot see. Private to the audit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit_run.h"

namespace cellvet::audit {

// Builds the FormulaShape of each parsed formula; one per run, so its scratch
// space is reused from formula to formula.
class FormulaShaper {
public:
    explicit FormulaShaper(const WorkbookIndex& index) : index_(index) {}
    FormulaShape shape(const Expr& tree, uint32_t sheet, CellAddr at);

private:
    const WorkbookIndex& index_;
    std::vector<uint64_t> refs_;
    std::vector<Expr> stack_;
};

// "SUM", "AVERAGE", "MIN", "MAX" or "COUNT" for FormulaShape::aggregate 1 to 5.
std::string_view aggregate_name(uint8_t aggregate);

// Runs the deep checks in order, appending their findings.
void run_deep_checks(AuditRun& run);

// The checks, each in its own file. Their findings come in this order.
void check_region_outliers(AuditRun& run);     // region_outliers.cpp
void check_row_runs(AuditRun& run);            // row_runs.cpp
void check_constants_in_formulas(AuditRun& run);  // constants_in_formulas.cpp
void check_ranges_omitting_adjacent(AuditRun& run);  // range_omissions.cpp
void check_numbers_as_text(AuditRun& run);     // numbers_as_text.cpp

// Lookups the checks share.
// Position in run.table of the formula at (sheet, row, col), if it parsed.
std::optional<uint32_t> formula_at(const AuditRun& run, uint32_t sheet, int64_t row, int64_t col);
// The stored cell at (row, col) of `sheet`, or null (also off the grid).
const Cell* cell_at(const AuditRun& run, uint32_t sheet, int64_t row, int64_t col);
// A number the cell shows: a number value, typed or computed.
bool holds_number(const Cell* cell);
// The formula of entry `position` as it would read copied to `to` ("=..."),
// or its own text when it cannot be moved there.
std::string formula_copied_to(const AuditRun& run, uint32_t position, CellAddr to);

}  // namespace cellvet::audit
