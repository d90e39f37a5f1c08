/*
 * Calls the MCP tools directly through call_tool and compares compact JSON results. A failed call
 * is still an ordinary result: one text item starting "error: ", flagged with isError. The tests
 * cover the argument helpers string_argument and shape_arguments, refusal of NUL bytes,
 * confinement under a ToolRoot, the reply cap in handle_line, and the sheet listing writer.
 * Several tests also run whole tools on the sample workbook and on books written into a scratch
 * directory. Relative file names resolve inside that directory, as the expected absolute paths
 * show. set_tool_defaults changes shaping defaults for every later call, so tests that change them
 * set default_tool_shape() again afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "mcp/server.h"
#include "mcp/sheet_listing.h"
#include "mcp/tool_root.h"
#include "mcp/tools.h"
#include "report/budget_cut.h"
#include "support/parsed_json.h"
#include "support/scratch_dir.h"
#include "support/xlsx_fixture.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

// Only a member named exactly "file" whose value is a string counts, and an empty string is
// accepted. A number, null, array, differently cased key, or arguments that are not an object all
// give the same "missing string argument" message.
TEST(McpTools, StringArgumentRule) {
    struct Case {
        const char* arguments;
        const char* expected;  // the value, or the failure message
    };
    const Case cases[] = {
        {R"({"file":"book.xlsx"})", "book.xlsx"},
        {R"({"file":""})", ""},
        {R"({"other":1,"file":"a b","zz":[]})", "a b"},
        {R"({"file":5})", "list_sheets: missing string argument 'file'"},
        {R"({"file":null})", "list_sheets: missing string argument 'file'"},
        {R"({"file":["x"]})", "list_sheets: missing string argument 'file'"},
        {R"({"File":"x"})", "list_sheets: missing string argument 'file'"},
        {R"({})", "list_sheets: missing string argument 'file'"},
        {R"(["file"])", "list_sheets: missing string argument 'file'"},
        {R"("file")", "list_sheets: missing string argument 'file'"},
        {R"(null)", "list_sheets: missing string argument 'file'"},
    };
    for (const auto& c : cases) {
        auto got = string_argument(SortedJson::parse(c.arguments), "list_sheets", "file");
        EXPECT_EQ(got ? *got : got.error(), c.expected) << c.arguments;
    }
}

// Parses the arguments, runs the tool without options, and returns the result as compact JSON for
// exact comparison.
std::string call(std::string_view name, const char* arguments) {
    return json_compact(call_tool(name, SortedJson::parse(arguments)));
}

// Builds the compact text of a failed tool result. The message gets the "error: " prefix and
// isError is true; sorted key order puts content before isError.
std::string failure(const std::string& message) {
    SortedJson result = {{"content", {{{"text", "error: " + message}, {"type", "text"}}}}, {"isError", true}};
    return json_compact(result);
}

// Tool names must match exactly; "List_Sheets" is unknown even with valid arguments.
TEST(McpTools, FailuresAreResultsFlaggedIsError) {
    EXPECT_EQ(call("nope", "{}"), failure("unknown tool 'nope'"));
    EXPECT_EQ(call("", "{}"), failure("unknown tool ''"));
    EXPECT_EQ(call("List_Sheets", R"({"file":"x"})"), failure("unknown tool 'List_Sheets'"));
    for (const char* tool : {"list_sheets", "audit_workbook", "recalc_workbook"}) {
        EXPECT_EQ(call(tool, "{}"), failure(std::string(tool) + ": missing string argument 'file'"));
    }
    // Both diff arguments are checked, in order, before anything is opened.
    EXPECT_EQ(call("diff_workbooks", R"({"file_b":"b.xlsx"})"),
              failure("diff_workbooks: missing string argument 'file_a'"));
    // file_a names a file that does not exist, yet the reply is about file_b. Both arguments are
    // therefore checked before any load.
    EXPECT_EQ(call("diff_workbooks", R"({"file_a":"/nonexistent/a.xlsx","file_b":7})"),
              failure("diff_workbooks: missing string argument 'file_b'"));
}

TEST(McpTools, LoadFailuresCarryTheReadersMessage) {
    const std::string missing = "/nonexistent/cellvet-mcp/book.xlsx";
    // The expected text comes from load_workbook itself, so the test follows whatever message the
    // reader gives.
    auto load = load_workbook(missing);
    ASSERT_FALSE(load);
    SortedJson args = {{"file", missing}};
    for (const char* tool : {"list_sheets", "audit_workbook", "recalc_workbook"}) {
        EXPECT_EQ(json_compact(call_tool(tool, args)), failure(load.error())) << tool;
    }
    // diff reports the first failing load, and only that one.
    SortedJson both = {{"file_a", missing}, {"file_b", missing + "2"}};
    // The expected message is the first path's load error, so the second failing path is never
    // reported.
    EXPECT_EQ(json_compact(call_tool("diff_workbooks", both)), failure(load.error()));
}

TEST(McpTools, RefusesPathsWithANulByte) {
    // The operating system would stop reading the path at the NUL and open
    // /etc/passwd, past any suffix check the host made on ".xlsx".
    using namespace std::string_literals;
    // The "s" suffix keeps the embedded NUL and the ".xlsx" after it; a plain literal would end
    // the string at the NUL.
    const std::string path = "/etc/passwd\0.xlsx"s;
    for (const char* tool : {"list_sheets", "audit_workbook", "recalc_workbook"}) {
        EXPECT_EQ(json_compact(call_tool(tool, {{"file", path}})),
                  failure(std::string(tool) + ": argument 'file' contains a NUL byte"));
    }
    EXPECT_EQ(json_compact(call_tool("diff_workbooks", {{"file_a", "a.xlsx"}, {"file_b", path}})),
              failure("diff_workbooks: argument 'file_b' contains a NUL byte"));
    auto reply = handle_line(R"({"id":1,"method":"tools/call","params":{"name":"list_sheets",)"
                             R"("arguments":{"file":"/etc/passwd\u0000.xlsx"}}})");
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("argument 'file' contains a NUL byte"), std::string::npos) << *reply;
}

TEST(McpTools, RootConfinesEveryPathAfterLinks) {
    test::ScratchDir scratch;
    const std::string book = test::minimal_xlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}});
    ASSERT_EQ(mkdir("root", 0700), 0);
    ASSERT_EQ(mkdir("root/sub", 0700), 0);
    test::write_file("root/sub/in.xlsx", book);
    test::write_file("out.xlsx", book);
    ASSERT_EQ(symlink("../out.xlsx", "root/escape.xlsx"), 0);      // relative link leading out
    ASSERT_EQ(symlink((scratch.path() + "/out.xlsx").c_str(), "root/abs_out.xlsx"), 0);
    ASSERT_EQ(symlink((scratch.path() + "/root/sub/in.xlsx").c_str(), "root/abs_in.xlsx"), 0);
    ASSERT_EQ(symlink("sub/in.xlsx", "root/rel_in.xlsx"), 0);
    ASSERT_EQ(symlink("root", "link_to_root"), 0);
    ASSERT_EQ(symlink("..", "root/sub/up"), 0);

    // The root is opened through a symbolic link, and path() reports the directory the link
    // resolves to.
    auto root = ToolRoot::open("link_to_root");
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(root->path(), scratch.path() + "/root");
    ToolOptions options;
    options.root = &*root;
    // A refused path is reported as given by the caller, followed by this suffix naming the
    // resolved root.
    const std::string outside_suffix = " is outside the root directory " + scratch.path() + "/root";
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {"root/sub/in.xlsx", true},
        {scratch.path() + "/root/sub/in.xlsx", true},
        {"link_to_root/sub/in.xlsx", true},
        {"root/sub/../sub/in.xlsx", true},
        {"root/abs_in.xlsx", true},
        {"root/rel_in.xlsx", true},
        {"out.xlsx", false},
        {scratch.path() + "/out.xlsx", false},
        {"root/../out.xlsx", false},
        {"root/escape.xlsx", false},
        {"root/abs_out.xlsx", false},
        {"root/sub/up/../out.xlsx", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        SortedJson result = call_tool("list_sheets", {{"file", c.path}}, options);
        if (c.inside) {
            EXPECT_FALSE(result.contains("isError")) << c.path << " " << result.dump();
        } else {
            EXPECT_EQ(json_compact(result), failure(c.path + outside_suffix)) << c.path;
        }
    }
    // Without a root nothing is confined.
    EXPECT_FALSE(call_tool("list_sheets", {{"file", "out.xlsx"}}).contains("isError"));
    // Files that do not exist, and a root that is not a directory.
    SortedJson missing = call_tool("list_sheets", {{"file", "root/none.xlsx"}}, options);
    // A missing file inside the root is not a confinement failure; the message names the path as
    // given and the system's reason.
    EXPECT_NE(missing.dump().find("cannot open root/none.xlsx: No such file or directory"), std::string::npos)
        << missing.dump();
    // Opening a regular file as a root fails with the path and "Not a directory".
    auto not_dir = ToolRoot::open("out.xlsx");
    ASSERT_FALSE(not_dir);
    EXPECT_EQ(not_dir.error(), "cannot use root directory out.xlsx: Not a directory");
}

TEST(McpServerLine, RepliesOverTheCapBecomeAnErrorAskingForLess) {
    test::ScratchDir scratch;
    test::write_file("b.xlsx", test::minimal_xlsx({{"S", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}}));
    // The id 1E0 is echoed as written, so it appears verbatim in the expected over-cap reply.
    const std::string request = R"({"id":1E0,"method":"tools/call","params":{"name":"list_sheets","arguments":{"file":"b.xlsx"}}})";
    auto full = handle_line(request);
    ASSERT_TRUE(full);
    ASSERT_EQ(full->find("isError"), std::string::npos) << *full;
    // size leaves out the trailing newline. A cap equal to size returns the full reply unchanged,
    // while one byte less replaces the result with an isError text naming both numbers. For
    // example, a 180-byte reply under a 179-byte cap reads "would be 180 bytes, over this server's
    // 179-byte reply cap".
    const size_t size = full->size() - 1;
    ServerOptions at_cap;
    at_cap.max_reply_bytes = size;
    EXPECT_EQ(handle_line(request, at_cap), full);
    ServerOptions under;
    under.max_reply_bytes = size - 1;
    EXPECT_EQ(*handle_line(request, under),
              "{\"id\":1E0,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"error: the reply would be " +
                  std::to_string(size) + " bytes, over this server's " + std::to_string(size - 1) +
                  "-byte reply cap; ask for less: group the findings (group), set a budget (budget_tokens), page "
                  "through them (offset) or filter them (min_severity, categories)\",\"type\":\"text\"}],"
                  "\"isError\":true}}\n");
}

// Cells are keyed row first and then column, so the largest keys give max_row 7 and max_col 6. The
// book has four cells, two formulas and two cached errors (#REF! and #N/A). finish() is called
// once all cells are in place.
Workbook listing_workbook() {
    Workbook wb;
    Sheet& data = wb.sheets.emplace_back();
    data.name = "Data \"1\"";
    data.cells.insert_or_assign({7, 2}, Cell{CellValue::make_number(1.5), std::nullopt});
    data.cells.insert_or_assign({2, 6}, Cell{CellValue::make_error("#REF!"), std::string("A1+#REF!")});
    data.cells.insert_or_assign({3, 1}, Cell{CellValue::make_error("#N/A"), std::nullopt});
    data.cells.insert_or_assign({4, 1}, Cell{CellValue::make_text("x"), std::string("\"x\"")});
    data.cells.finish();
    Sheet& empty = wb.sheets.emplace_back();
    empty.name = "Empty";
    empty.hidden = true;
    return wb;
}

TEST(McpTools, SheetListingCountsAndExtents) {
    EXPECT_EQ(json_text(JsonStyle::CompactSorted,
                        [](JsonWriter& out) { write_sheet_listing(out, listing_workbook(), "dir/b\u00e9ok.xlsx"); }),
              "{\"file\":\"dir/b\xC3\xA9ok.xlsx\",\"sheets\":["
              R"({"cached_errors":2,"cells":4,"formulas":2,"hidden":false,"max_col":6,"max_row":7,"name":"Data \"1\""},)"
              R"({"cached_errors":0,"cells":0,"formulas":0,"hidden":true,"max_col":0,"max_row":0,"name":"Empty"}]})");
}

}  // namespace
}  // namespace cellvet

namespace cellvet {
namespace {

// The sample workbook in the source tree, shared by the tests below.
const std::string kSample = std::string(CELLVET_SOURCE_DIR) + "/examples/sample.xlsx";

// The text of a successful call, checked to be compact JSON whose objects list
// their keys in byte order at every depth.
std::string success_text(std::string_view tool, const SortedJson& arguments) {
    // Fails the test unless the call succeeded with a single text item containing no newline.
    SortedJson result = call_tool(tool, arguments);
    EXPECT_FALSE(result.contains("isError")) << result.dump();
    EXPECT_EQ(result["content"].size(), 1u);
    EXPECT_EQ(result["content"][0]["type"], "text");
    std::string text = result["content"][0]["text"];
    EXPECT_EQ(text.find('\n'), std::string::npos);
    OrderedJson as_written = OrderedJson::parse(text);
    // Parsing the text and writing it back compact and sorted must reproduce it byte for byte.
    // This proves there is no extra white space.
    EXPECT_EQ(json_compact(SortedJson::parse(text)), text);
    // Walks every array and object of the parse that keeps written order, using an explicit stack.
    // Within each object, each key must be strictly greater than the one before, which also rules
    // out duplicate keys.
    std::vector<const OrderedJson*> pending = {&as_written};
    while (!pending.empty()) {
        const OrderedJson* value = pending.back();
        pending.pop_back();
        std::string previous;
        bool first = true;
        for (auto it = value->begin(); it != value->end(); ++it) {
            if (value->is_object()) {
                EXPECT_TRUE(first || previous < it.key()) << previous << " before " << it.key();
                previous = it.key();
                first = false;
            }
            if (it->is_structured()) pending.push_back(&*it);
        }
    }
    return text;
}

TEST(McpToolsOnSample, ListSheets) {
    EXPECT_EQ(success_text("list_sheets", {{"file", kSample}}),
              R"({"file":")" + kSample + R"(","sheets":[)"
              R"({"cached_errors":1,"cells":31,"formulas":10,"hidden":false,"max_col":4,"max_row":10,"name":"Budget"},)"
              R"({"cached_errors":1,"cells":3,"formulas":3,"hidden":true,"max_col":2,"max_row":2,"name":"Workings"}]})");
}

TEST(McpToolsOnSample, ReportsAreSortedCompactJsonOfTheArgument) {
    SortedJson audit = SortedJson::parse(success_text("audit_workbook", {{"file", kSample}}));
    EXPECT_EQ(audit["file"], kSample);
    EXPECT_GT(audit["summary"]["errors"].get<uint64_t>(), 0u);

    std::string recalc = success_text("recalc_workbook", {{"file", kSample}});
    EXPECT_NE(recalc.find(R"("tolerance":1e-9)"), std::string::npos);
    SortedJson parsed = SortedJson::parse(recalc);
    EXPECT_EQ(parsed["file"], kSample);
    // Cells that recompute to their cached value are only counted, unless asked for.
    EXPECT_EQ(parsed["summary"]["formulas"].get<size_t>() - parsed["summary"]["ok"].get<size_t>(),
              parsed["cells"].size());
    for (const auto& cell : parsed["cells"]) EXPECT_NE(cell["status"], "ok");
    // include_ok, with grouping off and a budget of 0 meaning no budget, lists every formula.
    SortedJson all = SortedJson::parse(success_text(
        "recalc_workbook", {{"file", kSample}, {"include_ok", true}, {"group", false}, {"budget_tokens", 0}}));
    EXPECT_EQ(all["summary"]["formulas"].get<size_t>(), all["cells"].size());

    SortedJson diff = SortedJson::parse(success_text("diff_workbooks", {{"file_a", kSample}, {"file_b", kSample}}));
    EXPECT_EQ(diff["file_a"], kSample);
    EXPECT_EQ(diff["file_b"], kSample);
}

TEST(McpToolsOnSample, DiffAlignsWhenAsked) {
    SortedJson plain = SortedJson::parse(success_text("diff_workbooks", {{"file_a", kSample}, {"file_b", kSample}}));
    EXPECT_FALSE(plain.contains("structure_edits"));
    EXPECT_FALSE(plain["summary"].contains("cells_moved"));
    SortedJson same = SortedJson::parse(
        success_text("diff_workbooks", {{"file_a", kSample}, {"file_b", kSample}, {"align", false}}));
    // Passing align false gives exactly the same report as leaving it out.
    EXPECT_EQ(same, plain);

    SortedJson aligned = SortedJson::parse(
        success_text("diff_workbooks", {{"file_a", kSample}, {"file_b", kSample}, {"align", true}}));
    // Aligned against itself, the sample has an empty structure_edits list and no moved or changed
    // cells.
    EXPECT_EQ(aligned["structure_edits"], SortedJson::array());
    EXPECT_EQ(aligned["summary"]["cells_moved"], 0);
    EXPECT_EQ(aligned["summary"]["total_changes"], 0);

    // A non-boolean align fails with the same text that tool_result and tool_failure_text build.
    EXPECT_EQ(json_compact(call_tool("diff_workbooks", {{"file_a", kSample}, {"file_b", kSample}, {"align", "yes"}})),
              json_compact(tool_result(tool_failure_text("diff_workbooks: argument 'align' must be true or false"))));
}

TEST(McpTools, ShapingArguments) {
    struct Case {
        const char* arguments;
        const char* expected;  // the options as text, or the failure message
    };
    // Each result is rendered as text, with "-" for an unset option. "warning" becomes severity 1.
    // null behaves as if absent, and a budget of 0 or an empty category list also counts as unset.
    // An offset written as 1e3 is refused even though its value is a whole number.
    const Case cases[] = {
        {R"({})", "group=0 min=- categories= budget=- offset=0"},
        {R"({"group":true,"min_severity":"warning","categories":["a","b"],"budget_tokens":20000,"offset":7})",
         "group=1 min=1 categories=a,b budget=20000 offset=7"},
        {R"({"group":null,"min_severity":null,"categories":null,"budget_tokens":null,"offset":null})",
         "group=0 min=- categories= budget=- offset=0"},
        {R"({"budget_tokens":0,"categories":[]})", "group=0 min=- categories= budget=- offset=0"},
        {R"({"group":"yes"})", "audit_workbook: argument 'group' must be true or false"},
        {R"({"group":1})", "audit_workbook: argument 'group' must be true or false"},
        {R"({"min_severity":"fatal"})",
         R"(audit_workbook: argument 'min_severity' must be "error", "warning" or "info")"},
        {R"({"min_severity":2})", R"(audit_workbook: argument 'min_severity' must be "error", "warning" or "info")"},
        {R"({"categories":"broken_ref"})", "audit_workbook: argument 'categories' must be an array of strings"},
        {R"({"categories":["a",1]})", "audit_workbook: argument 'categories' must be an array of strings"},
        {R"({"budget_tokens":-1})", "audit_workbook: argument 'budget_tokens' must be a non-negative integer"},
        {R"({"budget_tokens":2.5})", "audit_workbook: argument 'budget_tokens' must be a non-negative integer"},
        {R"({"budget_tokens":"100"})", "audit_workbook: argument 'budget_tokens' must be a non-negative integer"},
        {R"({"offset":1e3})", "audit_workbook: argument 'offset' must be a non-negative integer"},
    };
    for (const auto& c : cases) {
        auto got = shape_arguments(SortedJson::parse(c.arguments), "audit_workbook", ShapeOptions{});
        std::string text;
        if (got) {
            std::string categories;
            for (const std::string& name : got->categories) categories += (categories.empty() ? "" : ",") + name;
            text = "group=" + std::to_string(got->group) + " min=" +
                   (got->min_severity ? std::to_string(int(*got->min_severity)) : "-") + " categories=" + categories +
                   " budget=" + (got->budget_tokens ? std::to_string(*got->budget_tokens) : "-") +
                   " offset=" + std::to_string(got->offset);
            // Every successful parse turns paging on, whatever the arguments.
            EXPECT_TRUE(got->paging);
        }
        EXPECT_EQ(got ? text : got.error(), c.expected) << c.arguments;
    }
}

TEST(McpTools, ServerDefaultsYieldToCallArguments) {
    ShapeOptions defaults;
    defaults.group = true;
    defaults.budget_tokens = 500;
    // A call argument overrides only its own member; the group set here leaves the default budget
    // of 500 in place.
    auto got = shape_arguments(SortedJson::parse(R"({"group":false})"), "audit_workbook", defaults);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->group);
    EXPECT_EQ(got->budget_tokens, 500u);
    got = shape_arguments(SortedJson::parse(R"({"budget_tokens":90})"), "audit_workbook", defaults);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->group);
    EXPECT_EQ(got->budget_tokens, 90u);

    // Through a real call: the default budget cuts the sample's audit.
    const std::string sample = std::string(CELLVET_SOURCE_DIR) + "/examples/sample.xlsx";
    const SortedJson arguments = {{"file", sample}};
    // Defaults apply to every later call. The cut run uses grouping and a 500-token budget. The
    // whole run uses empty defaults, and default_tool_shape() is set again for the tests that
    // follow.
    set_tool_defaults(defaults);
    const SortedJson cut = call_tool("audit_workbook", arguments);
    set_tool_defaults(ShapeOptions{});
    const SortedJson whole = call_tool("audit_workbook", arguments);
    set_tool_defaults(default_tool_shape());
    const SortedJson cut_value = SortedJson::parse(cut["content"][0]["text"].get<std::string>());
    const SortedJson whole_value = SortedJson::parse(whole["content"][0]["text"].get<std::string>());
    EXPECT_TRUE(cut_value.contains("truncated"));
    EXPECT_LT(cut_value["findings"].size(), whole_value["findings"].size());
    EXPECT_FALSE(whole_value.contains("truncated"));
}

TEST(McpTools, DeepArgument) {
    // A number stored as text between two numbers: only the deep checks see it.
    test::ScratchDir scratch;
    // A1 and A3 are numbers, and A2 is inline text "5". Only the deep checks flag it, as
    // number_as_text.
    test::write_file("book.xlsx", test::minimal_xlsx({{"Data", R"(<row r="1"><c r="A1"><v>1</v></c></row>)"
                                                                  R"(<row r="2"><c r="A2" t="inlineStr"><is><t>5</t></is></c></row>)"
                                                                  R"(<row r="3"><c r="A3"><v>2</v></c></row>)"}}));
    const auto categories = [](const SortedJson& arguments) {
        const SortedJson result = call_tool("audit_workbook", arguments);
        const std::string text = result["content"][0]["text"];
        if (result.contains("isError")) return text;
        const SortedJson report = SortedJson::parse(text);
        std::string found;
        for (const auto& f : report["findings"]) found += f["category"].get<std::string>() + ";";
        return found;
    };
    // deep absent, false or null all skip the deep checks. Only true enables them, and a
    // non-boolean is refused.
    EXPECT_EQ(categories({{"file", "book.xlsx"}}), "");
    EXPECT_EQ(categories({{"file", "book.xlsx"}, {"deep", false}}), "");
    EXPECT_EQ(categories({{"file", "book.xlsx"}, {"deep", nullptr}}), "");
    EXPECT_EQ(categories({{"file", "book.xlsx"}, {"deep", true}}), "number_as_text;");
    EXPECT_EQ(categories({{"file", "book.xlsx"}, {"deep", "yes"}}),
              "error: audit_workbook: argument 'deep' must be true or false");
    // The first descriptor is audit_workbook, and its deep argument is declared boolean.
    const SortedJson& audit = tool_descriptors()[0];
    EXPECT_EQ(audit["inputSchema"]["properties"]["deep"]["type"], "boolean");
}

TEST(McpTools, ExpectArgument) {
    test::ScratchDir scratch;
    test::write_file("book.xlsx",
                     test::minimal_xlsx({{"Data", R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*3</f><v>6</v></c></row>)"}}));
    const auto first = [](const SortedJson& expect) {
        const SortedJson result = call_tool("audit_workbook", {{"file", "book.xlsx"}, {"expect", expect}});
        const std::string text = result["content"][0]["text"];
        if (result.contains("isError")) return text;
        const SortedJson report = SortedJson::parse(text);
        const SortedJson& finding = report["findings"][0];
        return finding["severity"].get<std::string>() + " " + finding["message"].get<std::string>();
    };
    // B1 is A1*3 with cached value 6. The failed expectation comes first, as an error stating the
    // value.
    EXPECT_EQ(first({"Data!B1=7", "Data!B1=6"}), "error Data!B1=7 fails: the value is 6");
    // "~5+-1" accepts values from 4 to 6, so 6 holds and is reported at info severity.
    EXPECT_EQ(first({"Data!B1~5+-1"}), "info Data!B1~5+-1 holds: 6");
    // A single string is refused; expect must be an array of strings.
    EXPECT_EQ(first("Data!B1=6"), "error: audit_workbook: argument 'expect' must be an array of texts");
    // An expectation without an operator is refused with the list of accepted comparisons.
    EXPECT_EQ(first({"Data!B1"}), "error: audit_workbook: bad expectation Data!B1: no comparison; write =, <>, <, "
                                  "<=, >, >= or ~ between a cell or name and a value");
    EXPECT_EQ(tool_descriptors()[0]["inputSchema"]["properties"]["expect"]["items"]["type"], "string");

    // Against itself nothing is new; the expectation still answers.
    const SortedJson result =
        call_tool("audit_workbook", {{"file", "book.xlsx"}, {"since", "book.xlsx"}, {"expect", {"Data!A1=2"}}});
    const SortedJson report = SortedJson::parse(result["content"][0]["text"].get<std::string>());
    EXPECT_EQ(report["since"]["introduced"], 0);
    ASSERT_EQ(report["findings"].size(), 1u);
    EXPECT_EQ(report["findings"][0]["message"], "Data!A1=2 holds: 2");
    // A non-string since is reported as a missing string argument, like file.
    EXPECT_EQ(json_compact(call_tool("audit_workbook", {{"file", "book.xlsx"}, {"since", 3}})),
              json_compact(tool_result(tool_failure_text("audit_workbook: missing string argument 'since'"))));
}

TEST(McpTools, DefaultResultsFitAndEveryPageMovesOn) {
    // About 2,000 findings: the whole report is far over the default budget.
    const std::string many = std::string(CELLVET_SOURCE_DIR) + "/tests/mcp/client/many_findings.xlsx";
    // The default shape applies to every tool here, and each report must fit the default token
    // budget.
    set_tool_defaults(default_tool_shape());
    for (const char* tool : {"audit_workbook", "recalc_workbook", "describe_workbook", "read_range"}) {
        const std::string text = success_text(tool, {{"file", many}});
        EXPECT_LE(token_count(text, TokenMeasure::ReplyBytes), kDefaultToolBudgetTokens) << tool;
    }
    // With grouping off and no budget, the full report is untruncated and over the default budget.
    // This shows the default is what cuts it.
    const SortedJson whole = SortedJson::parse(success_text("audit_workbook", {{"file", many}, {"group", false}, {"budget_tokens", 0}}));
    EXPECT_FALSE(whole.contains("truncated"));
    EXPECT_GT(token_count(whole.dump(), TokenMeasure::ReplyBytes), kDefaultToolBudgetTokens);

    // A budget too small for any finding still shows one, so a client paging on
    // gets further every time.
    const SortedJson one = SortedJson::parse(success_text("audit_workbook", {{"file", many}, {"budget_tokens", 1}}));
    EXPECT_EQ(one["findings"].size(), 1u);
    EXPECT_EQ(one["truncated"]["next_offset"], 1);
}

TEST(McpTools, CategoriesMustBeOnesTheToolKnows) {
    struct Case {
        const char* tool;
        const char* categories;
        const char* failure;  // "" when accepted
    };
    // Accepted category lists must succeed. Unknown categories fail with a message that starts
    // with the name and then lists the tool's categories; only recalc's list is spelled out in
    // full here.
    const Case cases[] = {
        {"audit_workbook", R"(["broken_ref","cached_error"])", ""},
        {"audit_workbook", R"(["broken_refs"])", "audit_workbook: unknown category 'broken_refs'; the categories are "},
        {"recalc_workbook", R"(["mismatch","ok"])", ""},
        {"recalc_workbook", R"(["broken_ref"])", "recalc_workbook: unknown category 'broken_ref'; the categories are "
                                                 "ok, mismatch, error, unsupported, circular"},
        {"diff_workbooks", R"(["knock_on","value+formula"])", ""},
        {"diff_workbooks", R"(["changed"])", "diff_workbooks: unknown category 'changed'; the categories are "},
    };
    for (const Case& c : cases) {
        // The arguments carry file, file_a and file_b so the same object serves every tool. Each
        // tool reads only the members it needs.
        SortedJson arguments = {{"file", kSample}, {"file_a", kSample}, {"file_b", kSample}};
        arguments["categories"] = SortedJson::parse(c.categories);
        const SortedJson result = call_tool(c.tool, arguments);
        const std::string text = result["content"][0]["text"];
        // An empty failure string marks a case that must succeed.
        if (*c.failure == 0) {
            EXPECT_FALSE(result.contains("isError")) << c.tool << " " << text;
        } else {
            EXPECT_TRUE(text.starts_with("error: " + std::string(c.failure))) << text;
        }
    }
}

}  // namespace
}  // namespace cellvet
