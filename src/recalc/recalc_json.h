// The recalc report's JSON form.
#pragma once

#include "recalc/recalc_check.h"
#include "util/json_writer.h"

namespace cellvet {

// Writes the report as one object, keys in declared order. `tail` adds
// members at the end.
void write_recalc_report(JsonWriter& out, const RecalcReport& report, const JsonMembers& tail = {});

// The same object in three steps, for a report written while it is made:
// the head and the opening of the cell list, one entry, and the counts
// (read when the step runs) with `tail` and the close.
void begin_recalc_report(JsonWriter& out, const RecalcReport& report);
void write_recalc_entry(JsonWriter& out, const RecalcEntry& entry);
void end_recalc_report(JsonWriter& out, const RecalcReport& report, const JsonMembers& tail = {});

// The whole report's text in `style`.
std::string recalc_report_json(const RecalcReport& report, JsonStyle style);

}  // namespace cellvet
