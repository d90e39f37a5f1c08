#include <unistd.h>

#include "cli/jobs.h"
#include "mcp/server.h"
#include "mcp/tools.h"
#include "util/report_output.h"

namespace cellvet {

int run_mcp_job(const ShapeOptions& defaults) {
    set_tool_defaults(defaults);
    // A reply that cannot be delivered is dropped; the server keeps serving.
    return serve(STDIN_FILENO, [](std::string_view reply) { (void)write_stdout(reply); });
}

}  // namespace cellvet
