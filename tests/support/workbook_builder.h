// Builds Workbook values in memory for tests, without any file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/model.h"

namespace cellvet {

class WorkbookBuilder {
public:
    // Adds a sheet; the cell calls below go to the most recently added one.
    WorkbookBuilder& sheet(std::string name, bool hidden = false);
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
