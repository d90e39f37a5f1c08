// The server as a client meets it: the real binary over pipes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "support/run_binary.h"
#include "support/xlsx_fixture.h"
#include "support/zip_writer.h"

namespace cellvet {
namespace {

const std::string kPing1 = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n";
const std::string kCapLine =
    "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"line over the 1 MiB cap \xE2\x80\x94 refused\"}}\n";

TEST(McpBinary, AnswersOneLinePerRequestAndNothingElse) {
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    std::string exact = request + std::string(1048576 - request.size(), ' ');
    std::string input = request + "\n" +
                        R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
                        "\n" + std::string(1048577, '[') + request + "\n" +  // the tail is never parsed
                        exact + "\n" +
                        "\xC3\x28\n" +
                        "{\"id\":\n" +
                        R"({"jsonrpc":"2.0","id":{"b":2,"a":1},"method":"nope"})" "\r\n" +
                        request;  // the last line has no newline
    auto run = run_cellvet({"mcp"}, input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string expected =
        kPing1 + kCapLine + kPing1 +
        "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"request is not valid UTF-8\"}}\n";
    ASSERT_TRUE(run.out.starts_with(expected)) << run.out.substr(0, 2000);
    std::string rest = run.out.substr(expected.size());
    ASSERT_TRUE(rest.starts_with("{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32700,\"message\":\"parse error: ")) << rest;
    rest = rest.substr(rest.find('\n') + 1);
    EXPECT_EQ(rest,
              "{\"error\":{\"code\":-32601,\"message\":\"method not found: nope\"},\"id\":{\"a\":1,\"b\":2},"
              "\"jsonrpc\":\"2.0\"}\n" +
                  kPing1);
}

TEST(McpBinary, EmptyInputEndsQuietly) {
    auto run = run_cellvet({"mcp"}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
}

// Replies that cannot be delivered are dropped; the server still reads its
// input to the end and exits successfully.
TEST(McpBinary, IgnoresOutputErrors) {
    std::string dir = testing::TempDir();
    std::string in = dir + "/cellvet-mcp-in.txt";
    std::string rc = dir + "/cellvet-mcp-rc.txt";
    {
        std::ofstream f(in);
        for (int i = 0; i < 300; ++i) f << R"({"id":1,"method":"tools/list"})" << "\n";
    }
    const std::string binary = CELLVET_BINARY;
    const std::string closed = "'" + binary + "' mcp <'" + in + "' >&- 2>/dev/null";
    EXPECT_EQ(std::system(closed.c_str()), 0);
    const std::string broken = "('" + binary + "' mcp <'" + in + "' 2>/dev/null; echo $? >'" + rc + "') | true";
    ASSERT_EQ(std::system(broken.c_str()), 0);
    std::ifstream status(rc);
    std::string code;
    status >> code;
    EXPECT_EQ(code, "0");
    unlink(in.c_str());
    unlink(rc.c_str());
}

// A long tool call does not hold up pings, and a cancellation stops it: the
// call gets no reply, and the server goes on to the next request.
TEST(McpBinary, PingsGoAheadOfALongCallWhichACancellationStops) {
    // 10,000 sums over 20,000 cells: 200 million cell reads, minutes under the
    // sanitizers, unless the call is stopped.
    std::string rows;
    for (int r = 1; r <= 20000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
        if (r <= 10000) rows += "<c r=\"B" + n + "\"><f>SUM($A$1:$A$20000)</f><v>200010000</v></c>";
        rows += "</row>";
    }
    test::TempFile book(test::minimal_xlsx({{"S", rows}}), "slow.xlsx");
    const std::string input =
        R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"recalc_workbook","arguments":{"file":")" +
        book.path() + R"("}}})" "\n" R"({"jsonrpc":"2.0","id":6,"method":"ping"})" "\n"
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})" "\n"
        R"({"jsonrpc":"2.0","id":7,"method":"ping"})" "\n";
    auto run = run_cellvet({"mcp"}, input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "{\"id\":6,\"jsonrpc\":\"2.0\",\"result\":{}}\n{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

}  // namespace
}  // namespace cellvet
