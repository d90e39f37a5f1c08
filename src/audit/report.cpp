/*
 * Maps each severity to its report text or its summary counter, and lists the finding categories a
 * report may carry.
 */
#include "audit/report.h"

namespace cellvet {

const char* severity_text(Severity severity) {
    switch (severity) {
        case Severity::Error: return "error";
        case Severity::Warning: return "warning";
        case Severity::Info: return "info";
    }
    // Reached only when a Severity holds a value outside its three enumerators, which then reads
    // as "info".
    return "info";
}

// A value outside the three enumerators matches no case and is counted nowhere.
void count_severity(AuditSummary& summary, Severity severity) {
    switch (severity) {
        case Severity::Error: ++summary.errors; break;
        case Severity::Warning: ++summary.warnings; break;
        case Severity::Info: ++summary.infos; break;
    }
}

std::span<const std::string_view> audit_categories() {
    // The static array lives for the whole program, so the returned span stays valid; a new
    // category goes in its sorted place.
    static constexpr std::string_view kCategories[] = {
        "assertion",            "broken_ref",           "cached_error",         "circular_ref",          "defined_name",
        "edit_damage",          "empty_ref",            "external_link",        "hardcoded_in_formulas", "inconsistent_formula",
        "inconsistent_formula_row", "long_formula",     "no_cached_values",      "number_as_text",
        "parse_warning",        "range_omits_adjacent", "region_outlier",        "security",
        "stale_cached_value",   "structure",            "unparsable_formula",    "unsupported_formula",
        "volatile_function",    "work_budget",
    };
    return kCategories;
}

}  // namespace cellvet
