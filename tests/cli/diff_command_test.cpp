// Runs the real binary on two versions of a workbook saved by LibreOffice.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/run_binary.h"
#include "support/scratch_dir.h"
#include "support/xlsx_fixture.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

// Fixtures are found through CELLVET_SOURCE_DIR, so these paths do not depend on the working
// directory.
const std::string kData = std::string(CELLVET_SOURCE_DIR) + "/tests/data/diff/";
const std::string kBefore = kData + "before.xlsx";
const std::string kAfter = kData + "after.xlsx";

// Until the package reader exists these tests have nothing to load.
#define SKIP_WITHOUT_READER()                                                                       \
    do {                                                                                            \
        auto probe = load_workbook(kBefore);                                                        \
        if (!probe && probe.error().find("not built yet") != std::string::npos) GTEST_SKIP() << probe.error(); \
    } while (0)

// The header total is 13 while the categories add up to 14, because B5 counts both as a value
// change and as a formula change: 2 sheets + 4 added or removed cells + 4 changed cells + 3 names
// = 13.
std::string expected_summary() {
    // In this form a formula line follows only the value+formula cell; B2's new formula shows up
    // only in the JSON.
    return kBefore + " vs " + kAfter +
           ": 13 change(s) \u2014 1 sheet(s) added, 1 removed, 2 cell(s) added, 2 removed, "
           "3 value change(s), 2 formula change(s), 3 name change(s)\n"
           "  sheet added: New\n"
           "  sheet removed: Old\n"
           "  Budget!C1 [removed]: Note -> -\n"
           "  Budget!B2 [formula]: 1200 -> 1200\n"
           "  Budget!C2 [removed]: monthly -> -\n"
           "  Budget!B3 [value]: 300.5 -> 350.25\n"
           "  Budget!B4 [value]: 1500.5 -> 1550.25\n"
           "  Budget!B5 [value+formula]: 1800.6 -> 1937.8125\n"
           "      formula: =B4*(1+Rates!A1) -> =B4*(1+Rates!A2)\n"
           "  Budget!A6 [added]: - -> Monthly\n"
           "  Budget!B6 [added]: - -> 129.1875\n"
           "  name 'Gone' [removed]: Old!$A$1 -> -\n"
           "  name 'TaxRate' [changed]: Rates!$A$1 -> Rates!$A$2\n"
           "  name 'Extra' [added]: - -> New!$A$1\n";
}

TEST(DiffCommand, TwoVersionsOfAWorkbook) {
    SKIP_WITHOUT_READER();
    RunResult r = run_cellvet({"diff", kBefore, kAfter});
    // Exit status 1 means changes were found; the same workbook against itself gives 0, and a
    // failure gives 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected_summary());

    RunResult json = run_cellvet({"diff", kBefore, kAfter, "--json"});
    EXPECT_EQ(json.status, 1);
    ASSERT_FALSE(json.out.empty());
    // The JSON ends with exactly one newline, not a blank line.
    EXPECT_EQ(json.out.back(), '\n');
    EXPECT_NE(json.out[json.out.size() - 2], '\n');
    // Parsing without exceptions yields a discarded value on malformed input, which the next line
    // turns into a failure.
    auto parsed = nlohmann::ordered_json::parse(json.out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed["summary"]["total_changes"], 13);
    // Index 1 is B2, whose old value was a plain number: old_formula is left out rather than
    // written as null.
    EXPECT_EQ(parsed["cell_changes"][1],
              nlohmann::ordered_json::parse(
                  R"({"sheet":"Budget","cell":"B2","kind":"formula","old":"1200","new":"1200","new_formula":"1000+200"})"));
}

TEST(DiffCommand, AWorkbookAgainstItselfHasNoChange) {
    SKIP_WITHOUT_READER();
    RunResult r = run_cellvet({"diff", kBefore, kBefore});
    EXPECT_EQ(r.status, 0);
    // Even with no change, the header lists every category at zero.
    EXPECT_EQ(r.out, kBefore + " vs " + kBefore +
                         ": 0 change(s) \u2014 0 sheet(s) added, 0 removed, 0 cell(s) added, 0 removed, "
                         "0 value change(s), 0 formula change(s), 0 name change(s)\n");
}

TEST(DiffCommand, ASecondWorkbookThatFailsIsReported) {
    SKIP_WITHOUT_READER();
    // The first workbook loads, so the failure reported is the second one's.
    RunResult r = run_cellvet({"diff", kBefore, "/nonexistent/b.xlsx"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("cellvet: error: cannot stat /nonexistent/b.xlsx", 0), 0u) << r.err;
}

TEST(DiffCommand, OutputFileGetsTheReportAndNeverAnInput) {
    SKIP_WITHOUT_READER();
    // The child runs in the scratch directory: the relative a.xlsx and r.txt resolve there, as
    // reading r.txt through dir.path() shows.
    test::ScratchDir dir;
    test::write_file("a.xlsx", test::read_file(kBefore));
    RunResult r = run_cellvet({"diff", "a.xlsx", kAfter, "--output", "r.txt"});
    EXPECT_EQ(r.status, 1);
    // With --output the report goes to the file and stdout stays empty.
    EXPECT_EQ(r.out, "");
    std::string summary = expected_summary();
    // The report echoes each path as given, so only the leading file name differs from the
    // expected summary.
    summary.replace(0, kBefore.size(), "a.xlsx");
    EXPECT_EQ(test::read_file(dir.path() + "/r.txt"), summary);

    // The same name, a ./ spelling of it and the second input all count as input files, so the
    // check is not a plain string comparison.
    for (const std::string& target : {std::string("a.xlsx"), std::string("./a.xlsx"), kAfter}) {
        RunResult refused = run_cellvet({"diff", "a.xlsx", kAfter, "--json", "--output", target});
        EXPECT_EQ(refused.status, 2) << target;
        EXPECT_EQ(refused.out, "") << target;
        // The refusal echoes the target as typed.
        EXPECT_EQ(refused.err, "cellvet: error: refusing to write " + target + ": output path is the input file\n");
    }
    // After the refusals the input is unchanged byte for byte.
    EXPECT_EQ(test::read_file("a.xlsx"), test::read_file(kBefore));
}

// A reader that has gone away before the report is written does not change the exit status.
TEST(DiffCommand, ClosedStdoutKeepsTheExitStatus) {
    SKIP_WITHOUT_READER();
    // The read end is closed before the fork, so every write the child makes to stdout fails.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);  // no reader at all, before the child even starts
    pid_t pid = ::fork();
    // In the child the pipe's write end becomes stdout; 127 marks an exec that failed.
    if (pid == 0) {
        ::dup2(p[1], STDOUT_FILENO);
        ::execl(CELLVET_BINARY, "cellvet", "diff", kBefore.c_str(), kAfter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(p[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // WIFEXITED is false if the child is killed by a signal such as SIGPIPE, so this checks that
    // the binary exits normally.
    ASSERT_TRUE(WIFEXITED(status));
    // The diff still reports 1 for the changes it found.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Three amounts, each doubled by a formula; `inserted` puts a row with one
// typed number before the second, with the formulas below moved as the
// spreadsheet application moves them.
std::string amounts_xlsx(bool inserted) {
    std::string rows;
    uint32_t row = 1;
    for (int amount = 1; amount <= 3; ++amount, ++row) {
        // The inserted row 2 holds only 99 in column A; the extra ++row pushes amounts 2 and 3
        // down to rows 3 and 4, and their formulas name their new rows.
        if (inserted && amount == 2) rows += "<row r=\"2\"><c r=\"A2\"><v>99</v></c></row>", ++row;
        const std::string r = std::to_string(row);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(amount) + "</v></c><c r=\"B" + r +
                "\"><f>A" + r + "*2</f><v>" + std::to_string(amount * 2) + "</v></c></row>";
    }
    // One sheet named S whose sheet data is the rows built above.
    return test::minimal_xlsx({{"S", rows}});
}

TEST(DiffCommand, AlignReportsTheInsertedRowAndTheTypedValue) {
    test::ScratchDir scratch;
    test::write_file("a.xlsx", amounts_xlsx(false));
    test::write_file("b.xlsx", amounts_xlsx(true));

    RunResult human = run_cellvet({"diff", "a.xlsx", "b.xlsx", "--align"});
    EXPECT_EQ(human.status, 1);
    EXPECT_EQ(human.err, "");
    // Two changes: the inserted row and the typed 99 in A2; the A and B cells of amounts 2 and 3
    // are the 4 cells moved, not changes.
    EXPECT_EQ(human.out,
              "a.xlsx vs b.xlsx: 2 change(s) \u2014 1 structure edit(s), 1 input change(s), 0 formula change(s), "
              "0 knock-on value(s), 4 cell(s) moved, 0 sheet(s) added, 0 removed, 0 name change(s)\n"
              "  S: row 2 inserted\n"
              "  S!A2 [input]: - -> 99\n");

    RunResult json = run_cellvet({"diff", "a.xlsx", "b.xlsx", "--align", "--json"});
    EXPECT_EQ(json.status, 1);
    auto parsed = nlohmann::ordered_json::parse(json.out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded());
    EXPECT_EQ(parsed["structure_edits"],
              nlohmann::ordered_json::parse(R"([{"sheet":"S","kind":"rows_inserted","range":"2:2","count":1,"cells":1}])"));
    EXPECT_EQ(parsed["cell_changes"],
              nlohmann::ordered_json::parse(R"([{"sheet":"S","cell":"A2","class":"input","kind":"added","new":"99"}])"));
    EXPECT_EQ(parsed["summary"]["cells_moved"], 4);

    // Without --align the same pair is compared address by address, as always.
    RunResult plain = run_cellvet({"diff", "a.xlsx", "b.xlsx", "--json"});
    auto plain_parsed = nlohmann::ordered_json::parse(plain.out, nullptr, false);
    ASSERT_FALSE(plain_parsed.is_discarded());
    EXPECT_FALSE(plain_parsed.contains("structure_edits"));
    // Address by address: A2 2 -> 99, A3 3 -> 2, B3 6 -> 4 with the same formula text, B2 removed,
    // A4 and B4 added: 6 changes.
    EXPECT_EQ(plain_parsed["summary"]["total_changes"], 6);
}

}  // namespace
}  // namespace cellvet
