/*
 * Parses the --format and --fail-on words, case-sensitively, into their enums, and decides whether
 * a severity fails a run.
 */
#include "cli/report_format.h"

namespace cellvet {

std::optional<ReportFormat> parse_report_format(std::string_view text) {
    if (text == "text") return ReportFormat::Text;
    if (text == "json") return ReportFormat::Json;
    if (text == "jsonl") return ReportFormat::Jsonl;
    if (text == "sarif") return ReportFormat::Sarif;
    // Any other word, including a different case, gives nullopt for the caller to report.
    return std::nullopt;
}

std::optional<FailOn> parse_fail_on(std::string_view text) {
    if (text == "error") return FailOn::Error;
    if (text == "warning") return FailOn::Warning;
    if (text == "info") return FailOn::Info;
    if (text == "never") return FailOn::Never;
    return std::nullopt;
}

bool fails_on(FailOn fail_on, Severity severity) {
    switch (fail_on) {
        case FailOn::Error: return severity == Severity::Error;
        // Warning fails on errors and warnings, that is, on everything except info.
        case FailOn::Warning: return severity != Severity::Info;
        case FailOn::Info: return true;
        case FailOn::Never: return false;
    }
    // Reached only with a FailOn value outside the four named ones.
    return false;
}

}  // namespace cellvet
