// Assertions an agent pins on a workbook's values ("Summary!B20=12345.67"),
// each checked against the value cached in the file and the value
// recomputed from the workbook, so that a total that still shows the old
// number after an edit fails too.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audit/report.h"
#include "model/model.h"
#include "recalc/eval_value.h"
#include "util/result.h"
#include "util/work_budget.h"

namespace cellvet {

struct Expectation {
    // =, <>, >=, <=, >, < and ~ (within a tolerance).
    enum class Op : uint8_t { Eq, Ne, Ge, Le, Gt, Lt, Near };

    std::string text;    // as written, trimmed: each finding quotes it
    std::string target;  // a cell (Sheet!B20) or a defined name, as written
    Op op = Op::Eq;
    EvalValue value;     // Number, Text, Bool, Error or Blank
    double tolerance = 0;            // Near only
    bool tolerance_percent = false;  // the tolerance is a percentage of the value
};

// "Summary!B20=12345.67", "'Q1 Sales'!C7>=0", "Rate~0.05±0.001", "Total~100±1%",
// "A1=\"Done\"", "B2=#N/A", "Flag=TRUE", "C3=" (empty). Fails with one line
// naming what is wrong.
Result<Expectation> parse_expectation(std::string_view text);

// One expectation a line; blank lines and lines starting with '#' are skipped.
// A failure names the line.
Result<std::vector<Expectation>> parse_expectation_lines(std::string_view text);

// One `assertion` finding per expectation, in order: an info when it holds,
// an error when it fails or cannot be checked. Recalculation stops where
// `work_units` of work are spent (see WorkBudget).
std::vector<Finding> check_expectations(const Workbook& workbook, std::span<const Expectation> expectations,
                                        uint64_t work_units = kDefaultWorkUnits);

// The findings first, as the ones an agent asked for, with the summary's
// severity counts raised to match.
void add_assertion_findings(AuditReport& report, std::vector<Finding> findings);

}  // namespace cellvet
