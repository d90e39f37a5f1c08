// Runs the real binary and checks streams and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/run_binary.h"

namespace cellvet {
namespace {

TEST(Cli, HelpVersionAndUsageErrors) {
    // One invocation with its expected exit status and whether each stream should be empty.
    struct Case {
        std::vector<std::string> args;
        int status;
        bool stdout_empty;
        bool stderr_empty;
    };
    // Help and version print on stdout alone with status 0; usage errors print on stderr alone
    // with status 2.
    const Case cases[] = {
        {{}, 2, true, false},                               // no arguments
        {{"--version"}, 0, false, true},
        {{"-V"}, 0, false, true},
        {{"--help"}, 0, false, true},
        {{"audit", "--help"}, 0, false, true},
        {{"help"}, 0, false, true},
        {{"help", "diff"}, 0, false, true},
        {{"frobnicate"}, 2, true, false},                   // unknown subcommand
        {{"audit"}, 2, true, false},                        // missing FILE
        {{"audit", "x.xlsx", "--bogus"}, 2, true, false},   // unknown option
        {{"audit", "x.xlsx", "--max-findings", "-1"}, 2, true, false},
        {{"audit", "x.xlsx", "--max-findings", "many"}, 2, true, false},
        {{"recalc", "x.xlsx", "--tolerance", "abc"}, 2, true, false},
        {{"diff", "a.xlsx"}, 2, true, false},
        {{"help", "frobnicate"}, 2, true, false},
        // Numbers are decimal: no hexadecimal, octal, binary or exponents.
        {{"audit", "x.xlsx", "--threads", "0x10"}, 2, true, false},
        {{"audit", "x.xlsx", "--threads", "0b11"}, 2, true, false},
        {{"audit", "x.xlsx", "--threads", "+4"}, 2, true, false},
        {{"audit", "x.xlsx", "--budget-tokens", "1e3"}, 2, true, false},
        {{"audit", "x.xlsx", "--max-findings", "010x"}, 2, true, false},
        {{"mcp", "--max-reply-bytes", "0x100"}, 2, true, false},
    };
    for (const Case& c : cases) {
        RunResult r = run_cellvet(c.args);
        // Failure label: the first one or two arguments, or "(none)".
        std::string what = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.out.empty(), c.stdout_empty) << what << "\n" << r.out;
        EXPECT_EQ(r.err.empty(), c.stderr_empty) << what << "\n" << r.err;
        // A usage error is one line, without the help that follows --help.
        if (c.status == 2) {
            // rfind at position 0 is a prefix test: the message must start with the program's
            // error tag.
            EXPECT_EQ(r.err.rfind("cellvet: error: ", 0), 0u) << what << "\n" << r.err;
            // Exactly one newline means no usage text is appended to the error.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << "\n" << r.err;
        }
    }
    // The exact wording for a non-decimal number, which echoes the value as typed.
    EXPECT_EQ(run_cellvet({"audit", "x.xlsx", "--threads", "0x10"}).err,
              "cellvet: error: --threads: a decimal whole number is expected, not 0x10\n");
    RunResult version = run_cellvet({"--version"});
    // The version output names the program and the version number.
    EXPECT_NE(version.out.find("cellvet"), std::string::npos);
    EXPECT_NE(version.out.find("0.1.0"), std::string::npos);
}

TEST(Cli, ToleranceIsCheckedBeforeTheWorkbookIsOpened) {
    // Values that are not finite, below 0 or above 1, even by a hair, get the same message; the
    // path is missing, so getting this message at all shows the tolerance is checked before the
    // file.
    for (const char* bad : {"nan", "inf", "-0.5", "2", "1.0000001", "-0.0001"}) {
        RunResult r = run_cellvet({"recalc", "/nonexistent/book.xlsx", "--tolerance", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err, "cellvet: error: tolerance must be a finite number in [0, 1]\n") << bad;
        EXPECT_EQ(r.out, "") << bad;
    }
    // Accepted tolerances get as far as opening the (missing) workbook.
    for (const char* good : {"1", "-0", "0", "1e-9"}) {
        // "-0" equals 0 and "1e-9" uses an exponent, which the tolerance accepts though
        // whole-number options refuse it; all four get as far as the stat of the missing file.
        RunResult r = run_cellvet({"recalc", "/nonexistent/book.xlsx", "--tolerance", good});
        EXPECT_EQ(r.status, 2) << good;
        EXPECT_EQ(r.err.rfind("cellvet: error: cannot stat /nonexistent/book.xlsx", 0), 0u) << good << r.err;
    }
}

TEST(Cli, FailedLoadIsOneLineOnStderrForEveryJob) {
    // Every workbook-reading subcommand, JSON or not, turns a missing file into one stderr line
    // and an empty stdout.
    const std::vector<std::vector<std::string>> calls = {
        {"audit", "/nonexistent/x.xlsx"},
        {"audit", "/nonexistent/x.xlsx", "--json"},
        {"diff", "/nonexistent/a.xlsx", "/nonexistent/b.xlsx"},
        {"recalc", "/nonexistent/x.xlsx"},
        {"bench", "/nonexistent/x.xlsx"},
    };
    for (const auto& args : calls) {
        RunResult r = run_cellvet(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err.rfind("cellvet: error: ", 0), 0u) << args[0] << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args[0] << r.err;
    }
    // diff reports the first failing workbook only.
    RunResult r = run_cellvet({"diff", "/nonexistent/a.xlsx", "/nonexistent/b.xlsx"});
    // The message names a.xlsx and not b.xlsx, so diff stops at the first workbook it cannot open.
    EXPECT_NE(r.err.find("a.xlsx"), std::string::npos);
    EXPECT_EQ(r.err.find("b.xlsx"), std::string::npos);
}

TEST(Cli, ErrorLineEscapesControlCharactersInPaths) {
    // The path holds an escape sequence and a byte that is not UTF-8.
    RunResult r = run_cellvet({"audit", "/nonexistent/\x1b[31mred\xff.xlsx"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\\u{1b}[31mred\xEF\xBF\xBD.xlsx"), std::string::npos) << r.err;
}

TEST(Cli, ParserMessagesEscapeWhatTheUserTyped) {
    // The parser quotes bad values and unknown arguments back; their escape
    // sequences must not reach the terminal.
    struct Case {
        std::vector<std::string> args;
        bool quoted;  // whether the parser's message repeats the argument
    };
    // The unknown subcommand is not quoted back, so for it only the absence of raw ESC and BEL is
    // checked.
    const Case cases[] = {
        {{"recalc", "x.xlsx", "--tolerance", "\x1b[31mred\x07"}, true},
        {{"audit", "x.xlsx", "--max-findings", "\x1b]0;title\x07"}, true},
        {{"audit", "x.xlsx", "--\x1b[2Jbogus"}, true},
        {{"\x1b[31mnope"}, false},
        {{"mcp", "--max-reply-bytes", "\x1b[1m"}, true},
    };
    for (const Case& c : cases) {
        RunResult r = run_cellvet(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        // Neither ESC nor BEL may appear raw, whatever the message says.
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
        if (c.quoted) {
            EXPECT_NE(r.err.find("\\u{1b}"), std::string::npos) << r.err;
        }
    }
}

TEST(Cli, McpRootMustBeADirectory) {
    // The second argument is the text fed to stdin; empty here, since the root check fails before
    // any request is read.
    RunResult r = run_cellvet({"mcp", "--root", "/nonexistent/dir"}, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cellvet: error: cannot use root directory /nonexistent/dir: No such file or directory\n");
    // With a real directory, a ping gets an empty result object.
    RunResult ok = run_cellvet({"mcp", "--root", "/"}, "{\"id\":1E2,\"method\":\"ping\"}\n");
    EXPECT_EQ(ok.status, 0);
    // The id is echoed exactly as written, 1E2, not rewritten as 100.
    EXPECT_EQ(ok.out, "{\"id\":1E2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

}  // namespace
}  // namespace cellvet
