// One-line text of a finding, for comparing whole finding lists in tests:
// "warning empty_ref Sheet1!B1: arithmetic on ...".
#pragma once

#include <string>
#include <vector>

#include "audit/report.h"

namespace cellvet {

std::string finding_text(const Finding& f);
// The texts of the findings of `category` (all findings when it is empty).
std::vector<std::string> finding_texts(const AuditReport& report, const std::string& category = "");
// The cells of the findings of `category`, in report order ("-" for none).
std::vector<std::string> finding_cells(const AuditReport& report, const std::string& category);

}  // namespace cellvet
