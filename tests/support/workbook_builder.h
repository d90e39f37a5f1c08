// Builds Workbook values in memory for tests, without any file: cell by cell
// with WorkbookBuilder, or as tables of (A1 text, cell) pairs.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model.h"

namespace cellvet {

class WorkbookBuilder {
public:
    // Adds a sheet; the cell calls below go to the most recently added one
    // (to a first sheet "Sheet1" when none was added).
    WorkbookBuilder& sheet(std::string name, bool hidden = false);
    WorkbookBuilder& value(std::string_view a1, CellValue value);
    WorkbookBuilder& number(std::string_view a1, double x);
    WorkbookBuilder& text(std::string_view a1, std::string s);
    WorkbookBuilder& error(std::string_view a1, std::string code);
    // A formula cell; `cached` is the value the spreadsheet application stored.
    WorkbookBuilder& formula(std::string_view a1, std::string formula, CellValue cached = {},
                             FormulaKind kind = FormulaKind::Normal);
    WorkbookBuilder& name(std::string name, std::string refers_to, std::optional<std::string> scope = {});
    WorkbookBuilder& link(ExternalLink link);
    WorkbookBuilder& warning(std::string text);

    Workbook& book() { return book_; }
    Workbook build() { return std::move(book_); }

private:
    WorkbookBuilder& put(std::string_view a1, Cell cell);
    Workbook book_;
};

}  // namespace cellvet

namespace cellvet::test {

// A cell with a cached number or text and an optional formula.
Cell num(double x, std::optional<std::string> formula = std::nullopt);
Cell text(std::string s, std::optional<std::string> formula = std::nullopt);
Cell empty_cell();

Sheet make_sheet(std::string name, std::initializer_list<std::pair<const char*, Cell>> cells = {});
// A workbook of `sheets`, `names` and external links with these targets.
Workbook make_workbook(std::vector<Sheet> sheets, std::vector<DefinedName> names = {},
                       std::vector<std::string> link_targets = {});

}  // namespace cellvet::test
