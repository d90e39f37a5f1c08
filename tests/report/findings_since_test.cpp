// Findings an edit introduced: carried through inserted rows, kept, fixed,
// and what an edit broke that one version alone does not show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

#include "audit/run_audit.h"
#include "report/findings_since.h"
#include "support/finding_text.h"
#include "support/run_binary.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

using ::testing::ElementsAre;

std::string finding_line(const Finding& f) {
    std::string line = finding_text(f);
    if (f.edit) line += " | edit: " + *f.edit;
    return line;
}

std::vector<std::string> since_lines(const Workbook& old_book, const Workbook& book) {
    const AuditReport old_report = run_audit(old_book, "old.xlsx");
    AuditReport report = run_audit(book, "new.xlsx");
    keep_findings_since(report, book, old_report, old_book);
    const SinceSummary& s = *report.since;
    std::vector<std::string> lines = {fmt::format("{} introduced, {} changed, {} kept, {} fixed, {} unverifiable",
                                                  s.introduced, s.changed, s.kept, s.fixed, s.unverifiable)};
    for (const Finding& f : report.findings) lines.push_back(finding_line(f));
    return lines;
}

// A title row inserted above a block: the old findings move with their
// cells and stay known, though a message names other cells now; one is
// fixed, one is new.
TEST(FindingsSince, FindingsMoveWithTheirCells) {
    WorkbookBuilder old_book;
    old_book.sheet("S")
        .text("A1", "Amount")
        .number("B1", 1)
        .formula("B2", "#REF!+1", CellValue::make_error("#REF!"))
        .formula("B3", "1/0", CellValue::make_error("#DIV/0!"))
        .formula("B4", "B1*2", CellValue::make_number(2));
    // D1:D5 copy =C{r}*2 but for D3, whose message names its neighbours.
    for (int row = 1; row <= 5; ++row) {
        const std::string r = std::to_string(row);
        old_book.number("C" + r, row).formula("D" + r, row == 3 ? "C2*2" : "C" + r + "*2",
                                              CellValue::make_number(row == 3 ? 4 : 2 * row));
    }
    WorkbookBuilder book;
    book.sheet("S")
        .text("A1", "Budget 2026")
        .text("A2", "Amount")
        .number("B2", 1)
        .formula("B3", "#REF!+1", CellValue::make_error("#REF!"))
        .formula("B4", "1/1", CellValue::make_number(1))
        .formula("B5", "B2*2", CellValue::make_number(2))
        .formula("B6", "NOW()", CellValue::make_number(46000));
    for (int row = 2; row <= 6; ++row) {
        const std::string r = std::to_string(row);
        book.number("C" + r, row - 1).formula("D" + r, row == 4 ? "C3*2" : "C" + r + "*2",
                                              CellValue::make_number(row == 4 ? 4 : 2 * (row - 1)));
    }
    EXPECT_THAT(since_lines(old_book.book(), book.book()),
                ElementsAre("1 introduced, 0 changed, 2 kept, 1 fixed, 0 unverifiable",
                            "warning volatile_function S!B6: uses volatile function(s) NOW \u2014 recalculates on "
                            "every pass, cached value goes stale silently | edit: cell added with =NOW()"));
}

// The same cell saying something new counts only where the edit touched
// that cell; a cached value the new version lacks is neither kept nor fixed.
TEST(FindingsSince, ChangedAndUnverifiable) {
    WorkbookBuilder old_book;
    old_book.sheet("S")
        .number("A1", 5)
        .formula("B1", "A1*2", CellValue::make_number(11))  // stale: 10
        .formula("B2", "A1+1", CellValue::make_number(7));  // stale: 6
    WorkbookBuilder book;
    book.sheet("S")
        .number("A1", 5)
        .formula("B1", "A1*3", CellValue::make_number(11))  // rewritten, still stale: 15
        .formula("B2", "A1+1");                             // saved without a value
    EXPECT_THAT(since_lines(old_book.book(), book.book()),
                ElementsAre("1 introduced, 1 changed, 0 kept, 0 fixed, 1 unverifiable",
                            "warning edit_damage -: 1 of 2 formulas lost their cached values in this save: the "
                            "program that wrote it does not calculate, so their values are missing until the "
                            "workbook is recalculated",
                            "warning stale_cached_value S!B1: cached value 11 does not match recalculated 15 | "
                            "formula: =A1*3 | edit: formula rewritten: =A1*2 -> =A1*3"));
}

// The scenarios of tests/data/since (made by make_scenarios.py there): the
// same edits made by LibreOffice, which moves references as the spreadsheet
// application does, and by openpyxl, which neither moves them nor
// calculates. Each report is the one expected.txt holds, judged by reading
// the workbooks.
TEST(FindingsSince, EditScenariosThroughTheBinary) {
    const std::string dir = std::string(CELLVET_SOURCE_DIR) + "/tests/data/since/";
    std::ifstream in(dir + "expected.txt");
    ASSERT_TRUE(in) << dir;
    std::map<std::string, std::string> expected;
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.rfind("== ", 0) == 0) name = line.substr(3);
        else expected[name] += line + "\n";
    }
    ASSERT_EQ(expected.size(), 30u);
    for (const auto& [scenario, report] : expected) {
        RunResult r = run_cellvet({"audit", dir + scenario + ".xlsx", "--since", dir + "base.xlsx", "--json"});
        ASSERT_NE(r.out, "") << scenario << r.err;
        const nlohmann::json json = nlohmann::json::parse(r.out);
        const nlohmann::json& s = json["since"];
        std::string got = fmt::format("since: {} introduced, {} changed, {} kept, {} fixed, {} unverifiable\n",
                                      s["introduced"].get<uint64_t>(), s["changed"].get<uint64_t>(),
                                      s["kept"].get<uint64_t>(), s["fixed"].get<uint64_t>(),
                                      s["unverifiable"].get<uint64_t>());
        for (const nlohmann::json& f : json["findings"]) {
            std::string where = f.value("sheet", "-");
            if (f.contains("cell")) where += "!" + f["cell"].get<std::string>();
            got += fmt::format("{} {} {}: {}", f["severity"].get<std::string>(), f["category"].get<std::string>(),
                               where, f["message"].get<std::string>());
            if (f.contains("edit")) got += " | edit: " + f["edit"].get<std::string>();
            got += "\n";
        }
        EXPECT_EQ(got, report) << scenario;
        const bool has_error = got.find("\nerror ") != std::string::npos;
        EXPECT_EQ(r.status, has_error ? 1 : 0) << scenario;
    }
}

TEST(FindingsSince, OneFileOnlyAndBadOldVersion) {
    const std::string dir = std::string(CELLVET_SOURCE_DIR) + "/tests/data/since/";
    RunResult two = run_cellvet({"audit", dir + "lo_value_edited.xlsx", dir + "base.xlsx", "--since", dir + "base.xlsx"});
    EXPECT_EQ(two.status, 2);
    EXPECT_EQ(two.err, "cellvet: error: --since compares one workbook with its older version: give one FILE, as text "
                       "or --json, without --baseline or --shard\n");
    RunResult missing = run_cellvet({"audit", dir + "lo_value_edited.xlsx", "--since", dir + "absent.xlsx"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("absent.xlsx"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace cellvet
