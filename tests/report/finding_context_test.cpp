// The labels and context an agent reads a finding by: merged labels, blank
// header rows, blank-only texts, non-ASCII labels and long labels.
#include <gtest/gtest.h>

#include "audit/audit_json.h"
#include "audit/run_audit.h"
#include "report/cell_labels.h"
#include "report/finding_context.h"
#include "support/parsed_json.h"
#include "support/labelled_book.h"

namespace cellvet {
namespace {

TEST(CellLabels, NearestTextLeftAndAbove) {
    const Workbook book = test::labelled_book();
    const LabelIndex labels(book);
    const std::string cut = std::string(kMaxLabelChars, 'x') + "\u2026";
    struct Case {
        const char* sheet;
        const char* cell;
        const char* row_label;     // "" for none
        const char* column_label;  // "" for none
    };
    const Case cases[] = {
        {"Plan", "B4", "Receipts", "Jan"},
        {"Plan", "C5", "净现金流", "Feb"},
        {"Plan", "B6", "净现金流", "Jan"},         // the merged row title lends its text to row 6
        {"Plan", "D4", "Receipts", "Cash Flow 2026"},  // D3 holds only spaces; the merged title spans D1
        {"Plan", "A4", "", "Cash Flow 2026"},
        {"Plan", "B7", cut.c_str(), "Jan"},
        {"Plan", "E9", "", ""},                     // past the merge, nothing above or left
        {"Plan", "B3", "", "Cash Flow 2026"},       // a header's own text is not its label
        {"Elsewhere", "B4", "", ""},
    };
    for (const Case& c : cases) {
        const CellLabels got = labels.labels(c.sheet, *parse_cell_ref(c.cell));
        EXPECT_EQ(got.row_label.value_or(""), c.row_label) << c.sheet << "!" << c.cell;
        EXPECT_EQ(got.column_label.value_or(""), c.column_label) << c.sheet << "!" << c.cell;
    }
}

TEST(FindingContext, FormulaLabelsAndTheBlankCellRead) {
    const Workbook book = test::labelled_book();
    AuditReport report = run_audit(book, "plan.xlsx");
    add_finding_context(report.findings, book);
    const Finding* blank = nullptr;
    for (const Finding& f : report.findings)
        if (f.category == "empty_ref") blank = &f;
    ASSERT_NE(blank, nullptr);
    ASSERT_TRUE(blank->context);
    EXPECT_EQ(blank->context->formula, "=B4-Z3");
    EXPECT_EQ(blank->context->labels.row_label, "净现金流");
    EXPECT_EQ(blank->context->labels.column_label, "Jan");
    ASSERT_TRUE(blank->context->referenced);
    EXPECT_EQ(blank->context->referenced->cell, "Z3");
    EXPECT_EQ(blank->context->referenced->value, std::nullopt);
    EXPECT_EQ(blank->context->referenced->labels.row_label, "Feb");
    EXPECT_EQ(blank->context->referenced->labels.column_label, std::nullopt);

    // In the JSON: "formula" beside the finding, "context" with the labels and
    // the referenced cell, whose blank value is null.
    const OrderedJson json = OrderedJson::parse(audit_report_json(report, JsonStyle::Pretty));
    bool seen = false;
    for (const auto& f : json["findings"]) {
        if (f["category"] != "empty_ref") continue;
        seen = true;
        EXPECT_EQ(f["formula"], "=B4-Z3");
        EXPECT_EQ(f["context"]["row_label"], "净现金流");
        EXPECT_EQ(f["context"]["referenced"]["sheet"], "Plan");
        EXPECT_TRUE(f["context"]["referenced"]["value"].is_null());
    }
    EXPECT_TRUE(seen);
    // Findings about no cell get no context; without asking, none do.
    for (const Finding& f : report.findings) EXPECT_EQ(bool(f.context), bool(f.cell)) << f.message;
    for (const Finding& f : run_audit(book, "plan.xlsx").findings) EXPECT_FALSE(f.context);
}

}  // namespace
}  // namespace cellvet
