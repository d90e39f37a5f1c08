// The deep check pack as one pass, and the cell lookups its checks share.
#include "audit/deep_checks.h"

#include "formula/translate.h"

namespace cellvet::audit {

// Calls the checks in a fixed order, so their findings come grouped by check in the order the
// header lists them.
void run_deep_checks(AuditRun& run) {
    check_region_outliers(run);
    check_row_runs(run);
    check_constants_in_formulas(run);
    check_ranges_omitting_adjacent(run);
    check_numbers_as_text(run);
}

std::optional<uint32_t> formula_at(const AuditRun& run, uint32_t sheet, int64_t row, int64_t col) {
    // Bounds are checked before the uint32_t casts, so a neighbour search stepping off the grid
    // (row 1 minus 2 gives -1) returns nullopt instead of wrapping to a huge row.
    if (row < 1 || row > kMaxRow || col < 1 || col > kMaxCol) return std::nullopt;
    return run.table.position(sheet_cell_key(sheet, uint32_t(row), uint32_t(col)));
}

const Cell* cell_at(const AuditRun& run, uint32_t sheet, int64_t row, int64_t col) {
    if (row < 1 || row > kMaxRow || col < 1 || col > kMaxCol) return nullptr;
    // Null when no cell is stored at that address.
    return run.workbook.sheets[sheet].cells.find(CellAddr{uint32_t(row), uint32_t(col)});
}

bool holds_number(const Cell* cell) { return cell && cell->value.kind == CellValue::Kind::Number; }

std::string formula_copied_to(const AuditRun& run, uint32_t position, CellAddr to) {
    const FormulaEntry& from = run.table.entries()[position];
    std::string_view text = *from.cell->formula;
    // When translation fails, the stored text is used unchanged, still with the "=" in front.
    auto moved = translate_shared_formula(text, from.addr.row, from.addr.col, to.row, to.col);
    std::string out = "=";
    out += moved ? std::string_view(*moved) : text;
    return out;
}

}  // namespace cellvet::audit
