// The floor a workbook load is measured against: every worksheet part of an
// .xlsx inflated and run through expat with no callbacks, once, on one core.
//
//   xml_floor FILE.xlsx   prints "floor_seconds <s> sheet_xml_bytes <n>"
#include <expat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "workbook/package.h"
#include "zip/zip_archive.h"

int main(int argc, char** argv) {
    using namespace cellvet;
    if (argc != 2) {
        std::fprintf(stderr, "usage: xml_floor FILE.xlsx\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Result<Package> package = open_package(argv[1], LoadLimits::large());
    if (!package) {
        std::fprintf(stderr, "xml_floor: %s\n", package.error().c_str());
        return 2;
    }
    uint64_t bytes = 0;
    for (size_t i = 0; i < package->archive().entry_count(); ++i) {
        const std::string name = package->archive().entry(i).value()->name;
        if (!name.starts_with("xl/worksheets/") || !name.ends_with(".xml")) continue;
        Result<std::string> xml = read_entry(*package, name);
        if (!xml) {
            std::fprintf(stderr, "xml_floor: %s\n", xml.error().c_str());
            return 2;
        }
        XML_Parser parser = XML_ParserCreate(nullptr);
        const bool ok = XML_Parse(parser, xml->data(), int(xml->size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        if (!ok) {
            std::fprintf(stderr, "xml_floor: %s is not well-formed\n", name.c_str());
            return 2;
        }
        bytes += xml->size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("floor_seconds %.3f sheet_xml_bytes %llu\n", seconds, static_cast<unsigned long long>(bytes));
    return 0;
}
