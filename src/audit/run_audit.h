// The audit of one loaded workbook.
#pragma once

#include <cstdint>
#include <string>

#include "audit/report.h"
#include "model/model.h"
#include "util/work_budget.h"

namespace cellvet {

// Runs every check over `workbook` and returns the complete report; `file`
// is the display name copied into it. Never fails: problems become findings.
// The circular-reference search and the stale-value check share a budget of
// `work_units` (see WorkBudget); what it cuts short is named in an info finding.
AuditReport run_audit(const Workbook& workbook, const std::string& file, uint64_t work_units = kDefaultWorkUnits);

// Which checks an audit runs: the standard set, or that set followed by the
// deep pack (formulas that break the pattern of their row or their filled
// region, constants typed over filled formulas, totals that stop one cell
// short, numbers stored as text). The standard findings are the same either way.
enum class AuditDepth : uint8_t { Standard, Deep };

AuditReport run_audit(const Workbook& workbook, const std::string& file, AuditDepth depth,
                      uint64_t work_units = kDefaultWorkUnits);

// How an audit spreads the work of its formulas over threads: the stored
// cells are cut into chunks of `chunk_cells` cells, parsed and checked on up to
// `threads` threads and merged in order. The report is the same whatever
// is chosen; tiny chunks only serve tests.
struct AuditParallelism {
    unsigned threads = 1;
    // Small enough that a chunk's buffers stay below the allocator's mmap
    // threshold: freeing larger ones raises it, and the table's growing
    // vectors then leave their old copies resident on the heap (18 MB more
    // peak on a 1.2 M-cell sheet at 16384 cells a chunk).
    uint32_t chunk_cells = 2048;
};

AuditReport run_audit(const Workbook& workbook, const std::string& file, AuditDepth depth, uint64_t work_units,
                      const AuditParallelism& parallelism);

}  // namespace cellvet
