// Workbooks as text for git: textconv lines, and both git drivers driven by
// real git in a scratch repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_binary.h"
#include "support/xlsx_fixture.h"

namespace cellvet {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh scratch directory, and everything in it is removed after the test,
// including any git repository made there.
class Textconv : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array;
        // a null return means no directory exists and the test stops.
        char pattern[] = "/tmp/cellvet-textconv-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes a one-sheet workbook whose sheet, Data, holds sheet_data, and returns the full path.
    // It overwrites any file of that name, so a second call makes a new version for git to see.
    std::string write_book(const std::string& name, const std::string& sheet_data) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << test::minimal_xlsx({{"Data", sheet_data}});
        return path;
    }
    // Runs a shell command in the scratch directory; its status and output.
    std::pair<int, std::string> shell(const std::string& command) {
        // Every command's output goes to this one file, overwritten on each call.
        const std::string out = (dir_ / ".out").string();
        // The command runs in the scratch directory, with standard output and standard error both
        // redirected into the capture file.
        const int raw = std::system(("cd '" + dir_.string() + "' && " + command + " >'" + out + "' 2>&1").c_str());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        // std::system returns a wait status; the exit code is taken from it, and -1 stands for a
        // shell that did not exit normally.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    fs::path dir_;
};

// Lines come in row then column order even though B1 precedes A1 in the XML. Text is quoted with
// its quote, newline and backslash escaped, a formula prints as =formula -> cached value, boolean
// 1 prints TRUE and the empty C3 prints nothing.
TEST_F(Textconv, OneEscapedLinePerCellInRowOrder) {
    const std::string book = write_book(
        "t.xlsx", R"(<row r="1"><c r="B1" t="inlineStr"><is><t>say "hi"
there\</t></is></c><c r="A1"><v>2</v></c></row>)"
                  R"(<row r="3"><c r="A3"><f>A1*3</f><v>6</v></c><c r="B3" t="b"><v>1</v></c><c r="C3"/></row>)");
    const RunResult r = run_cellvet({"textconv", book});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "== Data ==\nA1 2\nB1 \"say \\\"hi\\\"\\nthere\\\\\"\nA3 =A1*3 -> 6\nB3 TRUE\n");
    // A second run must give the same bytes, so an unchanged workbook always diffs as unchanged.
    EXPECT_EQ(run_cellvet({"textconv", book}).out, r.out);

    // A missing file exits with status 2 and writes nothing to standard output.
    const RunResult bad = run_cellvet({"textconv", book + ".missing"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
}

TEST_F(Textconv, GitShowsChangedCellsThroughBothDrivers) {
    if (shell("git --version").first != 0) GTEST_SKIP() << "git is not installed";
    // CELLVET_BINARY is the path of the built program, supplied to the test build as a macro.
    const std::string bin = CELLVET_BINARY;
    // A local identity lets commit run; every .xlsx is mapped to the diff driver xlsx, whose
    // textconv is this binary with git appending the file path.
    ASSERT_EQ(shell("git init -q . && git config user.email t@example.com && git config user.name t && "
                    "echo '*.xlsx diff=xlsx' > .gitattributes && "
                    "git config diff.xlsx.textconv '" + bin + " textconv'")
                  .first,
              0);
    write_book("book.xlsx", R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*3</f><v>6</v></c></row>)");
    ASSERT_EQ(shell("git add . && git commit -qm one").first, 0);
    write_book("book.xlsx", R"(<row r="1"><c r="A1"><v>5</v></c><c r="B1"><f>A1*3</f><v>15</v></c></row>)");
    ASSERT_EQ(shell("git commit -qam two").first, 0);

    // --no-ext-diff keeps git on textconv alone, so the two versions show as removed and added
    // text lines.
    const auto [text_status, text] = shell("git diff --no-ext-diff HEAD~1 HEAD");
    EXPECT_EQ(text_status, 0);
    EXPECT_NE(text.find("-A1 2\n-B1 =A1*3 -> 6\n+A1 5\n+B1 =A1*3 -> 15\n"), std::string::npos) << text;
    EXPECT_NE(shell("git log -p -1").second.find("+B1 =A1*3 -> 15"), std::string::npos);

    // With diff.xlsx.command set, git runs the binary as an external diff, and --ext-diff lets it
    // do so.
    ASSERT_EQ(shell("git config diff.xlsx.command '" + bin + " git-diff'").first, 0);
    const auto [ext_status, summary] = shell("git diff --ext-diff HEAD~1 HEAD");
    EXPECT_EQ(ext_status, 0) << summary;
    EXPECT_EQ(summary.find("external diff died"), std::string::npos);
    EXPECT_NE(summary.find("cellvet diff a/book.xlsx b/book.xlsx\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Data!A1"), std::string::npos) << summary;

    // A workbook added in the work tree: the old side is /dev/null.
    write_book("new.xlsx", R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    // --cached diffs the index against HEAD, where new.xlsx has no earlier version.
    const auto [added_status, added] = shell("git add new.xlsx && git diff --cached --ext-diff");
    EXPECT_EQ(added_status, 0) << added;
    EXPECT_NE(added.find("cellvet diff a/new.xlsx b/new.xlsx\n"), std::string::npos) << added;
}

TEST_F(Textconv, GitDiffNeedsGitsSevenArguments) {
    // Two arguments instead of seven must exit with status 2, and the message names the count
    // received.
    const RunResult r = run_cellvet({"git-diff", "a", "b"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("git-diff takes the 7 arguments git gives an external diff, not 2"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace cellvet
