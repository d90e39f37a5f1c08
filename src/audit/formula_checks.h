// The checks of one parsed formula on its own.
#pragma once

#include "audit/audit_run.h"
#include "audit/reference_walk.h"

namespace cellvet::audit {

class FormulaChecks {
public:
    explicit FormulaChecks(AuditRun& run) : run_(run), external_refs_(run.index) {}

    // References, volatile functions, cached error, storage kind, length and
    // blank operands of `tree`, in that order, into run.formula_findings;
    // also marks the names it uses and adds to the formula counters.
    void check(const FormulaEntry& entry, const Expr& tree);

private:
    AuditRun& run_;
    ExternalRefCounter external_refs_;
};

}  // namespace cellvet::audit
