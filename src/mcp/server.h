// The MCP server: JSON-RPC 2.0, one message per line, over a pair of streams.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/tools.h"

namespace cellvet {

// Largest reply line (without its newline) a tool call may produce by default.
inline constexpr size_t kDefaultMaxReplyBytes = 8 * 1024 * 1024;

struct ServerOptions {
    ToolOptions tools;
    // A tools/call reply longer than this is replaced by an isError result
    // asking the agent for a smaller answer.
    size_t max_reply_bytes = kDefaultMaxReplyBytes;
};

// What one connection agreed on in `initialize`.
struct Session {
    // The protocol version answered; until a client asks, the oldest one.
    std::string protocol = "2024-11-05";
};

// The reply to one request line (given without its newline), ending in a
// newline; nullopt when the line gets no reply (blank line, notification).
std::optional<std::string> handle_line(std::string_view line, const ServerOptions& options, Session& session);
// The same for a line on its own, in a session that never initialized.
std::optional<std::string> handle_line(std::string_view line, const ServerOptions& options = {});

// Receives each reply line; failures to deliver it are the sink's to ignore.
using ReplySink = std::function<void(std::string_view)>;

// Serves requests read from `in_fd` until its end (returns 0) or an input
// error, which is answered with the read-error line (returns 1). Requests run
// one at a time in their order on a worker thread; while a tool call runs,
// pings are answered and notifications/cancelled stops the call named.
int serve(int in_fd, const ReplySink& write_reply, const ServerOptions& options = {});

}  // namespace cellvet
