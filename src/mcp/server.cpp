#include "mcp/server.h"

#include "mcp/line_reader.h"
#include "mcp/request_json.h"
#include "mcp/tools.h"
#include "util/json.h"
#include "util/text.h"

namespace cellvet {
namespace {

// The fixed replies for lines that could not be read as a request. They carry
// no id and keep this key order; `detail` must need no escaping.
std::string framing_error(std::string_view message, std::string_view detail = {}) {
    std::string out = R"({"jsonrpc":"2.0","error":{"code":-32700,"message":")";
    out += message;
    out += detail;
    out += "\"}}\n";
    return out;
}

std::string reply_line(const SortedJson& reply) {
    std::string out = json_compact(reply);
    out += '\n';
    return out;
}

SortedJson success(SortedJson id, SortedJson result) {
    return {{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

SortedJson method_error(SortedJson id, int code, std::string message) {
    return {{"error", {{"code", code}, {"message", std::move(message)}}},
            {"id", std::move(id)},
            {"jsonrpc", "2.0"}};
}

const SortedJson* member(const SortedJson& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

SortedJson initialize_result() {
    return {{"capabilities", {{"tools", SortedJson::object()}}},
            {"protocolVersion", "2024-11-05"},
            {"serverInfo", {{"name", "cellvet"}, {"version", "0.1.0"}}}};
}

SortedJson tools_call(const SortedJson& request) {
    static const SortedJson no_params;
    const SortedJson* params = member(request, "params");
    if (!params) params = &no_params;
    const SortedJson* name = member(*params, "name");
    const SortedJson* arguments = member(*params, "arguments");
    std::string tool = name && name->is_string() ? name->get<std::string>() : std::string();
    return call_tool(tool, arguments ? *arguments : SortedJson::object());
}

}  // namespace

std::optional<std::string> handle_line(std::string_view line) {
    if (line.size() > kLineCap) return framing_error("line over the 1 MiB cap \u2014 refused");
    if (!is_valid_utf8(line)) return framing_error("request is not valid UTF-8");
    std::string_view text = trim_ws(line);
    if (text.empty()) return std::nullopt;
    auto parsed = parse_request_json(text);
    if (!parsed) return framing_error("parse error: ", parsed.error());
    const SortedJson& request = *parsed;

    const SortedJson* id_member = member(request, "id");
    SortedJson id = id_member ? *id_member : SortedJson();
    const SortedJson* method_member = member(request, "method");
    std::string method = method_member && method_member->is_string() ? method_member->get<std::string>() : "";

    if (method == "notifications/initialized" || method == "notifications/cancelled") return std::nullopt;
    if (method == "initialize") return reply_line(success(std::move(id), initialize_result()));
    if (method == "ping") return reply_line(success(std::move(id), SortedJson::object()));
    if (method == "tools/list") return reply_line(success(std::move(id), {{"tools", tool_descriptors()}}));
    if (method == "tools/call") return reply_line(success(std::move(id), tools_call(request)));
    return reply_line(method_error(std::move(id), -32601, "method not found: " + method));
}

int serve(int in_fd, const ReplySink& write_reply) {
    LineReader reader(in_fd);
    std::string line;
    for (;;) {
        switch (reader.next(line)) {
            case LineReader::Status::End: return 0;
            case LineReader::Status::Error:
                write_reply(framing_error("read error: ", reader.error()));
                return 1;
            case LineReader::Status::Line:
                if (auto reply = handle_line(line)) write_reply(*reply);
                break;
        }
    }
}

}  // namespace cellvet
