// The MCP server: JSON-RPC 2.0, one message per line, over a pair of streams.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cellvet {

// The reply to one request line (given without its newline), ending in a
// newline; nullopt when the line gets no reply (blank line, notification).
std::optional<std::string> handle_line(std::string_view line);

// Receives each reply line; failures to deliver it are the sink's to ignore.
using ReplySink = std::function<void(std::string_view)>;

// Serves requests read from `in_fd` until its end (returns 0) or an input
// error, which is answered with the read-error line (returns 1).
int serve(int in_fd, const ReplySink& write_reply);

}  // namespace cellvet
