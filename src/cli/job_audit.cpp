#include "cli/jobs.h"
#include "workbook/load.h"

namespace cellvet {

Result<int> run_audit_job(const AuditArgs& args) {
    auto workbook = load_workbook(args.file);
    if (!workbook) return AppError{workbook.error()};
    // The audit itself arrives with the audit subsystem.
    return 0;
}

}  // namespace cellvet
