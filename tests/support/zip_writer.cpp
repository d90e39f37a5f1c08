#include "support/zip_writer.h"

#include <zlib.h>

#include <cstdint>

namespace cellvet {
namespace {

void put16(std::string& out, uint16_t v) {
    out += char(v & 0xff);
    out += char(v >> 8);
}

void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

}  // namespace

std::string stored_zip(const ZipEntries& entries) {
    std::string out, central;
    for (const auto& [name, data] : entries) {
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);  // flags
        put16(out, 0);  // stored
        put16(out, 0);
        put16(out, 0x21);  // 1980-01-01
        put32(out, crc);
        put32(out, uint32_t(data.size()));
        put32(out, uint32_t(data.size()));
        put16(out, uint16_t(name.size()));
        put16(out, 0);
        out += name;
        out += data;

        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, uint32_t(data.size()));
        put32(central, uint32_t(data.size()));
        put16(central, uint16_t(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += name;
    }
    uint32_t central_offset = uint32_t(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint16_t(entries.size()));
    put16(out, uint16_t(entries.size()));
    put32(out, uint32_t(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

std::string minimal_xlsx(const std::vector<std::pair<std::string, std::string>>& sheets) {
    const std::string ns = "http://schemas.openxmlformats.org/";
    std::string sheet_list, rels;
    ZipEntries entries;
    entries.emplace_back("[Content_Types].xml",
                         "<?xml version=\"1.0\"?><Types xmlns=\"" + ns +
                             "package/2006/content-types\"><Default Extension=\"xml\" "
                             "ContentType=\"application/xml\"/></Types>");
    entries.emplace_back("_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"" + ns +
                                            "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                                            "officeDocument/2006/relationships/officeDocument\" "
                                            "Target=\"xl/workbook.xml\"/></Relationships>");
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        sheet_list += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + ns +
                "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    entries.emplace_back("xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns +
                                                "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                                                "officeDocument/2006/relationships\"><sheets>" + sheet_list +
                                                "</sheets></workbook>");
    entries.emplace_back("xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"" + ns +
                                                           "package/2006/relationships\">" + rels +
                                                           "</Relationships>");
    for (size_t i = 0; i < sheets.size(); ++i)
        entries.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                             "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns +
                                 "spreadsheetml/2006/main\"><sheetData>" + sheets[i].second +
                                 "</sheetData></worksheet>");
    return stored_zip(entries);
}

}  // namespace cellvet
