// The human audit summary.
#include <gtest/gtest.h>

#include "cli/audit_summary.h"

namespace cellvet {
namespace {

// This report has a named sheet and an unnamed one (the second field true). Its five findings hold
// one error, two warnings and two infos, and its summary counts are set directly. Each sheet line
// prints the fifth, sixth and eighth SheetInfo fields as cells, formulas and cached errors: 20, 5
// and 1 for Data.
AuditReport sample_report() {
    AuditReport report;
    report.file = "book.xlsx";
    report.sheets.push_back(SheetInfo{"Data", false, 9, 3, 20, 5, 15, 1, 0, 0});
    report.sheets.push_back(SheetInfo{"", true, 0, 0, 0, 0, 0, 0, 0, 0});
    report.findings = {
        Finding{"cached_error", "formula's cached value is the error #N/A", "Data", "B7", std::nullopt,
                Severity::Error},
        Finding{"structure", "hidden sheet contains 2 formulas", "Data", std::nullopt, std::nullopt, Severity::Info},
        Finding{"parse_warning", "odd cell", std::nullopt, std::nullopt, std::nullopt, Severity::Warning},
        Finding{"structure", "empty name", "", std::nullopt, std::nullopt, Severity::Info},
        Finding{"inconsistent_formula", "differs", "Data", "C7", "column C rows 2\u201310", Severity::Warning},
    };
    report.summary.errors = 1;
    report.summary.warnings = 2;
    report.summary.infos = 2;
    report.summary.cells = 20;
    report.summary.formulas = 5;
    report.summary.cached_errors = 1;
    report.summary.recalc_checked = 4;
    report.summary.recalc_mismatch = 1;
    report.summary.recalc_unsupported = 2;
    report.summary.recalc_circular = 3;
    return report;
}

const char* const kHeader =
    "book.xlsx: 2 sheet(s), 20 cells, 5 formulas \u2014 1 error(s), 2 warning(s), 2 info(s)\n"
    "  sheet 'Data': 20 cells, 5 formulas, 1 cached error(s)\n"
    "  sheet '': 0 cells, 0 formulas, 0 cached error(s)\n";
// The severity tag is padded to five characters ("INFO ", "WARN "). The location is sheet!cell,
// the sheet alone, or "-" when the sheet is missing or empty. A detail goes on its own line,
// indented nine spaces.
const char* const kFindings[] = {
    "  [ERROR] [cached_error] Data!B7: formula's cached value is the error #N/A\n",
    "  [INFO ] [structure] Data: hidden sheet contains 2 formulas\n",
    "  [WARN ] [parse_warning] -: odd cell\n",
    "  [INFO ] [structure] -: empty name\n",
    "  [WARN ] [inconsistent_formula] Data!C7: differs\n"
    "         column C rows 2\u201310\n",
};
// The recalc line prints the four counts from the summary, then verified as 0 with one decimal in
// the percentage.
const char* const kRecalc = "  recalc: 4 checked, 1 mismatch, 2 unsupported, 3 circular; 0 verified (0.0 %)\n";

TEST(AuditSummary, FindingLimit) {
    struct Case {
        std::optional<uint64_t> limit;
        size_t shown;
        const char* more;
    };
    // With no limit, or a limit of at least five, all findings show and there is no trailer. A
    // limit of 3 shows three and "2 more", and 0 shows none and "5 more". The recalc line comes
    // last in every case.
    const Case cases[] = {
        {std::nullopt, 5, ""},
        {5, 5, ""},
        {9, 5, ""},
        {3, 3, "  ... and 2 more finding(s)\n"},
        {0, 0, "  ... and 5 more finding(s)\n"},
    };
    for (const Case& c : cases) {
        std::string expected = kHeader;
        for (size_t i = 0; i < c.shown; ++i) expected += kFindings[i];
        expected += c.more;
        expected += kRecalc;
        EXPECT_EQ(audit_summary(sample_report(), c.limit), expected) << (c.limit ? *c.limit : 999);
    }
}

TEST(AuditSummary, NoFindingsWhateverTheLimit) {
    AuditReport report;
    report.file = "clean.xlsx";
    report.sheets.push_back(SheetInfo{"S", false, 1, 1, 1, 0, 1, 0, 0, 0});
    report.summary.cells = 1;
    const std::string expected =
        "clean.xlsx: 1 sheet(s), 1 cells, 0 formulas \u2014 0 error(s), 0 warning(s), 0 info(s)\n"
        "  sheet 'S': 1 cells, 0 formulas, 0 cached error(s)\n"
        "  recalc: 0 checked, 0 mismatch, 0 unsupported, 0 circular; 0 verified (0.0 %)\n";
    EXPECT_EQ(audit_summary(report, std::nullopt), expected);
    // With no findings, a limit of 0 must not print a "0 more" trailer.
    EXPECT_EQ(audit_summary(report, 0), expected);
}

TEST(AuditSummary, ForeignTextsAreEscaped) {
    AuditReport report;
    report.file = "evil\x1b[31m\u202e.xlsx";
    report.sheets.push_back(SheetInfo{"Tab\x1b", false, 0, 0, 0, 0, 0, 0, 0, 0});
    report.findings.push_back(
        Finding{"broken_ref", "refers to missing sheet '\x07'", "Tab\x1b", "A1", "formula: =\r1", Severity::Error});
    const std::string expected =
        "evil\\u{1b}[31m\\u{202e}.xlsx: 1 sheet(s), 0 cells, 0 formulas \u2014 0 error(s), 0 warning(s), 0 info(s)\n"
        "  sheet 'Tab\\u{1b}': 0 cells, 0 formulas, 0 cached error(s)\n"
        "  [ERROR] [broken_ref] Tab\\u{1b}!A1: refers to missing sheet '\\u{7}'\n"
        "         formula: =\\u{d}1\n"
        "  recalc: 0 checked, 0 mismatch, 0 unsupported, 0 circular; 0 verified (0.0 %)\n";
    EXPECT_EQ(audit_summary(report, std::nullopt), expected);
}

}  // namespace
}  // namespace cellvet
