// The audit both front ends run: the checks, then, when asked, only what an
// edit introduced since an older version, then the agent's own assertions.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "audit/assertions.h"
#include "audit/report.h"
#include "audit/run_audit.h"
#include "model/model.h"

namespace cellvet {

// The older version of the workbook an audit is compared with.
struct OlderVersion {
    const Workbook& workbook;
    std::string name;  // its display name
};

struct AuditRequest {
    AuditDepth depth = AuditDepth::Standard;
    uint64_t work_units = kDefaultWorkUnits;
    AuditParallelism parallelism;
    std::span<const Expectation> expectations;
    const OlderVersion* since = nullptr;
};

AuditReport gated_audit(const Workbook& workbook, const std::string& name, const AuditRequest& request);

}  // namespace cellvet
