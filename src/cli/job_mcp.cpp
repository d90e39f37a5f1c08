/*
 * Starts the MCP server on standard input with the job's limits, an optional reply cap and an
 * optional tool root, writing each reply to standard output.
 */
#include <unistd.h>

#include "cli/jobs.h"
#include "mcp/server.h"
#include "mcp/tool_root.h"
#include "mcp/tools.h"
#include "util/report_output.h"

namespace cellvet {

Result<int> run_mcp_job(const McpArgs& args) {
    ServerOptions options;
    options.tools.limits = run_limits(args.large, args.threads);
    // Zero keeps the server's default cap.
    if (args.max_reply_bytes > 0) options.max_reply_bytes = size_t(args.max_reply_bytes);
    std::optional<ToolRoot> root;
    if (args.root) {
        auto opened = ToolRoot::open(*args.root);
        if (!opened) return Error{opened.error()};
        root.emplace(std::move(*opened));
        // options holds a pointer into root, which stays alive until serve returns.
        options.tools.root = &*root;
    }
    set_tool_defaults(args.shape);
    // A reply that cannot be delivered is dropped; the server keeps serving.
    return serve(STDIN_FILENO, [](std::string_view reply) { (void)write_stdout(reply); }, options);
}

}  // namespace cellvet
