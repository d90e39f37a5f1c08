#include "cli/jobs.h"

namespace cellvet {

int run_mcp_job() {
    // The MCP server arrives with its own subsystem.
    return 0;
}

}  // namespace cellvet
