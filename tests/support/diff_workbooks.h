// Builds small Workbook values in tests, without a package: sheets from
// (A1 text, cell) pairs, cells from a value and an optional formula.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"

namespace cellvet::testing {

inline Cell num(double x, std::optional<std::string> formula = std::nullopt) {
    return Cell{CellValue::make_number(x), std::move(formula), FormulaKind::Normal};
}
inline Cell text(std::string s, std::optional<std::string> formula = std::nullopt) {
    return Cell{CellValue::make_text(std::move(s)), std::move(formula), FormulaKind::Normal};
}
inline Cell empty_cell() { return Cell{}; }

inline Sheet make_sheet(std::string name, std::initializer_list<std::pair<const char*, Cell>> cells = {}) {
    Sheet sheet;
    sheet.name = std::move(name);
    for (const auto& [ref, cell] : cells) {
        auto addr = parse_cell_ref(ref);
        if (!addr) std::abort();  // a typo in the test itself
        sheet.cells.insert_or_assign(*addr, cell);
    }
    sheet.cells.finish();
    return sheet;
}

inline Workbook make_workbook(std::vector<Sheet> sheets, std::vector<DefinedName> names = {},
                              std::vector<std::string> link_targets = {}) {
    Workbook workbook;
    workbook.sheets = std::move(sheets);
    workbook.defined_names = std::move(names);
    for (std::string& target : link_targets) workbook.external_links.push_back(ExternalLink{std::move(target), {}, {}, {}});
    return workbook;
}

}  // namespace cellvet::testing
