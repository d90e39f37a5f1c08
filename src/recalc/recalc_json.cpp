/*
 * Writes a recalc report as one JSON object: "file" and "tolerance", a "cells" array of entries, a
 * "summary" object of counts, then any tail members. write_recalc_report composes three steps that
 * streaming callers run themselves in strict order: begin once, write_recalc_entry per entry, and
 * end once. begin leaves both the object and the array open, and only end closes them. The summary
 * is read when end runs, so counts accumulated while streaming are complete by then.
 */
#include "recalc/recalc_json.h"

namespace cellvet {

void write_recalc_entry(JsonWriter& out, const RecalcEntry& entry) {
    out.begin_object();
    out.member("sheet", entry.sheet);
    out.member("cell", entry.cell);
    // The cell's group members, when present, follow the cell address.
    write_cell_group(out, entry.group);
    out.member("formula", entry.formula);
    out.member("cached", entry.cached);
    out.member("status", recalc_status_text(entry.status));
    out.optional_member("recalculated", entry.recalculated);
    out.optional_member("detail", entry.detail);
    out.optional_member("reason", entry.reason);
    // The "inputs" key appears only when the flag is set, always with the value "cached".
    if (entry.inputs_cached) out.member("inputs", "cached");
    out.end_object();
}

void begin_recalc_report(JsonWriter& out, const RecalcReport& report) {
    out.begin_object();
    out.member("file", report.file);
    out.member("tolerance", report.tolerance);
    out.key("cells");
    out.begin_array();
}

void end_recalc_report(JsonWriter& out, const RecalcReport& report, const JsonMembers& tail) {
    out.end_array();
    out.key("summary");
    out.begin_object();
    // Reported as "formulas": every formula cell is checked, so the counts agree.
    out.member("formulas", report.checked);
    out.member("ok", report.ok);
    out.member("mismatch", report.mismatch);
    out.member("error", report.error);
    out.member("unsupported", report.unsupported);
    out.member("circular", report.circular);
    out.member("no_cached_value", report.no_cached_value);
    out.member("volatile", report.volatile_cells);
    out.member("external", report.external);
    out.member("not_reached", report.not_reached);
    out.member("inputs_cached", report.inputs_cached);
    out.member("verified", report.verified());
    out.member("verified_share", verified_share(report.verified(), report.checked));
    out.end_object();
    // Tail members land inside the outer object, after the summary and before the close.
    if (tail) tail(out);
    out.end_object();
}

void write_recalc_report(JsonWriter& out, const RecalcReport& report, const JsonMembers& tail) {
    begin_recalc_report(out, report);
    for (const RecalcEntry& entry : report.entries) write_recalc_entry(out, entry);
    end_recalc_report(out, report, tail);
}

std::string recalc_report_json(const RecalcReport& report, JsonStyle style) {
    return json_text(style, [&](JsonWriter& out) { write_recalc_report(out, report); });
}

}  // namespace cellvet
