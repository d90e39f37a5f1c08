// libFuzzer target for the package parts: the input is a list of entries,
//
//   ==> xl/workbook.xml <==
//   <workbook ...>...
//   ==> xl/worksheets/sheet1.xml <==
//   ...
//
// zipped here with correct checksums, so mutations reach the XML of every
// part instead of dying at the archive's CRC-32 check. The archive layer
// itself is package_fuzz's job.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analyse_workbook.h"
#include "support/zip_writer.h"

namespace {

constexpr std::string_view kOpen = "==> ";
constexpr std::string_view kClose = " <==\n";
constexpr std::string_view kNextOpen = "\n==> ";

std::vector<cellvet::test::ZipEntry> split_parts(std::string_view input) {
    std::vector<cellvet::test::ZipEntry> entries;
    size_t at = input.starts_with(kOpen) ? 0 : input.find(kNextOpen);
    while (at != std::string_view::npos) {
        if (input[at] == '\n') ++at;
        size_t name_start = at + kOpen.size();
        size_t name_end = input.find(kClose, name_start);
        if (name_end == std::string_view::npos) break;
        size_t body_start = name_end + kClose.size();
        size_t next = input.find(kNextOpen, body_start);
        size_t body_end = next == std::string_view::npos ? input.size() : next;
        // A ZIP name field holds at most 65535 bytes.
        size_t name_len = std::min<size_t>(name_end - name_start, 1024);
        entries.emplace_back(std::string(input.substr(name_start, name_len)),
                             std::string(input.substr(body_start, body_end - body_start)), uint16_t(0));
        at = next;
    }
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto entries = split_parts(std::string_view(reinterpret_cast<const char*>(data), size));
    cellvet::fuzz::analyse_package(cellvet::test::make_zip(entries));
    return 0;
}
