/*
 * Produces the bytes of a minimal .xlsx package for tests that read a real file. It writes the
 * content types, the root relationships pointing to xl/workbook.xml, the workbook listing every
 * sheet, the workbook relationships, and one worksheet part per sheet, then zips them with
 * make_zip's default deflate. Sheet names and sheet XML are inserted as given, so callers must
 * pass text that is already valid XML in that place.
 */
#include "support/xlsx_fixture.h"

#include "support/zip_writer.h"

namespace cellvet::test {

std::string minimal_xlsx(const std::vector<std::pair<std::string, std::string>>& sheets) {
    const std::string ns = "http://schemas.openxmlformats.org/";
    const std::string head = "<?xml version=\"1.0\"?>";
    std::string sheet_list, rels;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Numbering starts at 1, so the first sheet is sheetId 1, rId1 and worksheets/sheet1.xml,
        // which ties each sheet element to its relationship and part.
        std::string n = std::to_string(i + 1);
        sheet_list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + ns +
                "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    std::vector<ZipEntry> entries;
    // Only a Default for the xml extension is declared, which gives every part in this package the
    // same content type.
    entries.emplace_back("[Content_Types].xml", head + "<Types xmlns=\"" + ns +
                                                    "package/2006/content-types\"><Default Extension=\"xml\" "
                                                    "ContentType=\"application/xml\"/></Types>");
    entries.emplace_back("_rels/.rels", head + "<Relationships xmlns=\"" + ns +
                                            "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                                            "officeDocument/2006/relationships/officeDocument\" "
                                            "Target=\"xl/workbook.xml\"/></Relationships>");
    // With no sheets the workbook has an empty sheets element and the relationships part has no
    // entries.
    entries.emplace_back("xl/workbook.xml", head + "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" +
                                                ns + "officeDocument/2006/relationships\"><sheets>" + sheet_list +
                                                "</sheets></workbook>");
    entries.emplace_back("xl/_rels/workbook.xml.rels",
                         head + "<Relationships xmlns=\"" + ns + "package/2006/relationships\">" + rels +
                             "</Relationships>");
    // The sheet parts are written after the four package parts, and each one wraps the caller's
    // XML in sheetData.
    for (size_t i = 0; i < sheets.size(); ++i)
        entries.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                             head + "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><sheetData>" +
                                 sheets[i].second + "</sheetData></worksheet>");
    return make_zip(entries);
}

}  // namespace cellvet::test
