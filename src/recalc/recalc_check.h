// Recomputes every formula of a workbook and compares each result with the
// value cached in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"
#include "recalc/eval_value.h"
#include "util/cell_group.h"
#include "util/work_budget.h"

namespace cellvet {

// NoCachedValue: the formula computed, but the file holds no value to check
// it against (a workbook written by a script carries none), so it is
// neither ok nor a mismatch.
enum class RecalcStatus : uint8_t { Ok, Mismatch, Error, Unsupported, Circular, NoCachedValue };
// Every status, in declared order: a new status goes here too, so that the
// filters and tool schemas that list them know it.
inline constexpr RecalcStatus kRecalcStatuses[] = {RecalcStatus::Ok,          RecalcStatus::Mismatch,
                                                   RecalcStatus::Error,       RecalcStatus::Unsupported,
                                                   RecalcStatus::Circular,    RecalcStatus::NoCachedValue};

// "ok", "mismatch", "error", "unsupported", "circular", "no_cached_value".
const char* recalc_status_text(RecalcStatus status);
// Why an unsupported cell is not verifiable: "unsupported" (a function or
// construct outside the subset), "volatile", "external" or "not_reached"
// (the work budget ran out).
const char* unverifiable_reason_text(EvalValue::Cause cause);

// How a recalculated value stands against the cached one: Ok, Mismatch, Error
// (recalculated an error where the file holds another value or error) or
// NoCachedValue. Numbers agree within `tolerance`, relative to the larger
// magnitude and at least absolute. The recalc check and the audit's stale
// values both judge by this.
RecalcStatus compare_with_cached(const CellValue& cached, const EvalValue& result, double tolerance);

struct RecalcEntry {
    std::string sheet;
    std::string cell;     // A1 text
    std::string formula;  // without '='
    std::string cached;   // display text of the cached value
    RecalcStatus status = RecalcStatus::Ok;
    std::optional<std::string> recalculated;  // for ok, mismatch and error
    std::optional<std::string> detail;        // absent for ok
    std::optional<std::string> reason = std::nullopt;  // unsupported only: unverifiable_reason_text
    // Computed with the cached value of a precedent that could not be
    // computed itself: the formula is checked, its inputs are not.
    bool inputs_cached = false;
    // Set only by report grouping: the run of cells this entry stands for.
    std::optional<CellGroup> group = std::nullopt;
};

struct RecalcReport {
    std::string file;
    std::vector<RecalcEntry> entries;
    double tolerance = 1e-9;
    uint64_t checked = 0;
    uint64_t ok = 0;
    uint64_t mismatch = 0;
    uint64_t error = 0;
    uint64_t unsupported = 0;
    uint64_t circular = 0;
    uint64_t no_cached_value = 0;
    // Subsets of unsupported, by reason.
    uint64_t volatile_cells = 0;
    uint64_t external = 0;
    uint64_t not_reached = 0;
    uint64_t inputs_cached = 0;  // entries computed from cached inputs

    // Cells whose recalculation was compared with a cached value.
    uint64_t verified() const { return ok + mismatch + error; }
};

// verified / formulas, rounded to four decimals (0 without formulas).
double verified_share(uint64_t verified, uint64_t formulas);

// Every formula cell, sheet by sheet in row-major order. Never fails. Cells
// left once `work_units` of work are spent (see WorkBudget) are unsupported,
// with a reason saying so.
RecalcReport run_recalc(const Workbook& workbook, const std::string& file, double tolerance,
                        uint64_t work_units = kDefaultWorkUnits);

// The report before any cell is checked: its file, its tolerance as
// reported, no entries and zero counts.
RecalcReport recalc_report_head(const std::string& file, double tolerance);
// The same run as run_recalc, entry by entry: each is counted in `report`
// and handed to `each` as soon as it is made, so that a report of any size
// can be written without being held.
void recalc_each(const Workbook& workbook, RecalcReport& report, uint64_t work_units,
                 const std::function<void(RecalcEntry&&)>& each);

}  // namespace cellvet
