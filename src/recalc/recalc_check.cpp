/*
 * Recomputes each formula cell of a workbook and sorts the result into a status by setting it
 * against the value the file cached. recalc_each walks the sheets in order and each sheet's cells,
 * skipping cells without a formula. For each formula cell it builds an entry with check_cell
 * through one EvalContext shared by the whole run, so a single work budget is spent across all
 * cells. It adds the entry's status and reason to the report's counts, then hands the entry to the
 * callback. run_recalc is the collecting form: it reserves room for every formula and appends each
 * entry it is handed.
 */
#include "recalc/recalc_check.h"

#include <algorithm>
#include <cmath>

#include "recalc/evaluator.h"
#include "util/huge_pages.h"

namespace cellvet {
namespace {

// Detail texts by status; Ok entries get none, and unsupported entries take the evaluator's own
// text instead.
constexpr const char* kMismatchDetail = "cached value differs from recalculation";
constexpr const char* kErrorDetail = "formula recalculates to an error";
constexpr const char* kNoCachedDetail = "no cached value to compare with";
constexpr const char* kCircularDetail = "formula depends on itself (directly or transitively)";

}  // namespace

// Checks run in a fixed order: an empty cache first, then a cached error (same error text is Ok,
// another error is Error, a non-error result is Mismatch), then any result error against a cached
// value is Error. Example: cached 100, recalculated 100.00000005, tolerance 1e-9: the bound is
// 1e-9 * 100 = 1e-7 and the difference 5e-8 is within it, so Ok; near zero the bound never drops
// below 1e-9 absolute.
RecalcStatus compare_with_cached(const CellValue& c, const EvalValue& r, double tolerance) {
    using K = EvalValue::Kind;
    if (c.kind == CellValue::Kind::Empty) return RecalcStatus::NoCachedValue;
    // Some writers store an empty string where they computed nothing (LibreOffice
    // 4.1 did so for plain references): that is no value to compare a number,
    // a truth value or an error with.
    if (c.kind == CellValue::Kind::Text && c.text.view().empty() && r.kind != K::Text) return RecalcStatus::NoCachedValue;
    if (c.kind == CellValue::Kind::Error) {
        if (r.kind != K::Error) return RecalcStatus::Mismatch;
        return r.text == c.text.view() ? RecalcStatus::Ok : RecalcStatus::Error;
    }
    // The cache holds a non-error value here, so a recalculated error can only be Error, never Ok.
    if (r.kind == K::Error) return RecalcStatus::Error;
    bool same = false;
    switch (c.kind) {
        case CellValue::Kind::Number:
            // A NaN on either side makes the comparison false: a mismatch.
            same = r.kind == K::Number && std::fabs(c.number - r.number) <=
                                              tolerance * std::max({1.0, std::fabs(c.number), std::fabs(r.number)});
            // LibreOffice caches a formula's TRUE or FALSE as 1 or 0.
            if (r.kind == K::Bool) same = c.number == (r.boolean ? 1.0 : 0.0);
            break;
        case CellValue::Kind::Text: same = r.kind == K::Text && r.text == c.text.view(); break;
        case CellValue::Kind::Bool: same = r.kind == K::Bool && r.boolean == c.boolean; break;
        // Error and Empty both returned earlier, so `same` stays false on these labels.
        case CellValue::Kind::Error:  // compared above
        case CellValue::Kind::Empty: break;
    }
    return same ? RecalcStatus::Ok : RecalcStatus::Mismatch;
}

namespace {

// The caller guarantees a formula, since the formula text is dereferenced unconditionally. Only
// the compared branch sets `recalculated` and `inputs_cached`; unsupported and circular entries
// carry neither.
RecalcEntry check_cell(EvalContext& ctx, size_t sheet_index, const Sheet& sheet, CellAddr addr, const Cell& cell,
                       double tolerance) {
    RecalcEntry entry;
    entry.sheet = sheet.name;
    entry.cell = a1_text(addr);
    entry.formula = *cell.formula;
    entry.cached = display_text(cell.value);
    EvalValue r = evaluate_cell(ctx, sheet_index, addr.row, addr.col);
    if (r.kind == EvalValue::Kind::Unsupported) {
        entry.status = RecalcStatus::Unsupported;
        entry.detail = r.text.str();
        entry.reason = unverifiable_reason_text(r.cause);
    } else if (r.kind == EvalValue::Kind::Circular) {
        entry.status = RecalcStatus::Circular;
        entry.detail = kCircularDetail;
    } else {
        entry.status = compare_with_cached(cell.value, r, tolerance);
        entry.recalculated = value_text(r);
        if (entry.status == RecalcStatus::Mismatch) entry.detail = kMismatchDetail;
        if (entry.status == RecalcStatus::Error) entry.detail = kErrorDetail;
        if (entry.status == RecalcStatus::NoCachedValue) entry.detail = kNoCachedDetail;
        entry.inputs_cached = computed_from_cached_inputs(ctx, sheet_index, cell);
    }
    return entry;
}

// Uses the same filter as recalc_each, so run_recalc's reservation equals the number of entries
// later pushed.
size_t formula_count(const Workbook& workbook) {
    size_t formulas = 0;
    for (const Sheet& sheet : workbook.sheets)
        for (const auto& entry : sheet.cells) formulas += entry.second.formula ? 1 : 0;
    return formulas;
}

}  // namespace

// The "?" fallback is reached only for a value outside the declared statuses.
const char* recalc_status_text(RecalcStatus status) {
    switch (status) {
        case RecalcStatus::Ok: return "ok";
        case RecalcStatus::Mismatch: return "mismatch";
        case RecalcStatus::Error: return "error";
        case RecalcStatus::Unsupported: return "unsupported";
        case RecalcStatus::Circular: return "circular";
        case RecalcStatus::NoCachedValue: return "no_cached_value";
    }
    return "?";
}

// Budget maps to "not_reached", the text recalc_each counts as not_reached.
const char* unverifiable_reason_text(EvalValue::Cause cause) {
    switch (cause) {
        case EvalValue::Cause::Unsupported: return "unsupported";
        case EvalValue::Cause::Volatile: return "volatile";
        case EvalValue::Cause::External: return "external";
        case EvalValue::Cause::Budget: return "not_reached";
    }
    return "unsupported";
}

double verified_share(uint64_t verified, uint64_t formulas) {
    if (formulas == 0) return 0;
    // Example: 2 of 3 verified gives 0.6666… * 10000 = 6666.67, rounded to 6667, hence 0.6667.
    return std::round(double(verified) / double(formulas) * 10000) / 10000;
}

RecalcReport recalc_report_head(const std::string& file, double tolerance) {
    RecalcReport report;
    report.file = file;
    report.tolerance = tolerance == 0 ? 0.0 : tolerance;  // -0 is reported as 0
    return report;
}

void recalc_each(const Workbook& workbook, RecalcReport& report, uint64_t work_units,
                 const std::function<void(RecalcEntry&&)>& each) {
    EvalContext ctx(workbook);
    // One budget for the whole run: once it is spent, every later cell comes back unsupported with
    // reason "not_reached".
    ctx.budget = WorkBudget(work_units);
    for (size_t s = 0; s < workbook.sheets.size(); ++s) {
        const Sheet& sheet = workbook.sheets[s];
        for (const auto& [addr, cell] : sheet.cells) {
            if (!cell.formula) continue;
            RecalcEntry entry = check_cell(ctx, s, sheet, addr, cell, report.tolerance);
            ++report.checked;
            // Every status has its own counter, so `checked` always equals the sum of the six.
            switch (entry.status) {
                case RecalcStatus::Ok: ++report.ok; break;
                case RecalcStatus::Mismatch: ++report.mismatch; break;
                case RecalcStatus::Error: ++report.error; break;
                case RecalcStatus::Unsupported: ++report.unsupported; break;
                case RecalcStatus::Circular: ++report.circular; break;
                case RecalcStatus::NoCachedValue: ++report.no_cached_value; break;
            }
            // Only unsupported entries carry a reason; the "unsupported" reason has no counter of
            // its own beyond the unsupported total.
            if (entry.reason) {
                report.volatile_cells += *entry.reason == std::string_view("volatile");
                report.external += *entry.reason == std::string_view("external");
                report.not_reached += *entry.reason == std::string_view("not_reached");
            }
            report.inputs_cached += entry.inputs_cached;
            // Counting happens before this line because the entry is moved out here.
            each(std::move(entry));
        }
    }
}

RecalcReport run_recalc(const Workbook& workbook, const std::string& file, double tolerance, uint64_t work_units) {
    RecalcReport report = recalc_report_head(file, tolerance);
    const size_t formulas = formula_count(workbook);
    report.entries.reserve(formulas);
    // The reservation is exact and entries are only appended, so the buffer never reallocates and
    // the advised region stays the one in use.
    advise_huge_pages(report.entries.data(), formulas * sizeof(RecalcEntry));
    std::vector<RecalcEntry>& entries = report.entries;
    recalc_each(workbook, report, work_units, [&entries](RecalcEntry&& entry) { entries.push_back(std::move(entry)); });
    return report;
}

}  // namespace cellvet
