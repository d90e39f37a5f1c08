// The entries of small .xlsx packages for tests, to be zipped with make_zip.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/zip_writer.h"

namespace cellvet::test {

// A workbook whose sheets are named as given, each with the matching
// worksheet body (the XML inside <worksheet>): xl/workbook.xml first, then
// xl/_rels/workbook.xml.rels linking rId1.. to xl/worksheets/sheet1.xml..,
// then the sheet parts.
std::vector<ZipEntry> workbook_entries(const std::vector<std::pair<std::string, std::string>>& sheets);

}  // namespace cellvet::test
