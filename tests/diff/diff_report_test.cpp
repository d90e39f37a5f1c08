/*
 * Builds a DiffReport by hand and checks the exact pretty JSON that diff_report_json writes for
 * it. Keys appear in a fixed order, and a quote in a file name is escaped. Optional values that
 * are absent drop their keys, empty lists print as [], and the summary counters print by name.
 */
#include "diff/diff_json.h"

#include <gtest/gtest.h>

namespace cellvet {
namespace {

TEST(DiffReportJson, KeysInDeclaredOrderAndAbsentOptionalsLeftOut) {
    DiffReport r;
    r.file_a = "a.xlsx";
    r.file_b = "b \"2\".xlsx";
    r.sheets_added = {"New"};
    // The fields are sheet, cell, kind, old value, new value, old formula and new formula; each
    // nullopt leaves its key out of the object.
    r.cell_changes = {
        {"S", "A1", "added", std::nullopt, "1", std::nullopt, "B1"},
        {"S", "A2", "value+formula", "5", "6", "A1+1", "A1+2"},
    };
    r.name_changes = {{"Rate", "removed", "S!$A$1", std::nullopt}};
    // The order is sheets_added, sheets_removed, cells_added, cells_removed, cells_value_changed,
    // cells_formula_changed, names_changed, total_changes, matching the summary object below.
    r.summary = {1, 0, 1, 0, 1, 1, 1, 4};
    EXPECT_EQ(diff_report_json(r, JsonStyle::Pretty), R"({
  "file_a": "a.xlsx",
  "file_b": "b \"2\".xlsx",
  "sheets_added": [
    "New"
  ],
  "sheets_removed": [],
  "cell_changes": [
    {
      "sheet": "S",
      "cell": "A1",
      "kind": "added",
      "new": "1",
      "new_formula": "B1"
    },
    {
      "sheet": "S",
      "cell": "A2",
      "kind": "value+formula",
      "old": "5",
      "new": "6",
      "old_formula": "A1+1",
      "new_formula": "A1+2"
    }
  ],
  "name_changes": [
    {
      "name": "Rate",
      "kind": "removed",
      "old": "S!$A$1"
    }
  ],
  "external_link_changes": [],
  "summary": {
    "sheets_added": 1,
    "sheets_removed": 0,
    "cells_added": 1,
    "cells_removed": 0,
    "cells_value_changed": 1,
    "cells_formula_changed": 1,
    "names_changed": 1,
    "total_changes": 4
  }
}
)");
}

}  // namespace
}  // namespace cellvet
