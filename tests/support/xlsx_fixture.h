// A minimal .xlsx package for tests that run the real binary on a file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cellvet::test {

// The bytes of a package with one sheet per (name, inner XML of sheetData).
std::string minimal_xlsx(const std::vector<std::pair<std::string, std::string>>& sheets);

}  // namespace cellvet::test
