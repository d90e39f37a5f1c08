// The one finding that says which checks the work budget cut short, so that
// a clean-looking report of a huge workbook is never mistaken for a full one.
#include <fmt/format.h>

#include "audit/audit_run.h"

namespace cellvet::audit {

void report_unfinished_passes(AuditRun& run) {
    if (run.unfinished.empty()) return;
    std::string passes;
    for (size_t i = 0; i < run.unfinished.size(); ++i) {
        if (i > 0) passes += i + 1 == run.unfinished.size() ? " and " : ", ";
        passes += run.unfinished[i];
    }
    run.add(Severity::Info, "work_budget",
            fmt::format("the audit's work budget of {} units was used up: {} {} not fully checked",
                        run.budget.limit(), passes, run.unfinished.size() == 1 ? "was" : "were"));
}

}  // namespace cellvet::audit
