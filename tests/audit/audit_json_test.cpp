// The JSON form of an audit report.
#include <gtest/gtest.h>

#include "audit/run_audit.h"
#include "audit/audit_json.h"
#include "support/workbook_builder.h"

namespace cellvet {
namespace {

TEST(AuditReportJson, KeysInDeclaredOrderAndOptionalFieldsLeftOut) {
    AuditReport report;
    report.file = "book.xlsx";
    report.sheets.push_back(SheetInfo{"Data", true, 5, 3, 4, 1, 3, 2, 1, 6});
    // A missing scope is still written, as "scope": null, whereas a finding's missing sheet, cell
    // or detail leaves its key out.
    report.defined_names.push_back(NameInfo{"Rate", std::nullopt, "=0.05", true});
    report.defined_names.push_back(NameInfo{"Local", "Data", "Data!$A$1", false});
    report.external_links.push_back(LinkInfo{"externalLinks/externalLink1.xml", {"S1"}, 12});
    // The constructor takes category and message before severity, yet the JSON writes severity
    // first, then category, sheet, cell, message and detail.
    Finding located{"cached_error", "formula's cached value is the error #N/A", "Data", "B2", std::nullopt,
                    Severity::Error};
    // With no sheet, cell or detail, this finding's object holds only severity, category and
    // message.
    Finding bare{"external_link", "links", std::nullopt, std::nullopt, std::nullopt, Severity::Info};
    Finding detailed{"inconsistent_formula", "m \"q\"", "Data", "C7", "column C rows 2\u201310", Severity::Warning};
    report.findings = {located, bare, detailed};
    // Twelve values fill errors through recalc_circular in order; recalc_verified and its share
    // are not given and print as 0 and 0.0, the share keeping its decimal point.
    report.summary = AuditSummary{1, 1, 1, 4, 1, 2, 3, 4, 5, 6, 7, 8};
    report.calc_mode_manual = true;
    report.parse_warnings = {"w1"};

    const char* expected = R"({
  "file": "book.xlsx",
  "sheets": [
    {
      "name": "Data",
      "hidden": true,
      "max_row": 5,
      "max_col": 3,
      "cells": 4,
      "formulas": 1,
      "values": 3,
      "cached_errors": 2,
      "merges": 1,
      "data_validations": 6
    }
  ],
  "defined_names": [
    {
      "name": "Rate",
      "scope": null,
      "refers_to": "=0.05",
      "used": true
    },
    {
      "name": "Local",
      "scope": "Data",
      "refers_to": "Data!$A$1",
      "used": false
    }
  ],
  "external_links": [
    {
      "target": "externalLinks/externalLink1.xml",
      "sheets": [
        "S1"
      ],
      "cached_cells": 12
    }
  ],
  "findings": [
    {
      "severity": "error",
      "category": "cached_error",
      "sheet": "Data",
      "cell": "B2",
      "message": "formula's cached value is the error #N/A"
    },
    {
      "severity": "info",
      "category": "external_link",
      "message": "links"
    },
    {
      "severity": "warning",
      "category": "inconsistent_formula",
      "sheet": "Data",
      "cell": "C7",
      "message": "m \"q\"",
      "detail": "column C rows 2–10"
    }
  ],
  "summary": {
    "errors": 1,
    "warnings": 1,
    "infos": 1,
    "cells": 4,
    "formulas": 1,
    "cached_errors": 2,
    "volatile_formulas": 3,
    "external_references": 4,
    "recalc_checked": 5,
    "recalc_mismatch": 6,
    "recalc_unsupported": 7,
    "recalc_circular": 8,
    "recalc_verified": 0,
    "recalc_verified_share": 0.0
  },
  "full_calc_on_load": false,
  "calc_mode_manual": true,
  "parse_warnings": [
    "w1"
  ]
})";
    // Pretty output ends with one newline after the closing brace, which the raw string lacks.
    EXPECT_EQ(audit_report_json(report, JsonStyle::Pretty), std::string(expected) + "\n");
}

TEST(AuditReportJson, EmptyListsAreEmptyArrays) {
    WorkbookBuilder b;
    b.sheet("S");
    // CompactSorted writes keys in alphabetical order with no spaces, so defined_names,
    // external_links, file and findings sit side by side.
    std::string text = audit_report_json(run_audit(b.book(), "x"), JsonStyle::CompactSorted);
    // A sheet with no cells gives empty lists, written as [] rather than left out or null.
    EXPECT_NE(text.find(R"("defined_names":[],"external_links":[],"file":"x","findings":[],)"), std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("parse_warnings":[],)"), std::string::npos) << text;
}

}  // namespace
}  // namespace cellvet
