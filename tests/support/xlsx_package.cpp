#include "support/xlsx_package.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace cellvet {
namespace {

void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string raw_deflate(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::string zip_bytes(const std::vector<PackagePart>& parts) {
    std::string out, directory;
    for (const PackagePart& part : parts) {
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(part.data.data()), uInt(part.data.size())));
        std::string body = part.deflate ? raw_deflate(part.data) : part.data;
        uint16_t method = part.deflate ? 8 : 0;
        uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put32(out, 0);  // time and date
        put32(out, crc);
        put32(out, uint32_t(body.size()));
        put32(out, uint32_t(part.data.size()));
        put16(out, uint32_t(part.name.size()));
        put16(out, 0);
        out += part.name;
        out += body;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, uint32_t(body.size()));
        put32(directory, uint32_t(part.data.size()));
        put16(directory, uint32_t(part.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += part.name;
    }
    uint32_t directory_offset = uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(parts.size()));
    put16(out, uint32_t(parts.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

std::vector<PackagePart> workbook_parts(const std::vector<std::pair<std::string, std::string>>& sheets) {
    std::string workbook =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    std::vector<PackagePart> parts;
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                             sheets[i].second + "</worksheet>"});
    }
    parts.insert(parts.begin(), {{"xl/workbook.xml", workbook + "</sheets></workbook>"},
                                 {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"}});
    return parts;
}

TempFile::TempFile(const std::string& bytes, const std::string& suffix) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/cellvet-test-XXXXXX" + suffix;
    int fd = mkstemps(pattern.data(), int(suffix.size()));
    if (fd < 0) throw std::runtime_error("mkstemps");
    path_ = pattern;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    ::close(fd);
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

}  // namespace cellvet
