// Known findings from an earlier report, so a run can show only new ones.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>

#include "audit/report.h"
#include "model/model.h"
#include "util/result.h"

namespace cellvet {

class Baseline {
public:
    // Reads a SARIF log (findings matched by their fingerprints) or a JSON
    // report, a JSON array of reports or JSON Lines of them (which carry no
    // fingerprints: their findings match by path, category, sheet and cell).
    static Result<Baseline> read(const std::string& path);

    // Whether `finding` of the workbook read from `path` is known.
    bool contains(const std::string& path, const Finding& finding, const std::string& fingerprint) const;

    size_t size() const { return fingerprints_.size() + locations_.size(); }

private:
    std::unordered_set<std::string> fingerprints_;  // SARIF uri, fingerprint
    std::unordered_set<std::string> locations_;     // path, category, sheet, cell
};

}  // namespace cellvet
