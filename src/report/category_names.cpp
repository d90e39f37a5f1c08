/*
 * Builds, as strings, the category names that each report accepts, and checks requested names
 * against such a list. The audit and recalc lists are copied from those modules' own tables, and
 * the diff list is fixed here.
 */
#include "report/category_names.h"

#include <algorithm>

#include "audit/report.h"
#include "recalc/recalc_check.h"

namespace cellvet {

std::vector<std::string> audit_category_names() {
    std::vector<std::string> names;
    for (std::string_view name : audit_categories()) names.emplace_back(name);
    return names;
}

std::vector<std::string> diff_category_names() {
    // CellChange::kind, then AlignedChange::change_class less "formula",
    // which both share.
    return {"added", "removed", "value", "formula", "value+formula", "input", "knock_on"};
}

std::vector<std::string> recalc_category_names() {
    std::vector<std::string> names;
    for (RecalcStatus status : kRecalcStatuses) names.emplace_back(recalc_status_text(status));
    return names;
}

std::string unknown_category_message(const std::vector<std::string>& names, const std::vector<std::string>& known) {
    for (const std::string& name : names) {
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        std::string list;
        // Joins the known names with ", ", so {"value", "input"} gives "value, input". The first
        // name not in `known` stops the scan.
        for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
        return "unknown category '" + name + "'; the categories are " + list;
    }
    return {};
}

}  // namespace cellvet
