#include "mcp/server.h"

#include <mutex>

#include "mcp/line_reader.h"
#include "mcp/request_json.h"
#include "mcp/request_worker.h"
#include "mcp/tools.h"
#include "mcp/json_value.h"
#include "util/json_writer.h"
#include "util/out_of_memory.h"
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

// The envelopes are written by hand around the id's text, so that a numeric
// id goes back exactly as it came: parsed, 18446744073709551616 would return
// as 1.8446744073709552e19 and 1E2 as 100.0. Keys stay in byte order.
std::string success(const std::string& id, const SortedJson& result) {
    return "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"result\":" + json_compact(result) + "}\n";
}

std::string method_error(const std::string& id, int code, std::string message) {
    SortedJson error = {{"code", code}, {"message", std::move(message)}};
    return "{\"error\":" + json_compact(error) + ",\"id\":" + id + ",\"jsonrpc\":\"2.0\"}\n";
}

std::string reply_too_large(size_t bytes, size_t cap) {
    return "the reply would be " + std::to_string(bytes) + " bytes, over this server's " + std::to_string(cap) +
           "-byte reply cap; ask for less: group the findings (group), set a budget (budget_tokens), page "
           "through them (offset) or filter them (min_severity, categories)";
}

const SortedJson* member(const SortedJson& value, const char* key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// The protocol versions this server speaks, newest first. A client asking for
// another gets the newest, as the protocol's negotiation asks.
constexpr std::string_view kProtocolVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// Versions are dates, so they compare as text.
bool has_annotations(const Session& session) {
    return session.protocol >= "2025-03-26";
}
bool has_structured_content(const Session& session) {
    return session.protocol >= "2025-06-18";
}

SortedJson initialize_result(const SortedJson& request, Session& session) {
    // A request without a version is answered as before versions mattered.
    session.protocol = "2024-11-05";
    const SortedJson* params = member(request, "params");
    const SortedJson* asked = params ? member(*params, "protocolVersion") : nullptr;
    if (asked && asked->is_string()) {
        session.protocol = kProtocolVersions[0];
        for (std::string_view version : kProtocolVersions)
            if (asked->get<std::string>() == version) session.protocol = version;
    }
    return {{"capabilities", {{"tools", SortedJson::object()}}},
            {"protocolVersion", session.protocol},
            {"serverInfo", {{"name", "cellvet"}, {"version", "0.1.0"}}}};
}

// The tool list as the session's version knows it: annotations came with
// 2025-03-26, titles and output schemas with 2025-06-18.
SortedJson tools_list_result(const Session& session) {
    SortedJson tools = tool_descriptors();
    for (SortedJson& tool : tools) {
        if (!has_structured_content(session)) {
            tool.erase("outputSchema");
            tool.erase("title");
        }
        if (!has_annotations(session)) tool.erase("annotations");
    }
    return {{"tools", std::move(tools)}};
}

ToolText tools_call(const SortedJson& request, const ToolOptions& options) {
    static const SortedJson no_params;
    const SortedJson* params = member(request, "params");
    if (!params) params = &no_params;
    const SortedJson* name = member(*params, "name");
    const SortedJson* arguments = member(*params, "arguments");
    std::string tool = name && name->is_string() ? name->get<std::string>() : std::string();
    return run_tool_text(tool, arguments ? *arguments : SortedJson::object(), options);
}

// A tools/call reply line, the tool's text escaped straight into it; the same
// bytes as success(id, tool_result(text)), without the document between.
constexpr std::string_view kToolReplyHead = ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":";
constexpr std::string_view kToolReplyTail = ",\"type\":\"text\"}]";
constexpr std::string_view kToolReplyError = ",\"isError\":true";
constexpr std::string_view kToolReplyStructured = ",\"structuredContent\":";

// A successful report goes a second time as structured content, as its own
// JSON text (a tool's text is one compact object); failures are text only.
bool carries_structured(const ToolText& text, bool structured) {
    return structured && !text.is_error && text.text.starts_with('{');
}

size_t tool_reply_size(const std::string& id, const ToolText& text, bool structured) {
    return std::string_view("{\"id\":").size() + id.size() + kToolReplyHead.size() + json_string_size(text.text) +
           kToolReplyTail.size() + (text.is_error ? kToolReplyError.size() : 0) +
           (carries_structured(text, structured) ? kToolReplyStructured.size() + text.text.size() : 0) + 2;
}

std::string tool_reply(const std::string& id, const ToolText& text, bool structured) {
    std::string out = "{\"id\":" + id;
    out.reserve(tool_reply_size(id, text, structured) + 1);
    out += kToolReplyHead;
    append_json_string(out, text.text);
    out += kToolReplyTail;
    if (text.is_error) out += kToolReplyError;
    if (carries_structured(text, structured)) {
        out += kToolReplyStructured;
        out += text.text;
    }
    out += "}}\n";
    return out;
}

// A tools/call reply, held to the reply cap: its size is known before the
// line is built, so a text over the cap is refused without another copy.
// Building the line can run out of memory too, after the tool has finished;
// that is a failed call.
std::string tools_call_reply(const std::string& id, const SortedJson& request, const ServerOptions& options,
                             const Session& session) {
    const bool structured = has_structured_content(session);
    auto line = catch_out_of_memory([&]() -> Result<std::string> {
        ToolOptions tool_options = options.tools;
        tool_options.structured = structured;
        ToolText text = tools_call(request, tool_options);
        size_t bytes = tool_reply_size(id, text, structured);
        if (bytes > options.max_reply_bytes) return Error{reply_too_large(bytes, options.max_reply_bytes)};
        return tool_reply(id, text, structured);
    });
    if (line) return std::move(*line);
    return tool_reply(id, tool_failure_text(line.error()), structured);
}

// The id's text as sent for numbers; other ids are written from their value
// (the same value, with object keys sorted), null when there is none.
std::string id_text(std::string_view text, const SortedJson& request) {
    const SortedJson* id = member(request, "id");
    if (!id) return "null";
    if (id->is_number()) {
        if (auto raw = raw_member_text(text, "id")) return std::string(*raw);
    }
    return json_compact(*id);
}

}  // namespace

std::optional<std::string> handle_line(std::string_view line, const ServerOptions& options) {
    Session session;
    return handle_line(line, options, session);
}

std::optional<std::string> handle_line(std::string_view line, const ServerOptions& options, Session& session) {
    if (line.size() > kLineCap) return framing_error("line over the 1 MiB cap \u2014 refused");
    if (!is_valid_utf8(line)) return framing_error("request is not valid UTF-8");
    std::string_view text = trim_ws(line);
    if (text.empty()) return std::nullopt;
    auto parsed = parse_request_json(text);
    if (!parsed) return framing_error("parse error: ", parsed.error());
    const SortedJson& request = *parsed;

    std::string id = id_text(text, request);
    const SortedJson* method_member = member(request, "method");
    std::string method = method_member && method_member->is_string() ? method_member->get<std::string>() : "";

    if (method == "notifications/initialized" || method == "notifications/cancelled") return std::nullopt;
    if (method == "initialize") return success(id, initialize_result(request, session));
    if (method == "ping") return success(id, SortedJson::object());
    if (method == "tools/list") return success(id, tools_list_result(session));
    if (method == "tools/call") return tools_call_reply(id, request, options, session);
    return method_error(id, -32601, "method not found: " + method);
}

namespace {

// While a tool call runs or waits, pings are answered by the reader at once;
// cancellations are always taken at once. Every other line goes to the
// worker, in the order it came, so replies keep the order of their requests.
void dispatch(std::string line, RequestWorker& worker, const ServerOptions& options, const ReplySink& reply) {
    std::optional<SortedJson> request;
    if (line.size() <= kLineCap && is_valid_utf8(line)) {
        auto parsed = parse_request_json(trim_ws(line));
        if (parsed) request = std::move(*parsed);
    }
    const SortedJson* method = request ? member(*request, "method") : nullptr;
    const std::string name = method && method->is_string() ? method->get<std::string>() : "";
    if (name == "ping" && worker.call_in_flight()) {
        if (auto answer = handle_line(line, options)) reply(*answer);
        return;
    }
    if (name == "notifications/cancelled") {
        const SortedJson* params = member(*request, "params");
        if (const SortedJson* id = params ? member(*params, "requestId") : nullptr) worker.cancel(*id);
        return;
    }
    std::optional<SortedJson> call_id;
    if (name == "tools/call")
        if (const SortedJson* id = member(*request, "id")) call_id = *id;
    worker.submit(std::move(line), std::move(call_id));
}

}  // namespace

int serve(int in_fd, const ReplySink& write_reply, const ServerOptions& options) {
    std::mutex out;
    const ReplySink reply = [&](std::string_view line) {
        std::lock_guard lock(out);
        write_reply(line);
    };
    RequestWorker worker(options, reply);
    LineReader reader(in_fd);
    std::string line;
    for (;;) {
        switch (reader.next(line)) {
            case LineReader::Status::End:
                worker.finish();
                return 0;
            case LineReader::Status::Error:
                worker.finish();
                reply(framing_error("read error: ", reader.error()));
                return 1;
            case LineReader::Status::Line:
                dispatch(std::move(line), worker, options, reply);
                line.clear();
                break;
        }
    }
}

}  // namespace cellvet
