// The checks of one parsed formula on its own.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "audit/audit_run.h"
#include "audit/reference_walk.h"

namespace cellvet::audit {

// What the checks of some formulas add to the run, kept apart so that
// formulas can be checked in chunks side by side and merged in order.
struct FormulaCheckResults {
    std::vector<Finding> findings;
    std::unordered_set<std::string> used_names;  // ASCII upper
    uint64_t volatile_formulas = 0;
    uint64_t external_references = 0;  // saturating
};

class FormulaChecks {
public:
    FormulaChecks(const AuditRun& run, FormulaCheckResults& out) : run_(run), out_(out), external_refs_(run.index) {}

    // References, volatile functions, cached error, storage kind, length,
    // blank operands and security of `tree`, in that order, into
    // out.findings; also marks the names it uses and adds to the formula
    // counters.
    void check(const FormulaEntry& entry, const Expr& tree);

private:
    const AuditRun& run_;
    FormulaCheckResults& out_;
    ExternalRefCounter external_refs_;
};

}  // namespace cellvet::audit
