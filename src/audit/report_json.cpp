/*
 * Turns an audit report into an ordered JSON object, with one builder for each kind of record.
 * Each builder writes its keys in a fixed order, so the same report always gives the same text.
 * audit_report_json runs array_of with each builder over the report's vectors, then adds the
 * summary and the workbook's calculation flags and parse warnings.
 */
#include "audit/report.h"

namespace cellvet {

const char* severity_text(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: return "info";
    }
    return "info";
}

namespace {

OrderedJson sheet_json(const SheetInfo& s) {
    OrderedJson j = OrderedJson::object();
    j["name"] = s.name;
    j["hidden"] = s.hidden;
    j["max_row"] = s.max_row;
    j["max_col"] = s.max_col;
    j["cells"] = s.cells;
    j["formulas"] = s.formulas;
    j["values"] = s.values;
    j["cached_errors"] = s.cached_errors;
    j["merges"] = s.merges;
    j["data_validations"] = s.data_validations;
    return j;
}

OrderedJson name_json(const NameInfo& n) {
    OrderedJson j = OrderedJson::object();
    j["name"] = n.name;
    // An absent scope is written as an explicit null rather than left out, so every name object
    // carries a "scope" key.
    j["scope"] = n.scope ? OrderedJson(*n.scope) : OrderedJson(nullptr);
    j["refers_to"] = n.refers_to;
    j["used"] = n.used;
    return j;
}

OrderedJson link_json(const LinkInfo& l) {
    OrderedJson j = OrderedJson::object();
    j["target"] = l.target;
    // Set to an empty array first, so a link with no sheets still gives "sheets": [] instead of
    // leaving the key out.
    j["sheets"] = OrderedJson::array();
    for (const std::string& s : l.sheets) j["sheets"].push_back(s);
    j["cached_cells"] = l.cached_cells;
    return j;
}

// Unlike a name's scope, an absent sheet, cell or detail leaves its key out; put_cell_group
// decides how the group is written.
OrderedJson finding_json(const Finding& f) {
    OrderedJson j = OrderedJson::object();
    j["severity"] = severity_text(f.severity);
    j["category"] = f.category;
    if (f.sheet) j["sheet"] = *f.sheet;
    if (f.cell) j["cell"] = *f.cell;
    put_cell_group(j, f.group);
    j["message"] = f.message;
    if (f.detail) j["detail"] = *f.detail;
    return j;
}

// Only the counters listed here are written; recalc_verified is not among them.
OrderedJson summary_json(const AuditSummary& s) {
    OrderedJson j = OrderedJson::object();
    j["errors"] = s.errors;
    j["warnings"] = s.warnings;
    j["infos"] = s.infos;
    j["cells"] = s.cells;
    j["formulas"] = s.formulas;
    j["cached_errors"] = s.cached_errors;
    j["volatile_formulas"] = s.volatile_formulas;
    j["external_references"] = s.external_references;
    j["recalc_checked"] = s.recalc_checked;
    j["recalc_mismatch"] = s.recalc_mismatch;
    j["recalc_unsupported"] = s.recalc_unsupported;
    j["recalc_circular"] = s.recalc_circular;
    return j;
}

// Calls `each` once per item, in vector order, so JSON arrays keep the report's order; `each` may
// be a function name or a lambda.
template <class T, class F>
OrderedJson array_of(const std::vector<T>& items, F&& each) {
    OrderedJson j = OrderedJson::array();
    for (const T& item : items) j.push_back(each(item));
    return j;
}

}  // namespace

OrderedJson audit_report_json(const AuditReport& report) {
    OrderedJson j = OrderedJson::object();
    j["file"] = report.file;
    j["sheets"] = array_of(report.sheets, sheet_json);
    j["defined_names"] = array_of(report.defined_names, name_json);
    j["external_links"] = array_of(report.external_links, link_json);
    j["findings"] = array_of(report.findings, finding_json);
    j["summary"] = summary_json(report.summary);
    j["full_calc_on_load"] = report.full_calc_on_load;
    j["calc_mode_manual"] = report.calc_mode_manual;
    // Each warning is already a string, so the lambda only wraps it as a JSON value.
    j["parse_warnings"] = array_of(report.parse_warnings, [](const std::string& w) { return OrderedJson(w); });
    return j;
}

}  // namespace cellvet
