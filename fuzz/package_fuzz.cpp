// libFuzzer target for the whole reader: any bytes as an .xlsx file, then
// the audit, the recalculation check and a diff against itself.
#include <cstdint>
#include <string>

#include "analyse_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cellvet::fuzz::analyse_package(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
