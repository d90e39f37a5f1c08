/*
 * Turns an AuditReport into one JSON object through a JsonWriter. write_audit_report fixes the
 * member order by the order of its calls: the file, the sheet, name, link and finding lists, the
 * summary, the two calculation flags, the parse warnings, the optional "since" block and then the
 * caller's tail members. Each list goes through write_list with a per-element writer.
 * audit_report_json runs the same writer inside json_text in the chosen style, with no tail.
 */
#include "audit/audit_json.h"

#include <cmath>

namespace cellvet {

namespace {

void write_sheet(JsonWriter& out, const SheetInfo& s) {
    out.begin_object();
    out.member("name", s.name);
    out.member("hidden", s.hidden);
    out.member("max_row", s.max_row);
    out.member("max_col", s.max_col);
    out.member("cells", s.cells);
    out.member("formulas", s.formulas);
    out.member("values", s.values);
    out.member("cached_errors", s.cached_errors);
    out.member("merges", s.merges);
    out.member("data_validations", s.data_validations);
    out.end_object();
}

void write_name(JsonWriter& out, const NameInfo& n) {
    out.begin_object();
    out.member("name", n.name);
    // The scope key is always written and is null when absent. Absent optional_member values are
    // left out instead.
    out.key("scope");
    if (n.scope)
        out.string(*n.scope);
    else
        out.null();
    out.member("refers_to", n.refers_to);
    out.member("used", n.used);
    out.end_object();
}

void write_link(JsonWriter& out, const LinkInfo& l) {
    out.begin_object();
    out.member("target", l.target);
    out.key("sheets");
    out.begin_array();
    for (const std::string& s : l.sheets) out.string(s);
    out.end_array();
    out.member("cached_cells", l.cached_cells);
    out.end_object();
}

// Both labels may be absent and are then omitted. This runs inside an object that is already open:
// the finding's context or its referenced cell.
void write_labels(JsonWriter& out, const CellLabels& labels) {
    out.optional_member("row_label", labels.row_label);
    out.optional_member("column_label", labels.column_label);
}

// "formula" beside the finding's other members, then "context": its labels
// and, when it is about another cell, "referenced".
void write_finding_context(JsonWriter& out, const FindingContext& context) {
    out.optional_member("formula", context.formula);
    out.key("context");
    out.begin_object();
    write_labels(out, context.labels);
    if (context.referenced) {
        const ReferencedCell& other = *context.referenced;
        out.key("referenced");
        out.begin_object();
        out.member("sheet", other.sheet);
        out.member("cell", other.cell);
        out.key("value");
        // An absent referenced value is written as null, not omitted, so "value" is always present
        // in "referenced".
        if (other.value)
            out.string(*other.value);
        else
            out.null();
        write_labels(out, other.labels);
        out.end_object();
    }
    out.end_object();
}

void write_finding(JsonWriter& out, const Finding& f) {
    out.begin_object();
    out.member("severity", severity_text(f.severity));
    out.member("category", f.category);
    out.optional_member("sheet", f.sheet);
    out.optional_member("cell", f.cell);
    write_cell_group(out, f.group);
    out.member("message", f.message);
    out.optional_member("detail", f.detail);
    out.optional_member("edit", f.edit);
    // Without a context neither "formula" nor "context" appears. With one, "formula" sits beside
    // the finding's own members, not inside "context".
    if (f.context) write_finding_context(out, *f.context);
    out.end_object();
}

// write_list takes a plain function pointer whose element type must match exactly, so the strings
// of parse_warnings need this adapter.
void write_string(JsonWriter& out, const std::string& text) {
    out.string(text);
}

void write_summary(JsonWriter& out, const AuditSummary& s) {
    out.begin_object();
    out.member("errors", s.errors);
    out.member("warnings", s.warnings);
    out.member("infos", s.infos);
    out.member("cells", s.cells);
    out.member("formulas", s.formulas);
    out.member("cached_errors", s.cached_errors);
    out.member("volatile_formulas", s.volatile_formulas);
    out.member("external_references", s.external_references);
    out.member("recalc_checked", s.recalc_checked);
    out.member("recalc_mismatch", s.recalc_mismatch);
    out.member("recalc_unsupported", s.recalc_unsupported);
    out.member("recalc_circular", s.recalc_circular);
    out.member("recalc_verified", s.recalc_verified);
    // The share of all formula cells whose cached value was checked.
    const double share = s.formulas ? double(s.recalc_verified) / double(s.formulas) : 0.0;
    // Rounds to four decimals. For example, 2 verified of 3 formulas gives 0.666666… × 10000 =
    // 6666.67, which rounds to 6667 and becomes 0.6667.
    out.member("recalc_verified_share", std::round(share * 10000) / 10000);
    out.end_object();
}

// T is deduced from both `items` and `each`, so the writer must take exactly `const T&`.
template <class T>
void write_list(JsonWriter& out, std::string_view name, const std::vector<T>& items,
                void (*each)(JsonWriter&, const T&)) {
    out.key(name);
    out.begin_array();
    for (const T& item : items) each(out, item);
    out.end_array();
}

}  // namespace

void write_audit_report(JsonWriter& out, const AuditReport& report, const JsonMembers& tail) {
    out.begin_object();
    out.member("file", report.file);
    write_list(out, "sheets", report.sheets, write_sheet);
    write_list(out, "defined_names", report.defined_names, write_name);
    write_list(out, "external_links", report.external_links, write_link);
    write_list(out, "findings", report.findings, write_finding);
    out.key("summary");
    write_summary(out, report.summary);
    out.member("full_calc_on_load", report.full_calc_on_load);
    out.member("calc_mode_manual", report.calc_mode_manual);
    write_list(out, "parse_warnings", report.parse_warnings, write_string);
    // The "since" object is written only when the report carries a comparison; otherwise the key
    // is left out entirely.
    if (report.since) {
        out.key("since");
        out.begin_object();
        out.member("file", report.since->file);
        out.member("introduced", report.since->introduced);
        out.member("changed", report.since->changed);
        out.member("kept", report.since->kept);
        out.member("fixed", report.since->fixed);
        out.member("unverifiable", report.since->unverifiable);
        out.end_object();
    }
    // The tail members go last, before the closing brace, so they follow every report member.
    if (tail) tail(out);
    out.end_object();
}

std::string audit_report_json(const AuditReport& report, JsonStyle style) {
    return json_text(style, [&](JsonWriter& out) { write_audit_report(out, report); });
}

}  // namespace cellvet
