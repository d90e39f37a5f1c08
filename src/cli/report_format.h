// How a report is written (--format) and which findings fail the run (--fail-on).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "audit/report.h"

namespace cellvet {

enum class ReportFormat : uint8_t { Text, Json, Jsonl, Sarif };

// "text", "json", "jsonl" or "sarif"; nullopt for anything else.
std::optional<ReportFormat> parse_report_format(std::string_view text);

// The least severe finding that makes the exit status 1; Never keeps it 0.
enum class FailOn : uint8_t { Error, Warning, Info, Never };

// "error", "warning", "info" or "never"; nullopt for anything else.
std::optional<FailOn> parse_fail_on(std::string_view text);

// Whether a finding of `severity` left in the report fails the run.
bool fails_on(FailOn fail_on, Severity severity);

}  // namespace cellvet
