// libFuzzer target setting the fast scanner against expat: any bytes as a
// part. Through its fallback the scanner must give expat's events and result
// exactly; alone it may decline, but only after delivering a prefix of
// expat's events, and it must never finish a part expat refuses.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/xml_event_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string disagreement = cellvet::test::scanner_disagreement(bytes);
    if (!disagreement.empty()) {
        std::fprintf(stderr, "scanner and expat disagree: %s\n", disagreement.c_str());
        std::abort();
    }
    return 0;
}
