/*
 * Drives the JSON-RPC line handler one request line at a time and compares the exact reply bytes,
 * including the trailing newline. handle_line returns no reply for blank lines and accepted
 * notifications. Otherwise it returns a reply that echoes the request's id as written, with the
 * keys of id objects sorted. A Session passed to handle_line carries the protocol version agreed
 * in initialize into later tools/list and tools/call replies, so each negotiation case starts a
 * fresh Session. The later tests run serve() over real descriptors and LineReader over a pipe,
 * covering the end of input, read errors and lines over kLineCap.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mcp/line_reader.h"
#include "mcp/request_json.h"
#include "mcp/server.h"

namespace cellvet {
namespace {

using namespace std::string_literals;

// Fixed framing-error replies, newline included. Table cases are written without the newline, so
// they compare against these with the last byte cut off.
const std::string kCapLine =
    "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"line over the 1 MiB cap \xE2\x80\x94 refused\"}}\n";
const std::string kUtf8Line =
    "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"request is not valid UTF-8\"}}\n";
// Only the start of a parse error is fixed; the description after it comes from the parser, so
// tests match this prefix.
const std::string kParsePrefix = "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"parse error: ";

std::string reply_or_none(std::string_view line) {
    auto reply = handle_line(line);
    return reply ? *reply : "<none>";
}

struct Case {
    std::string request;
    std::string reply;  // without the newline; "<none>" for no reply
};

TEST(McpServerLine, AnswersEachRequestLineExactly) {
    const std::string init_result =
        R"({"capabilities":{"tools":{}},"protocolVersion":"2024-11-05","serverInfo":{"name":"cellvet","version":"0.1.0"}})";
    // Notifications are silent only for the names handled here. notifications/cancelled stays
    // silent even with an id, while notifications/progress is answered as an unknown method with
    // id null. A request that is not an object, or whose method is not a string, gets "method not
    // found" with an empty name.
    const std::vector<Case> cases = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":"a","method":"nope"})",
         R"({"error":{"code":-32601,"message":"method not found: nope"},"id":"a","jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "<none>"},
        {R"({"jsonrpc":"2.0","id":4,"method":"notifications/cancelled","params":{}})", "<none>"},
        {R"({"jsonrpc":"2.0","method":"notifications/progress"})",
         R"({"error":{"code":-32601,"message":"method not found: notifications/progress"},"id":null,"jsonrpc":"2.0"})"},
        // Requests that are not objects, or whose method is not a string.
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
         R"({"error":{"code":-32601,"message":"method not found: "},"id":null,"jsonrpc":"2.0"})"},
        {R"("ping")", R"({"error":{"code":-32601,"message":"method not found: "},"id":null,"jsonrpc":"2.0"})"},
        {R"({"id":7})", R"({"error":{"code":-32601,"message":"method not found: "},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":7,"method":["ping"]})",
         R"({"error":{"code":-32601,"message":"method not found: "},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":7,"method":"PING"})",
         R"({"error":{"code":-32601,"message":"method not found: PING"},"id":7,"jsonrpc":"2.0"})"},
        // The jsonrpc member is not checked.
        {R"({"jsonrpc":"1.0","id":2,"method":"ping"})", R"({"id":2,"jsonrpc":"2.0","result":{}})"},
        {R"({"method":"initialize"})", R"({"id":null,"jsonrpc":"2.0","result":)" + init_result + "}"},
        // Blank lines and surrounding white space, including a CR and Unicode spaces.
        {"", "<none>"},
        {"    ", "<none>"},
        {" \t\r", "<none>"},
        {"{\"id\":1,\"method\":\"ping\"}\r", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"\xC2\xA0 {\"id\":1,\"method\":\"ping\"}\xE2\x80\x83", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        // Ids of every kind come back as they were, objects with sorted keys.
        {R"({"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":true,"method":"ping"})", R"({"id":true,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":-5,"method":"ping"})", R"({"id":-5,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":18446744073709551615,"method":"ping"})",
         R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"},
        // Numbers come back as written, whatever a double would make of them.
        {R"({"id":99999999999999999999999,"method":"ping"})",
         R"({"id":99999999999999999999999,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":18446744073709551616,"method":"ping"})",
         R"({"id":18446744073709551616,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":1E2,"method":"ping"})", R"({"id":1E2,"jsonrpc":"2.0","result":{}})"},
        {R"({"method":"nope","id" : -0.50e-0 ,"x":[1,{"id":2}]})",
         R"({"error":{"code":-32601,"message":"method not found: nope"},"id":-0.50e-0,"jsonrpc":"2.0"})"},
        {R"({"params":{"id":3},"i\u0064":4.0,"method":"ping","z":"\"id\""})",
         R"({"id":4.0,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":[1.5,2.0,1e-9,-0.0,0.1],"method":"ping"})",
         R"({"id":[1.5,2.0,1e-9,-0.0,0.1],"jsonrpc":"2.0","result":{}})"},
        {R"({"id":"a\"b\\c\u00e9\ud83d\ude00\u0001","method":"ping"})",
         "{\"id\":\"a\\\"b\\\\c\xC3\xA9\xF0\x9F\x98\x80\\u0001\",\"jsonrpc\":\"2.0\",\"result\":{}}"},
        {R"({"id":{"z":1,"B":{"y":[],"b":{}},"a":"x","é":0,"Z":null},"method":"ping"})",
         R"({"id":{"B":{"b":{},"y":[]},"Z":null,"a":"x","z":1,"é":0},"jsonrpc":"2.0","result":{}})"},
        // Duplicate keys: the last one counts.
        {R"({"id":1,"id":2,"method":"nope","method":"ping"})", R"({"id":2,"jsonrpc":"2.0","result":{}})"},
        // tools/call without a name or with odd params still gets a result.
        {R"({"id":1,"method":"tools/call"})",
         R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"error: unknown tool ''","type":"text"}],"isError":true}})"},
        {R"({"id":1,"method":"tools/call","params":[1]})",
         R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"error: unknown tool ''","type":"text"}],"isError":true}})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"nope","arguments":{}}})",
         R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"error: unknown tool 'nope'","type":"text"}],"isError":true}})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"list_sheets"}})",
         R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"error: list_sheets: missing string argument 'file'","type":"text"}],"isError":true}})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"list_sheets","arguments":{"file":5}}})",
         R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"error: list_sheets: missing string argument 'file'","type":"text"}],"isError":true}})"},
        // Framing errors.
        {"\xFF", kUtf8Line.substr(0, kUtf8Line.size() - 1)},
        {"{\"id\":\"\xC0\xAF\",\"method\":\"ping\"}", kUtf8Line.substr(0, kUtf8Line.size() - 1)},
        {"{\"id\":\"\xED\xA0\x80\",\"method\":\"ping\"}", kUtf8Line.substr(0, kUtf8Line.size() - 1)},
        {"  \xE2\x82  ", kUtf8Line.substr(0, kUtf8Line.size() - 1)},
        {"{\"id\":1,\"method\":\"ping\"}\0"s, "<parse>"},
    };
    for (const auto& c : cases) {
        std::string reply = reply_or_none(c.request);
        if (c.reply == "<parse>") {
            EXPECT_TRUE(reply.starts_with(kParsePrefix)) << c.request << "\n" << reply;
        } else {
            EXPECT_EQ(reply, c.reply == "<none>" ? c.reply : c.reply + "\n") << c.request;
        }
    }
}

// raw_member_text returns the source text of the named top-level member exactly as written, inner
// spaces included. It decodes escapes in keys, skips matches inside strings and nested values, and
// takes the last of duplicate keys. It gives nullopt when the text is not an object.
TEST(McpServerLine, RawMemberTextFindsTheTopLevelMember) {
    struct RawCase {
        std::string text;
        std::optional<std::string> id;
    } cases[] = {
        {R"({"id":1})", "1"},
        {R"( { "a" : [ "id" , {"id":5} ] , "id" : 1E2 } )", "1E2"},
        {R"({"id":1,"id":[1, 2]})", "[1, 2]"},
        {R"({"x":"\"id\":9","id":"s"})", "\"s\""},
        {R"({"i\u0064":7})", "7"},
        {R"({"idx":7})", std::nullopt},
        {R"([{"id":7}])", std::nullopt},
        {R"({})", std::nullopt},
        {R"(7)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto raw = raw_member_text(c.text, "id");
        EXPECT_EQ(raw ? std::optional<std::string>(std::string(*raw)) : std::nullopt, c.id) << c.text;
    }
}

// Each line must be refused with a parse error reply. Cases include truncated values, trailing
// text, two values, lone or swapped surrogates, short escapes, raw control characters, numbers
// beyond a double's range, leading zeros, NaN, single quotes, a trailing comma and embedded NUL
// bytes.
TEST(McpServerLine, RefusesWhatIsNotOneJsonValue) {
    const std::vector<std::string> bad = {
        "{",
        "tru",
        R"({"id":1,"method":"ping"} x)",
        R"({"id":1,"method":"ping"}{"id":2,"method":"ping"})",
        R"({"id":"\ud800","method":"ping"})",
        R"({"id":"\udc00\ud800","method":"ping"})",
        R"({"id":"\u12","method":"ping"})",
        "{\"id\":\"a\tb\",\"method\":\"ping\"}",
        R"({"id":"\q","method":"ping"})",
        R"({"id":1e400,"method":"ping"})",
        R"({"id":-1e400,"method":"ping"})",
        "{\"id\":1" + std::string(5000, '0') + "e5,\"method\":\"ping\"}",
        R"({"id":01,"method":"ping"})",
        R"({"id":NaN,"method":"ping"})",
        "{'id':1}",
        "{\"id\":1,}",
        "\0"s,
        "{\"id\":\"a\0b\",\"method\":\"ping\"}"s,
        "{\"id\":1,\"method\":\"ping\"}\0{"s,
    };
    for (const auto& line : bad) {
        auto reply = handle_line(line);
        ASSERT_TRUE(reply) << line;
        ASSERT_TRUE(reply->starts_with(kParsePrefix)) << line << "\n" << *reply;
        EXPECT_TRUE(reply->ends_with("\"}}\n")) << *reply;
        // The description is inserted unescaped, so it must keep the line valid
        // JSON and short even when the offending token is long.
        std::string description = reply->substr(kParsePrefix.size(), reply->size() - kParsePrefix.size() - 4);
        EXPECT_GT(description.size(), 0u);
        EXPECT_LT(description.size(), 300u) << description;
        for (char c : description) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F && c != '"' && c != '\\') << line << "\n" << description;
        }
        // However the description reads, the whole reply line must still parse as JSON.
        EXPECT_TRUE(SortedJson::accept(*reply)) << *reply;
    }
}

TEST(McpServerLine, BoundsNestingWithoutOverflowingTheStack) {
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The whole request is one level deeper than its id.
    std::string deepest = nested(kMaxRequestDepth - 1);
    EXPECT_EQ(reply_or_none("{\"id\":" + deepest + ",\"method\":\"ping\"}"),
              "{\"id\":" + deepest + ",\"jsonrpc\":\"2.0\",\"result\":{}}\n");

    // The expected message names 512 levels, so it matches a kMaxRequestDepth of 512.
    const std::string too_deep = kParsePrefix + "nesting deeper than 512 levels\"}}\n";
    EXPECT_EQ(reply_or_none("{\"id\":" + nested(kMaxRequestDepth) + ",\"method\":\"ping\"}"), too_deep);
    // A line of kLineCap open brackets fits under the length cap but must fail on depth, not on
    // length or on reaching the end unclosed. The same holds for 100,000 unclosed objects, about
    // 500,000 bytes. Neither may exhaust the stack.
    EXPECT_EQ(reply_or_none(std::string(kLineCap, '[')), too_deep);
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    EXPECT_EQ(reply_or_none(objects), too_deep);
}

TEST(McpServerLine, AcceptsALineOfExactlyTheCap) {
    std::string request = R"({"id":1,"method":"ping"})";
    // Trailing spaces pad the request to exactly kLineCap bytes. The cap counts white space, so
    // one more space turns the ping into kCapLine.
    std::string padded = request + std::string(kLineCap - request.size(), ' ');
    ASSERT_EQ(padded.size(), kLineCap);
    EXPECT_EQ(reply_or_none(padded), "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    EXPECT_EQ(reply_or_none(padded + " "), kCapLine);
}

TEST(McpServerLine, InitializeTwiceGivesTheSameResult) {
    std::string request = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
    // initialize keeps no state that changes its second answer on the default handle_line path.
    EXPECT_EQ(reply_or_none(request), reply_or_none(request));
}

TEST(McpServerLine, NegotiatesTheProtocolVersion) {
    struct VersionCase {
        const char* params;
        const char* answered;
        bool annotations;
        bool structured;  // output schemas, titles and structured content
    };
    // An unknown or missing version gets an answer chosen by the table, not an echo. An unknown
    // date string gets the newest version, while a missing or non-string protocolVersion falls
    // back to 2024-11-05. 2025-03-26 adds tool annotations only, and 2025-06-18 also adds output
    // schemas, titles and structured content.
    const VersionCase cases[] = {
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18", true, true},
        {R"({"protocolVersion":"2099-01-01"})", "2025-06-18", true, true},  // unknown: our newest
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26", true, false},
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05", false, false},
        {R"({})", "2024-11-05", false, false},
        {R"({"protocolVersion":7})", "2024-11-05", false, false},
    };
    const std::string sample = std::string(CELLVET_SOURCE_DIR) + "/examples/sample.xlsx";
    for (const VersionCase& c : cases) {
        Session session;
        const std::string init = R"({"id":1,"method":"initialize","params":)" + std::string(c.params) + "}";
        const SortedJson answer = SortedJson::parse(*handle_line(init, {}, session));
        EXPECT_EQ(answer["result"]["protocolVersion"], c.answered) << c.params;

        const SortedJson list = SortedJson::parse(*handle_line(R"({"id":2,"method":"tools/list"})", {}, session));
        for (const auto& tool : list["result"]["tools"]) {
            EXPECT_EQ(tool.contains("annotations"), c.annotations) << c.params;
            EXPECT_EQ(tool.contains("outputSchema"), c.structured) << c.params;
            EXPECT_EQ(tool.contains("title"), c.structured) << c.params;
        }
        // When structured content is present, it must equal the JSON parsed from the first text
        // item, so both forms carry the same value.
        const SortedJson call = SortedJson::parse(*handle_line(
            R"({"id":3,"method":"tools/call","params":{"name":"list_sheets","arguments":{"file":")" + sample + "\"}}}",
            {}, session));
        EXPECT_EQ(call["result"].contains("structuredContent"), c.structured) << c.params;
        if (c.structured) {
            EXPECT_EQ(call["result"]["structuredContent"],
                      SortedJson::parse(call["result"]["content"][0]["text"].get<std::string>()));
        }
        // Failures stay text only.
        const SortedJson failed = SortedJson::parse(
            *handle_line(R"({"id":4,"method":"tools/call","params":{"name":"list_sheets"}})", {}, session));
        EXPECT_EQ(failed["result"]["isError"], true);
        EXPECT_FALSE(failed["result"].contains("structuredContent"));
    }
}

TEST(McpServerLine, ListsTheToolsInOrderWithSchemasAModelCanFollow) {
    Session session;
    handle_line(R"({"id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})", {}, session);
    auto reply = handle_line(R"({"id":1,"method":"tools/list"})", {}, session);
    ASSERT_TRUE(reply);
    // Small enough to sit in a model's context beside everything else.
    EXPECT_LE(reply->size() / 4, 4000u);
    auto parsed = SortedJson::parse(*reply);
    std::vector<std::string> names;
    for (const auto& tool : parsed["result"]["tools"]) names.push_back(tool["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"audit_workbook", "diff_workbooks", "recalc_workbook", "list_sheets",
                                               "describe_workbook", "read_range"}));
    for (const auto& tool : parsed["result"]["tools"]) {
        const std::string name = tool["name"];
        EXPECT_EQ(tool["annotations"]["readOnlyHint"], true) << name;
        EXPECT_EQ(tool["annotations"]["idempotentHint"], true) << name;
        EXPECT_EQ(tool["annotations"]["openWorldHint"], false) << name;
        EXPECT_EQ(tool["outputSchema"]["type"], "object") << name;
        for (const auto& [argument, schema] : tool["inputSchema"]["properties"].items()) {
            EXPECT_FALSE(schema.value("description", "").empty()) << name << "." << argument;
            EXPECT_TRUE(schema.contains("type")) << name << "." << argument;
            if (schema["type"] == "integer") {
                EXPECT_EQ(schema["minimum"], 0) << name << "." << argument;
            }
        }
    }
    // The three report tools also take the shaping arguments, with their
    // categories as an enum; list_sheets does not.
    const SortedJson& diff = parsed["result"]["tools"][1];
    EXPECT_EQ(diff["inputSchema"]["required"], SortedJson::parse(R"(["file_a","file_b"])"));
    EXPECT_NE(diff["inputSchema"]["properties"]["file_a"]["description"].get<std::string>().find("older"),
              std::string::npos);
    EXPECT_NE(diff["inputSchema"]["properties"]["file_b"]["description"].get<std::string>().find("newer"),
              std::string::npos);
    EXPECT_EQ(diff["inputSchema"]["properties"]["align"]["type"], "boolean");
    for (int tool = 0; tool < 3; ++tool)
        for (const char* argument : {"group", "min_severity", "categories", "budget_tokens", "offset"})
            EXPECT_TRUE(parsed["result"]["tools"][tool]["inputSchema"]["properties"].contains(argument)) << argument;
    // The recalc categories enum lists the statuses in this order, including no_cached_value.
    EXPECT_EQ(parsed["result"]["tools"][2]["inputSchema"]["properties"]["categories"]["items"]["enum"],
              SortedJson::parse(R"(["ok","mismatch","error","unsupported","circular","no_cached_value"])"));
    EXPECT_FALSE(parsed["result"]["tools"][3]["inputSchema"]["properties"].contains("group"));
}

// serve() over real descriptors: reading, the end of input and input errors.
struct Served {
    std::string out;
    int status;
};

// Collects every reply serve() writes, in order, and keeps the status serve() returns.
Served serve_fd(int fd) {
    Served s;
    s.status = serve(fd, [&](std::string_view reply) { s.out += reply; });
    return s;
}

// The file is unlinked right after mkstemp, so it lives only through the descriptor and is removed
// at close. The lseek rewinds past the write, since serve() reads from the current offset.
Served serve_text(const std::string& input) {
    char path[] = "/tmp/cellvet-mcp-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    unlink(path);
    EXPECT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
    lseek(fd, 0, SEEK_SET);
    Served s = serve_fd(fd);
    close(fd);
    return s;
}

// The blank line and the notification get no reply, and the invalid byte gets the UTF-8 error. The
// last request has no newline yet is still answered, with a newline, and the status is 0.
TEST(McpServe, AnswersEveryLineInOrderAndTheLastOneWithoutNewline) {
    std::string input = "{\"id\":1,\"method\":\"ping\"}\n\n{\"method\":\"notifications/initialized\"}\n"
                        "\xFF\n{\"id\":2,\"method\":\"ping\"}";
    Served s = serve_text(input);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n" + kUtf8Line +
                         "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// The first line is kLineCap + 1 bytes of 'x' followed by a valid request. The second is 3 ×
// kLineCap spaces followed by the same request. Each whole line draws one kCapLine, and the
// request at its end is never answered as a request of its own.
TEST(McpServe, SkimsOverLongLinesAndNeverParsesTheirTail) {
    std::string tail = R"({"id":9,"method":"ping"})";
    std::string input = std::string(kLineCap + 1, 'x') + tail + "\n" + std::string(kLineCap * 3, ' ') + tail +
                        "\n{\"id\":2,\"method\":\"ping\"}\n";
    Served s = serve_text(input);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, kCapLine + kCapLine + "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(McpServe, ReportsAnInputErrorOnceAndFails) {
    // Reading a directory descriptor fails with EISDIR. serve() reports that once as a read error
    // reply and returns 1.
    int dir = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    Served s = serve_fd(dir);
    close(dir);
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out,
              "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"read error: Is a directory (os error 21)\"}}\n");
}

TEST(McpServe, TreatsAClosedInputAsItsEnd) {
    // A descriptor of -1 counts as input that has already ended: no reply and status 0.
    Served s = serve_fd(-1);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out, "");
}

TEST(McpLineReader, KeepsAtMostOneByteOverTheCap) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = fork();
    // The child writes 128 chunks of 64 KiB, 8 MiB in all, then "\nend". _exit skips the test
    // framework's exit handlers in the forked copy.
    if (pid == 0) {
        // Far more than a pipe buffer, so the reader must drain while skimming.
        close(p[0]);
        std::string chunk(1 << 16, 'y');
        for (int i = 0; i < 128; ++i) (void)!write(p[1], chunk.data(), chunk.size());
        (void)!write(p[1], "\nend", 4);
        _exit(0);
    }
    // The parent closes its write end, so the reader sees the end of input once the child exits.
    close(p[1]);
    LineReader reader(p[0]);
    std::string line;
    ASSERT_EQ(reader.next(line), LineReader::Status::Line);
    // The overlong first line comes back cut to kLineCap + 1 bytes, one byte over the cap, which
    // is enough for the caller to refuse it. Its buffer stays under 3 × kLineCap while the rest is
    // drained.
    EXPECT_EQ(line.size(), kLineCap + 1);
    EXPECT_LE(line.capacity(), 3 * kLineCap);
    ASSERT_EQ(reader.next(line), LineReader::Status::Line);
    EXPECT_EQ(line, "end");
    EXPECT_EQ(reader.next(line), LineReader::Status::End);
    close(p[0]);
    waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace cellvet
