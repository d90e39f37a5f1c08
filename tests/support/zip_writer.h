// Writes small ZIP archives (entries stored uncompressed) for tests that need
// a real .xlsx file on disk.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cellvet {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;  // name, content

// The bytes of a ZIP archive holding `entries` in order.
std::string stored_zip(const ZipEntries& entries);

// A minimal .xlsx package with one sheet per (name, sheetData inner XML).
std::string minimal_xlsx(const std::vector<std::pair<std::string, std::string>>& sheets);

}  // namespace cellvet
