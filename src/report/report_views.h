// The audit, diff and recalc reports shaped as the caller asked (grouped,
// filtered, cut to a token budget, paged), rendered as JSON or through a text
// renderer. Without active options each gives exactly the usual output.
#pragma once

#include <functional>
#include <string>

#include "audit/audit_json.h"
#include "diff/diff_json.h"
#include "recalc/recalc_json.h"
#include "report/budget_cut.h"
#include "report/shape_options.h"
#include "model/model.h"

namespace cellvet {

// Audit findings: the category is the finding's; grouping compares the
// relative formula pattern of the finding's cell in `workbook` and the
// message made relative to the cell (the exact message for value cells).
std::string audit_json_page(AuditReport report, const Workbook& workbook, const ShapeOptions& options,
                            JsonStyle style);
using AuditTextRenderer = std::function<std::string(const AuditReport& page, const Truncation* truncation)>;
std::string audit_text_page(AuditReport report, const Workbook& workbook, const ShapeOptions& options,
                            const AuditTextRenderer& render);

// Diff cell changes: every change is a warning whose category is its kind;
// grouping compares the kind and the relative patterns of both formulas.
// In an aligned diff the category is the change's class and knock-on values
// are infos. Sheet, name, link and structure changes are cut only when they
// alone would not fit the budget.
std::string diff_json_page(DiffReport report, const ShapeOptions& options, JsonStyle style);
using DiffTextRenderer = std::function<std::string(const DiffReport& page, const Truncation* truncation)>;
std::string diff_text_page(DiffReport report, const ShapeOptions& options, const DiffTextRenderer& render);

// Recalc cells: the category is the status; mismatch, error and circular are
// errors, unsupported a warning, ok an info. Grouping compares the status, the
// formula's relative pattern and the detail.
Severity recalc_severity(RecalcStatus status);
std::string recalc_json_page(RecalcReport report, const ShapeOptions& options, JsonStyle style);
using RecalcTextRenderer = std::function<std::string(const RecalcReport& page, const Truncation* truncation)>;
std::string recalc_text_page(RecalcReport report, const ShapeOptions& options, const RecalcTextRenderer& render);

}  // namespace cellvet
