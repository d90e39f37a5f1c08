// libFuzzer target for the MCP request handler: any bytes as one request line
// must give no reply or exactly one line of valid JSON, never a crash.
// Build and run: fuzz/run.sh
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mcp/server.h"
#include "mcp/json_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = cellvet::handle_line(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    std::string_view line = *reply;
    if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();
    if (!cellvet::SortedJson::accept(line.substr(0, line.size() - 1))) std::abort();
    return 0;
}
