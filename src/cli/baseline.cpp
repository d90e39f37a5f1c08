/*
 * Loads a size-capped baseline file into two sets of string keys and answers whether a finding is
 * among them. The text is first parsed as one JSON document and, failing that, line by line as
 * JSON Lines. Each document is then taken as a SARIF log when it has a runs member, as an array of
 * reports, or as one report. SARIF results give uri-plus-fingerprint keys and reports give path,
 * category, sheet and cell keys. contains tries the fingerprint set first.
 */
#include "cli/baseline.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "cli/sarif.h"
#include "util/small_file.h"

namespace cellvet {
namespace {

// Baselines are reports this program wrote; anything far larger is not one.
constexpr uint64_t kMaxBaselineBytes = 512ull * 1024 * 1024;

// Each part is followed by the unit separator 0x1f, so ("ab","c") and ("a","bc") give different
// keys.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string key;
    for (std::string_view part : parts) {
        key += part;
        key += '\x1f';
    }
    return key;
}

std::string text_member(const nlohmann::json& object, const char* name) {
    auto found = object.find(name);
    // A missing or non-string member gives an empty string, so such a finding still enters the set
    // with an empty part.
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

Result<Baseline> Baseline::read(const std::string& path) {
    Result<std::string> read = read_small_file(path, kMaxBaselineBytes, "baseline");
    if (!read) return Error{read.error()};
    const std::string& text = *read;

    // One document, or JSON Lines: one document a line.
    std::vector<nlohmann::json> documents;
    // Parsing with exceptions off returns a discarded value on failure, which sends the text to
    // the line-by-line path.
    nlohmann::json whole = nlohmann::json::parse(text, nullptr, false);
    if (!whole.is_discarded()) {
        documents.push_back(std::move(whole));
    } else {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            // Lines of only spaces, tabs and carriage returns are skipped. Any other line that
            // fails to parse rejects the whole baseline.
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
            if (record.is_discarded())
                return Error{fmt::format("baseline {} is neither a JSON or SARIF report nor JSON Lines", path)};
            documents.push_back(std::move(record));
        }
    }

    Baseline baseline;
    auto add_report = [&](const nlohmann::json& report) {
        if (!report.is_object()) return;
        // A JSON Lines record names the path as given; a report its display name.
        std::string file = text_member(report, "path");
        if (file.empty()) file = text_member(report, "file");
        auto findings = report.find("findings");
        // A report without a findings array adds nothing and raises no error.
        if (findings == report.end() || !findings->is_array()) return;
        for (const nlohmann::json& finding : *findings) {
            if (!finding.is_object()) continue;
            baseline.locations_.insert(joined({file, text_member(finding, "category"), text_member(finding, "sheet"),
                                               text_member(finding, "cell")}));
        }
    };
    for (const nlohmann::json& document : documents) {
        if (document.is_array()) {
            for (const nlohmann::json& report : document) add_report(report);
            continue;
        }
        if (!document.is_object()) continue;
        auto runs = document.find("runs");
        // An object without runs is read as a single report.
        if (runs == document.end()) {
            add_report(document);
            continue;
        }
        if (!runs->is_array()) continue;
        for (const nlohmann::json& run : *runs) {
            if (!run.is_object() || !run.contains("results") || !run["results"].is_array()) continue;
            for (const nlohmann::json& result : run["results"]) {
                if (!result.is_object()) continue;
                std::string uri;
                if (auto locations = result.find("locations"); locations != result.end() && locations->is_array() &&
                                                               !locations->empty()) {
                    // Only the first location's uri is used. A result without one keeps an empty
                    // uri in its key.
                    const nlohmann::json& first = (*locations)[0];
                    if (first.is_object() && first.contains("physicalLocation") &&
                        first["physicalLocation"].is_object() &&
                        first["physicalLocation"].contains("artifactLocation") &&
                        first["physicalLocation"]["artifactLocation"].is_object())
                        uri = text_member(first["physicalLocation"]["artifactLocation"], "uri");
                }
                auto prints = result.find("partialFingerprints");
                if (prints == result.end() || !prints->is_object()) continue;
                const std::string fingerprint = text_member(*prints, kSarifFingerprintKey);
                // Results with an empty fingerprint are left out, so they can never match.
                if (!fingerprint.empty()) baseline.fingerprints_.insert(joined({uri, fingerprint}));
            }
        }
    }
    return baseline;
}

bool Baseline::contains(const std::string& path, const Finding& finding, const std::string& fingerprint) const {
    // SARIF keys hold the log's uri, so the path goes through sarif_uri before it is compared.
    if (fingerprints_.contains(joined({sarif_uri(path), fingerprint}))) return true;
    if (locations_.empty()) return false;
    // An absent sheet or cell compares as empty text, the same as text_member gives for a missing
    // member when the set is filled.
    return locations_.contains(joined({path, finding.category, finding.sheet ? *finding.sheet : "",
                                       finding.cell ? *finding.cell : ""}));
}

}  // namespace cellvet
