// The formulas of a workbook parsed and checked in chunks on several threads
// give exactly the report of one pass over them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "audit/audit_json.h"
#include "audit/run_audit.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

// Every kind of per-formula finding, names, links, cycles and stale values,
// spread over sheets (one of them empty) so that chunk boundaries fall
// inside rows, between sheets and across every kind of formula.
Workbook mixed_book() {
    WorkbookBuilder b;
    ExternalLink link;
    link.target = "externalLinks/externalLink1.xml";
    link.sheet_names = {"Data"};
    link.cached[0][CellAddr{1, 1}] = CellValue::make_number(5);
    b.link(link);
    b.name("Rate", "In!$A$1").name("Unused", "$C$3").name("Chain", "Rate*[1]Data!B2");
    b.sheet("In");
    for (int row = 1; row <= 12; ++row) {
        const std::string r = std::to_string(row);
        b.number("A" + r, row);
        b.formula("B" + r, row == 5 ? "A5*3" : "A" + r + "*2", CellValue::make_number(row * 2));
        b.formula("C" + r, row % 4 == 0 ? "RAND()+A" + r : "rate*A" + r);
        b.formula("D" + r, row % 3 == 0 ? "SUM(A1:A" + r + ")+Chain" : "[1]Data!A1+[2]X!A" + r);
    }
    b.formula("E1", "SUM(A1,", CellValue::make_number(1));
    b.formula("E2", "Missing*2+Z99", CellValue::make_error("#NAME?")).text("A99", "Notes");  // Z99: a header row
    b.formula("H9", "1/0", CellValue::make_error("#DIV/0!"));  // an error that starts here
    b.formula("E3", "E4+1").formula("E4", "E3+1");
    b.formula("E5", "1+1", CellValue::make_number(3));
    b.formula("E6", "IF(Gone!A1,#REF!,NOW())");
    b.formula("E7", "A1:A3*2", {}, FormulaKind::Array);
    b.formula("E8", "(((", CellValue::make_number(0));
    b.sheet("Empty");
    b.sheet("Other", true);
    for (int row = 1; row <= 6; ++row) {
        const std::string r = std::to_string(row);
        b.formula("A" + r, "SUM(In:Other!B" + r + ")+In!C" + r);
        b.formula("B" + r, row == 4 ? "A4+A3" : "A" + r + "+1");
    }
    b.formula("C1", "SUM(Empty:Other!A1:B2)+In!E3");
    return b.build();
}

// Blocks filled with copied formulas and a few cells that break them (other
// references, a typed number, a row total stopping short): the deep checks
// read every formula's shape, and the column runs its pattern.
Workbook filled_book() {
    WorkbookBuilder b;
    b.sheet("S");
    for (uint32_t col = 3; col <= 7; ++col) b.number(column_letters(col) + "2", col);
    for (uint32_t row = 3; row <= 14; ++row) {
        const std::string r = std::to_string(row);
        b.number("B" + r, row);
        b.text("H" + r, row == 9 ? "12" : "x");
        for (char col = 'J'; col <= 'M'; ++col) b.number(std::string(1, col) + r, row + col);
        b.formula("N" + r, row == 8 ? "SUM(J8:L8)" : "SUM(J" + r + ":M" + r + ")");
        for (uint32_t col = 3; col <= 7; ++col) {
            const std::string left = column_letters(col - 1);
            const std::string cell = column_letters(col) + r;
            if (cell == "E6")
                b.formula(cell, "D5+E$2");
            else if (cell == "F12")
                b.number(cell, 42);
            else if (cell == "D10")
                b.formula(cell, "C10+7");
            else
                b.formula(cell, left + r + "+" + column_letters(col) + "$2");
        }
    }
    for (uint32_t col = 3; col <= 7; ++col) {
        const std::string c = column_letters(col);
        b.formula(c + "15", col == 5 ? "SUM(" + c + "3:" + c + "13)" : "SUM(" + c + "3:" + c + "14)");
    }
    return b.build();
}

std::string report_json(const Workbook& book, AuditDepth depth, AuditParallelism parallelism) {
    return audit_report_json(run_audit(book, "f.xlsx", depth, kDefaultWorkUnits, parallelism), JsonStyle::Pretty);
}

TEST(AuditFormulaTable, ChunksOnAnyThreadsGiveTheSequentialReport) {
    struct Case {
        const char* what;
        Workbook book;
        std::set<std::string> categories;  // the report must show these, or the test proves little
    };
    std::vector<Case> cases;
    cases.push_back({"mixed", mixed_book(),
                     {"unparsable_formula", "broken_ref", "volatile_function", "cached_error", "external_link",
                      "unsupported_formula", "empty_ref", "circular_ref", "inconsistent_formula",
                      "stale_cached_value", "defined_name"}});
    cases.push_back({"filled", filled_book(),
                     {"region_outlier", "inconsistent_formula", "hardcoded_in_formulas", "range_omits_adjacent"}});
    for (const Case& c : cases) {
        for (const AuditDepth depth : {AuditDepth::Standard, AuditDepth::Deep}) {
            const AuditReport sequential = run_audit(c.book, "f.xlsx", depth, kDefaultWorkUnits);
            if (depth == AuditDepth::Deep) {
                std::set<std::string> seen;
                for (const Finding& f : sequential.findings) seen.insert(f.category);
                for (const std::string& category : c.categories)
                    EXPECT_TRUE(seen.count(category)) << c.what << ": " << category;
            }
            const std::string expected = audit_report_json(sequential, JsonStyle::Pretty);
            for (const unsigned threads : {1u, 2u, 3u, 8u}) {
                for (const uint32_t chunk_cells : {1u, 2u, 3u, 7u, 16384u}) {
                    EXPECT_EQ(report_json(c.book, depth, {threads, chunk_cells}), expected)
                        << c.what << (depth == AuditDepth::Deep ? " deep" : "") << ", " << threads << " threads, "
                        << chunk_cells << " cells a chunk";
                }
            }
        }
    }
}

}  // namespace
}  // namespace cellvet
