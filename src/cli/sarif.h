// Reports as SARIF 2.1.0 logs, the format code-scanning dashboards take in:
// one run, one rule per category, one result per finding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audit/report.h"

namespace cellvet {

// Which subcommand's categories the rules describe.
enum class SarifRules : uint8_t { Audit, Recalc, Diff };

struct SarifResult {
    std::string category;
    Severity severity = Severity::Info;
    std::string message;
    std::string path;  // the workbook as given on the command line
    std::optional<std::string> sheet;
    std::optional<std::string> cell;
    std::string fingerprint;  // finding_fingerprint()
};

// The whole log, pretty-printed and ending in a line feed. Rules are those of
// `rules` that occur, plus any other category met, in first-seen order.
std::string sarif_log(const std::vector<SarifResult>& results, SarifRules rules);

// A workbook path as a SARIF artifact URI: a relative reference with bytes
// outside the unreserved set percent-encoded, "file://" before an absolute
// path, and "stdin" for "-".
std::string sarif_uri(const std::string& path);

// The key partialFingerprints holds the fingerprint under.
inline constexpr const char* kSarifFingerprintKey = "cellvet/v1";

}  // namespace cellvet
