/*
 * Returns the unzipped entries of a small workbook: xl/workbook.xml, its relationships, and one
 * worksheet part per sheet, numbered from 1. No content types or root relationships are added.
 * Each sheet body goes directly inside worksheet, without a sheetData wrapper, so callers supply
 * that element themselves.
 */
#include "support/xlsx_package.h"

namespace cellvet::test {

std::vector<ZipEntry> workbook_entries(const std::vector<std::pair<std::string, std::string>>& sheets) {
    std::string workbook =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    std::vector<ZipEntry> parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        // Sheet parts are collected in the loop while the two workbook strings are still being
        // built, so those two go in afterwards.
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml",
                         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                             sheets[i].second + "</worksheet>");
    }
    // Inserting at the front in this order leaves workbook.xml first and its relationships second.
    // Swapping these two lines would reverse that order.
    parts.insert(parts.begin(), ZipEntry("xl/_rels/workbook.xml.rels", rels + "</Relationships>"));
    parts.insert(parts.begin(), ZipEntry("xl/workbook.xml", workbook + "</sheets></workbook>"));
    return parts;
}

}  // namespace cellvet::test
