// The human-readable summary of an audit report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audit/report.h"

namespace cellvet {

// Header, one line per sheet, at most `max_findings` findings (all when
// absent) and the recalculation line; every line ends with a line feed.
std::string audit_summary(const AuditReport& report, std::optional<uint64_t> max_findings);

}  // namespace cellvet
