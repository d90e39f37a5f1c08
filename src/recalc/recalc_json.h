// The recalc report's JSON form.
#pragma once

#include "recalc/recalc_check.h"
#include "util/json_writer.h"

namespace cellvet {

// Writes the report as one object, keys in declared order. `tail` adds
// members at the end.
void write_recalc_report(JsonWriter& out, const RecalcReport& report, const JsonMembers& tail = {});

// The whole report's text in `style`.
std::string recalc_report_json(const RecalcReport& report, JsonStyle style);

}  // namespace cellvet
