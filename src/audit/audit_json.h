// The audit report's JSON form.
#pragma once

#include "audit/report.h"
#include "util/json_writer.h"

namespace cellvet {

// Writes the report as one object, keys in declared order; absent optional
// finding fields are left out, an absent name scope is null. `tail` adds
// members at the end.
void write_audit_report(JsonWriter& out, const AuditReport& report, const JsonMembers& tail = {});

// The whole report's text in `style`.
std::string audit_report_json(const AuditReport& report, JsonStyle style);

}  // namespace cellvet
