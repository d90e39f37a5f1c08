// The audit subcommand end to end, through the real binary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/run_binary.h"
#include "support/xlsx_fixture.h"

namespace cellvet {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh directory from mkdtemp under /tmp. TearDown deletes it with everything
// inside, so files never carry over from one test to the next.
class AuditJob : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cellvet-audit-job-XXXXXX";
        // mkdtemp fills in the XXXXXX inside the array itself, so pattern holds the created path
        // afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = (dir_ / name).string();
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before the binary opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string clean_book(const std::string& name = "clean.xlsx") {
        // Sheet Data holds A1 = 2 and B1 = A1*3, cached as 6. That makes two cells and one formula
        // with no error finding, which is the book the tests rely on for exit status 0.
        return write(name, test::minimal_xlsx({{"Data", R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*3</f><v>6</v></c></row>)"}}));
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

// The sample workbook is relied on to give at least one error finding (status 1) and more than one
// finding in all.
const std::string kSample = std::string(CELLVET_SOURCE_DIR) + "/examples/sample.xlsx";

TEST_F(AuditJob, ExitStatusFollowsErrorFindingsInBothModes) {
    std::string clean = clean_book();
    for (bool json : {false, true}) {
        std::vector<std::string> args = {"audit", clean};
        if (json) args.push_back("--json");
        RunResult r = run_cellvet(args);
        // Both text and JSON output exit with 0 on the clean book and 1 on the sample. A clean run
        // writes nothing to stderr.
        EXPECT_EQ(r.status, 0) << json << r.out << r.err;
        EXPECT_EQ(r.err, "");

        args[1] = kSample;
        r = run_cellvet(args);
        EXPECT_EQ(r.status, 1) << json << r.out << r.err;
    }
}

// The clean book's Data!B1 is A1*3, cached as 6.
TEST_F(AuditJob, ExpectationsGateTheExitStatus) {
    std::string clean = clean_book();
    std::string list = write("totals.txt", "# control totals\nData!B1=6\nData!A1>=1\n");
    // Findings from --expect come before those from --expect-file, and file lines keep their
    // order. The '#' line is skipped, and "~6+-0.1" allows a tolerance around 6. Every expectation
    // holds, so the status stays 0.
    RunResult held = run_cellvet({"audit", clean, "--expect-file", list, "--expect", "Data!B1~6+-0.1", "--json"});
    EXPECT_EQ(held.status, 0) << held.err;
    auto report = nlohmann::json::parse(held.out);
    ASSERT_GE(report["findings"].size(), 3u);
    EXPECT_EQ(report["findings"][0]["message"], "Data!B1~6+-0.1 holds: 6");
    EXPECT_EQ(report["findings"][1]["message"], "Data!B1=6 holds: 6");
    EXPECT_EQ(report["findings"][2]["category"], "assertion");

    // A failed expectation is an error finding in the assertion category, so the status becomes 1.
    RunResult failed = run_cellvet({"audit", clean, "--expect", "Data!B1=7"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("[ERROR] [assertion] Data!B1: Data!B1=7 fails: the value is 6\n"), std::string::npos)
        << failed.out;

    // A typo stops the run before any workbook is read.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"audit", clean, "--expect", "Data!B1>six"},
          std::vector<std::string>{"audit", clean, "--expect-file", write("bad.txt", "Data!B1=6\nData!B1\n")},
          std::vector<std::string>{"audit", clean, "--expect-file", (dir_ / "absent.txt").string()}}) {
        // A bad operator, a line with no comparison, or a list file that cannot be read must each
        // exit with 2, print nothing on stdout, and print exactly one line on stderr.
        RunResult r = run_cellvet(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(AuditJob, HumanSummaryAndJsonForms) {
    std::string clean = clean_book();
    RunResult human = run_cellvet({"audit", clean});
    // rfind(prefix, 0) == 0 tests whether the output starts with prefix. The header puts the
    // counts and findings on either side of an em dash.
    EXPECT_EQ(human.out.rfind(clean + ": 1 sheet(s), 2 cells, 1 formulas \u2014 0 error(s), ", 0), 0u) << human.out;
    EXPECT_NE(human.out.find("\n  sheet 'Data': 2 cells, 1 formulas, 0 cached error(s)\n"), std::string::npos);

    RunResult json = run_cellvet({"audit", clean, "--json"});
    ASSERT_FALSE(json.out.empty());
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
    EXPECT_EQ(json.out.rfind("{\n  \"file\": ", 0), 0u);
    // ordered_json keeps the keys in their printed order, so "file" must be the first key,
    // indented by two spaces.
    auto parsed = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(parsed["file"], clean);
    EXPECT_EQ(parsed["summary"]["formulas"], 1);
}

TEST_F(AuditJob, FindingLimitAppliesToHumanTextOnly) {
    RunResult all = run_cellvet({"audit", kSample, "--json"});
    // --max-findings leaves JSON untouched, even at 0. In text with a limit of 1, the trailer
    // counts the rest: findings - 1.
    RunResult limited = run_cellvet({"audit", kSample, "--json", "--max-findings", "0"});
    EXPECT_EQ(all.out, limited.out);
    auto findings = nlohmann::json::parse(all.out)["findings"].size();
    ASSERT_GT(findings, 1u);

    RunResult human = run_cellvet({"audit", kSample, "--max-findings", "1"});
    EXPECT_NE(human.out.find("  ... and " + std::to_string(findings - 1) + " more finding(s)\n"), std::string::npos)
        << human.out;
}

TEST_F(AuditJob, OutputFileGetsTheHumanSummary) {
    std::string clean = clean_book();
    std::string report = (dir_ / "r.txt").string();
    // With --output the summary goes only to the file, so stdout stays empty.
    RunResult r = run_cellvet({"audit", clean, "--output", report});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read(report).rfind(clean + ": 1 sheet(s)", 0), 0u);
}

TEST_F(AuditJob, ControlCharactersInTheFileNameAreEscaped) {
    std::string path = clean_book("evil\x1b[2J.xlsx");
    RunResult r = run_cellvet({"audit", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_NE(r.out.find("evil\\u{1b}[2J.xlsx: 1 sheet(s)"), std::string::npos) << r.out;
}

// Every job refuses a report path that leads back to one of its workbooks,
// however it is spelled, and leaves the workbook as it was.
TEST_F(AuditJob, NoSpellingOfAnInputPathReceivesTheReport) {
    const std::string book = clean_book("book.xlsx");
    const std::string other = clean_book("other.xlsx");
    const std::string bytes = read(book);
    const std::string d = dir_.string();
    // Every spelling resolves to book.xlsx: a trailing "/", "/.", "//", "./" segments, a "../"
    // round trip through the parent, and the plain path. The test tries each spelling with each
    // job, including diff with the book on either side.
    const std::vector<std::string> spellings = {book + "/", book + "/.", book + "//", d + "/./book.xlsx/./",
                                                d + "/../" + dir_.filename().string() + "/book.xlsx/", book};
    const std::vector<std::vector<std::string>> jobs = {
        {"audit", book}, {"recalc", book}, {"diff", book, other}, {"diff", other, book}};
    for (const auto& job : jobs)
        for (const std::string& out : spellings) {
            SCOPED_TRACE(job[0] + " " + out);
            std::vector<std::string> args = job;
            args.insert(args.end(), {"--json", "--output", out});
            RunResult r = run_cellvet(args);
            // A refused path means status 2, nothing on stdout, and the workbook's bytes exactly
            // as they were before.
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(read(book), bytes);
        }
}

TEST_F(AuditJob, DeepAddsItsFindingsAndNothingElseChanges) {
    // C2:C6 copy =A*B except the number typed into C4.
    std::string rows;
    // Rows 2 to 6 hold A = 3 and B = 4. C is the formula A*B cached as 12, except C4, which holds
    // a typed 12, so only C4 breaks the copied pattern.
    for (int r = 2; r <= 6; ++r) {
        const std::string n = std::to_string(r);
        const std::string c = r == 4 ? "<c r=\"C4\"><v>12</v></c>"
                                     : "<c r=\"C" + n + "\"><f>A" + n + "*B" + n + "</f><v>12</v></c>";
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>3</v></c><c r=\"B" + n + "\"><v>4</v></c>" + c + "</row>";
    }
    const std::string book = write("deep.xlsx", test::minimal_xlsx({{"Data", rows}}));
    RunResult standard = run_cellvet({"audit", book, "--json"});
    RunResult deep = run_cellvet({"audit", book, "--json", "--deep"});
    ASSERT_EQ(standard.status, 0) << standard.err;
    ASSERT_EQ(deep.status, 0) << deep.err;
    nlohmann::ordered_json with = nlohmann::ordered_json::parse(deep.out);
    nlohmann::ordered_json without = nlohmann::ordered_json::parse(standard.out);
    // --deep must add exactly one finding, at the end: hardcoded_in_formulas at C4, counted as a
    // warning. Once that finding is removed and one warning subtracted, the two reports must be
    // equal.
    ASSERT_EQ(with["findings"].size(), without["findings"].size() + 1) << deep.out;
    EXPECT_EQ(with["findings"].back()["category"], "hardcoded_in_formulas");
    EXPECT_EQ(with["findings"].back()["cell"], "C4");
    with["findings"].erase(with["findings"].size() - 1);
    with["summary"]["warnings"] = with["summary"]["warnings"].get<int>() - 1;
    EXPECT_EQ(with, without);

    // The audit help text must list --deep and the range_omits_adjacent check.
    RunResult help = run_cellvet({"help", "audit"});
    EXPECT_NE(help.out.find("--deep"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("range_omits_adjacent"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace cellvet
