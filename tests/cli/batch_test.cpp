// Output formats, the exit rule, many inputs, shards and baselines of audit
// and recalc, through the real binary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/run_binary.h"
#include "support/xlsx_fixture.h"
#include "support/zip_writer.h"

namespace cellvet {
namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(CELLVET_SOURCE_DIR) + "/examples/sample.xlsx";

// A =1/0 cell cached as #DIV/0! (an error) and a NOW() (a warning).
const char* kErrorAndWarning =
    R"(<row r="1"><c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="B1" t="e"><f>1/0</f><v>#DIV/0!</v></c>)"
    R"(<c r="C1"><f>NOW()</f><v>45000</v></c></row>)";
// One NOW() gives a warning and no error, so this book exits 0 unless --fail-on lowers the
// threshold.
const char* kOnlyWarning = R"(<row r="1"><c r="A1"><f>NOW()</f><v>45000</v></c></row>)";
// Two cells and one formula, with no findings of warning or error severity in the tests that use
// it.
const char* kClean = R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*3</f><v>6</v></c></row>)";

// The fixture works like the one for audit jobs, except write also creates parent directories, so
// names such as "a/deeper/three.xltx" work.
class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cellvet-batch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::string book(const std::string& name, const char* sheet_data) {
        return write(name, test::minimal_xlsx({{"Data", sheet_data}}));
    }
    // Parses each stdout line as its own JSON value, as the jsonl format needs. A line that is not
    // JSON throws and fails the test.
    static std::vector<nlohmann::json> lines(const std::string& text) {
        std::vector<nlohmann::json> out;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    fs::path dir_;
};

TEST_F(Batch, FailOnSetsTheExitStatusFromTheFindingsLeft) {
    const std::string errors = book("errors.xlsx", kErrorAndWarning);
    const std::string warning = book("warning.xlsx", kOnlyWarning);
    struct Case {
        std::string file;
        std::vector<std::string> options;
        int status;
    };
    // Every case is run in all four output formats, and the status must be the same in each.
    // Filters apply before --fail-on: with only volatile_function left, the errors book holds just
    // a warning, which gives 0 by default and 1 with --fail-on warning.
    const std::vector<Case> cases = {
        {errors, {}, 1},
        {warning, {}, 0},
        {warning, {"--fail-on", "warning"}, 1},
        {warning, {"--fail-on", "info"}, 1},
        {errors, {"--fail-on", "never"}, 0},
        // Filters decide what is left: errors filtered away do not fail.
        {errors, {"--category", "volatile_function"}, 0},
        {errors, {"--category", "volatile_function", "--fail-on", "warning"}, 1},
        {errors, {"--min-severity", "error", "--fail-on", "warning"}, 1},
    };
    for (const Case& c : cases)
        for (const char* format : {"text", "json", "jsonl", "sarif"}) {
            std::vector<std::string> args = {"audit", c.file, "--format", format};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const RunResult r = run_cellvet(args);
            EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(args) << r.err;
        }
    // An unknown --fail-on value, and --json given together with --format, are usage errors and
    // exit with 2.
    EXPECT_EQ(run_cellvet({"audit", errors, "--fail-on", "fatal"}).status, 2);
    EXPECT_EQ(run_cellvet({"audit", errors, "--json", "--format", "json"}).status, 2);
}

TEST_F(Batch, DirectoriesExpandToSortedWorkbooksWithoutFollowingLinks) {
    book("b/two.xlsx", kClean);
    book("a/one.XLSM", kClean);
    book("a/deeper/three.xltx", kClean);
    write("a/notes.txt", "not a workbook");
    write("a/broken.xlsx", "not a zip");
    // One link to a directory and one to a file. Neither may be followed, so two.xlsx shows up
    // only once, under b/.
    fs::create_directory_symlink(dir_ / "b", dir_ / "a/link-to-b");
    fs::create_symlink(dir_ / "b/two.xlsx", dir_ / "a/link.xlsx");

    const RunResult r = run_cellvet({"audit", dir_.string(), "--format", "jsonl"});
    // Only workbook extensions are picked up, ignoring case (".XLSM"), and nested folders are
    // included, so notes.txt is skipped. The paths are sorted: "a/broken" < "a/deeper/three" <
    // "a/one" < "b/two".
    EXPECT_EQ(r.status, 2) << r.err;  // the broken file failed; the others were still audited
    const std::vector<nlohmann::json> records = lines(r.out);
    std::vector<std::string> paths;
    for (const nlohmann::json& record : records) paths.push_back(record["path"]);
    const std::string d = dir_.string();
    EXPECT_EQ(paths, (std::vector<std::string>{d + "/a/broken.xlsx", d + "/a/deeper/three.xltx", d + "/a/one.XLSM",
                                               d + "/b/two.xlsx"}));
    ASSERT_EQ(records.size(), 4u);
    // A file that fails gets a record with an "error" key and no summary.
    EXPECT_NE(records[0]["error"].get<std::string>().find("not a readable zip/xlsx file"), std::string::npos);
    EXPECT_FALSE(records[0].contains("summary"));
    EXPECT_EQ(records[1]["summary"]["formulas"], 1);
    EXPECT_TRUE(records[1]["findings"].is_array());
}

TEST_F(Batch, RecordsAreTheOneFileReportsInInputOrderWithAnyJobCount) {
    std::vector<std::string> args = {"audit"};
    // Odd-numbered books (i % 2 == 1) get the error rows and even ones the clean rows. The sample
    // and a missing path come after them.
    for (int i = 0; i < 6; ++i) args.push_back(book("f" + std::to_string(i) + ".xlsx", i % 2 ? kErrorAndWarning : kClean));
    args.push_back(kSample);
    args.push_back((dir_ / "missing.xlsx").string());
    args.insert(args.end(), {"--format", "jsonl"});
    const RunResult one = run_cellvet(args);
    args.insert(args.end(), {"--jobs", "3"});
    const RunResult three = run_cellvet(args);
    // --jobs 3 must print the same bytes as a single job, with records in argument order. The
    // missing file makes the status 2.
    EXPECT_EQ(one.out, three.out);
    EXPECT_EQ(one.status, 2);
    const std::vector<nlohmann::json> records = lines(one.out);
    ASSERT_EQ(records.size(), 8u);
    const nlohmann::json alone = nlohmann::json::parse(run_cellvet({"audit", kSample, "--json"}).out);
    nlohmann::json sample = records[6];
    EXPECT_EQ(sample["path"], kSample);
    sample.erase("path");
    // A batch record is the single-file --json report plus a "path" key.
    EXPECT_EQ(sample, alone);
    EXPECT_NE(records[7]["error"].get<std::string>().find("cannot stat"), std::string::npos);
}

TEST_F(Batch, ShardsSplitTheInputsWithoutOverlap) {
    for (int i = 0; i < 12; ++i) book("s" + std::to_string(i) + ".xlsx", kClean);
    std::multiset<std::string> seen;
    // Twelve books are split into three shards. The multiset holds each path every time it appears
    // and the set holds it once, so both sizes being 12 means every file came out exactly once.
    for (const char* shard : {"0/3", "1/3", "2/3"}) {
        const RunResult r = run_cellvet({"audit", dir_.string(), "--format", "jsonl", "--shard", shard});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const nlohmann::json& record : lines(r.out)) seen.insert(record["path"].get<std::string>());
    }
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 12u);
    // Bad shard values: an index that is not below the count, a missing slash, a value that is not
    // a number, a count of 0, and a negative index. Each exits with 2 and prints nothing.
    for (const char* bad : {"3/3", "1", "a/2", "0/0", "-1/2"}) {
        const RunResult r = run_cellvet({"audit", dir_.string(), "--shard", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(Batch, StandardInputIsOneWorkbook) {
    std::ifstream in(kSample, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // "-" reads the workbook bytes from stdin. The report is the same as for the file itself,
    // except that "file" is "-".
    const RunResult piped = run_cellvet({"audit", "-", "--json"}, bytes.str());
    nlohmann::json from_stdin = nlohmann::json::parse(piped.out);
    nlohmann::json from_file = nlohmann::json::parse(run_cellvet({"audit", kSample, "--json"}).out);
    EXPECT_EQ(from_stdin["file"], "-");
    from_stdin.erase("file");
    from_file.erase("file");
    EXPECT_EQ(from_stdin, from_file);
    EXPECT_EQ(piped.status, 1);

    const RunResult junk = run_cellvet({"audit", "-"}, "not a workbook");
    EXPECT_EQ(junk.status, 2);
    EXPECT_EQ(junk.out, "");
    // Bytes on stdin that are not a workbook give status 2 and one error that starts with the
    // "cellvet: error:" prefix.
    EXPECT_EQ(junk.err.rfind("cellvet: error: - is not a readable zip/xlsx file", 0), 0u) << junk.err;
}

TEST_F(Batch, SeveralJsonReportsMakeAnArray) {
    const std::string a = book("a.xlsx", kClean);
    // Two inputs with --json give a JSON array with one element per input, in order. The missing
    // file's element has an "error" key.
    const RunResult r = run_cellvet({"recalc", a, a + ".missing", "--json"});
    EXPECT_EQ(r.status, 2);
    const nlohmann::json reports = nlohmann::json::parse(r.out);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["summary"]["formulas"], 1);
    EXPECT_TRUE(reports[1].contains("error"));
}

TEST_F(Batch, SarifNamesRulesLocationsAndStableFingerprints) {
    const std::string errors = book("with space.xlsx", kErrorAndWarning);
    const RunResult r = run_cellvet({"audit", errors, "--format", "sarif"});
    EXPECT_EQ(r.status, 1) << r.err;
    const nlohmann::json log = nlohmann::json::parse(r.out);
    // The rules listed are only the categories that have results, and each rule has a description.
    // The file URI percent-encodes the space. Each fingerprint is 16 characters, and a second run
    // must print the same bytes.
    EXPECT_EQ(log["version"], "2.1.0");
    const nlohmann::json& run = log["runs"][0];
    EXPECT_EQ(run["tool"]["driver"]["name"], "cellvet");
    std::set<std::string> rules;
    for (const nlohmann::json& rule : run["tool"]["driver"]["rules"]) {
        rules.insert(rule["id"].get<std::string>());
        EXPECT_FALSE(rule["fullDescription"]["text"].get<std::string>().empty());
    }
    EXPECT_EQ(rules, (std::set<std::string>{"cached_error", "volatile_function"}));
    bool saw_b1 = false;
    for (const nlohmann::json& result : run["results"]) {
        const nlohmann::json& location = result["locations"][0];
        EXPECT_EQ(location["physicalLocation"]["artifactLocation"]["uri"],
                  "file://" + dir_.string() + "/with%20space.xlsx");
        if (location["logicalLocations"][0]["fullyQualifiedName"] == "Data!B1" &&
            result["ruleId"] == "cached_error") {
            saw_b1 = true;
            EXPECT_EQ(result["level"], "error");
            EXPECT_EQ(location["logicalLocations"][0]["kind"], "cell");
        }
        EXPECT_EQ(result["partialFingerprints"]["cellvet/v1"].get<std::string>().size(), 16u);
    }
    EXPECT_TRUE(saw_b1) << r.out;
    EXPECT_EQ(run_cellvet({"audit", errors, "--format", "sarif"}).out, r.out);
}

TEST_F(Batch, BaselinesHideKnownFindingsOnly) {
    const std::string path = book("book.xlsx", kOnlyWarning);
    const std::string sarif = (dir_ / "base.sarif").string();
    const std::string json = (dir_ / "base.json").string();
    // Writing a baseline still reports this run's findings, so --fail-on warning gives 1.
    RunResult first = run_cellvet({"audit", path, "--fail-on", "warning", "--write-baseline", sarif});
    EXPECT_EQ(first.status, 1) << first.err;
    std::ofstream(json) << run_cellvet({"audit", path, "--json"}).out;

    // The written SARIF file and a saved --json report both work as baselines and hide every known
    // finding.
    for (const std::string& baseline : {sarif, json}) {
        SCOPED_TRACE(baseline);
        const RunResult same = run_cellvet({"audit", path, "--fail-on", "warning", "--baseline", baseline, "--json"});
        EXPECT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(nlohmann::json::parse(same.out)["findings"].size(), 0u);
    }
    // The same workbook with one more volatile cell: only that one is new.
    write("book.xlsx", test::minimal_xlsx({{"Data", R"(<row r="1"><c r="A1"><f>NOW()</f><v>45000</v></c>)"
                                                    R"(<c r="B1"><f>RAND()</f><v>0.5</v></c></row>)"}}));
    for (const std::string& baseline : {sarif, json}) {
        const RunResult grown = run_cellvet({"audit", path, "--fail-on", "warning", "--baseline", baseline, "--json"});
        EXPECT_EQ(grown.status, 1);
        const nlohmann::json findings = nlohmann::json::parse(grown.out)["findings"];
        ASSERT_EQ(findings.size(), 1u) << grown.out;
        EXPECT_EQ(findings[0]["cell"], "B1");
    }
    // A rewritten formula at a known cell is a new finding to the SARIF baseline.
    write("book.xlsx", test::minimal_xlsx({{"Data", R"(<row r="1"><c r="A1"><f>TODAY()</f><v>45000</v></c></row>)"}}));
    // TODAY() now sits at the A1 that the baseline knew, and the SARIF baseline treats it as a new
    // finding.
    EXPECT_EQ(run_cellvet({"audit", path, "--fail-on", "warning", "--baseline", sarif}).status, 1);

    const std::string junk = write("junk.txt", "neither json nor lines of it {");
    // A baseline file that is neither JSON nor lines of JSON exits with 2, and the message names
    // the baseline.
    const RunResult bad = run_cellvet({"audit", path, "--baseline", junk});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("baseline"), std::string::npos) << bad.err;
}

TEST_F(Batch, ForeignSpreadsheetFormatsAreNamed) {
    // A file made of these eight leading bytes plus zeros, 512 bytes in all, must be named as a
    // .xls workbook rather than reported as a broken zip.
    const std::string xls = write("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    RunResult r = run_cellvet({"audit", xls});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is an OLE2 compound file: an Excel 97-2003 workbook (.xls)"), std::string::npos) << r.err;

    // A zip whose mimetype entry names an OpenDocument spreadsheet must be reported as .ods, which
    // cellvet does not read, and exit with 2.
    const std::string ods = write("sheet.ods", test::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", 0},
                                                               {"content.xml", "<office:document-content/>"}}));
    r = run_cellvet({"audit", ods});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("sheet.ods is an OpenDocument spreadsheet (.ods), which cellvet does not read"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace cellvet
