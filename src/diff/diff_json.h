// The diff report's JSON form.
#pragma once

#include "diff/diff_report.h"
#include "util/json_writer.h"

namespace cellvet {

// Writes the report as one object, keys in declared order; absent optional
// texts are left out. An aligned report adds "structure_edits", the class and
// causes of each change, and the class counts of the summary. `tail` adds
// members at the end.
void write_diff_report(JsonWriter& out, const DiffReport& report, const JsonMembers& tail = {});

// The whole report's text in `style`.
std::string diff_report_json(const DiffReport& report, JsonStyle style);

}  // namespace cellvet
