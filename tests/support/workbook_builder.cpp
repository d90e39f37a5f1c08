/*
 * Builds Workbook values in memory for tests, cell by cell or from tables. Each cell call parses
 * its A1 text and puts the cell on the last sheet in book_, keeping that sheet's CellMap in order
 * at low cost. The free helpers in cellvet::test make single cells, a single sheet through a
 * throwaway builder, or a workbook from ready vectors. Call sheet() before the cells that belong
 * to it, because cells only ever go to the newest sheet.
 */
#include "support/workbook_builder.h"

#include <iterator>
#include <stdexcept>

namespace cellvet {

WorkbookBuilder& WorkbookBuilder::sheet(std::string name, bool hidden) {
    Sheet s;
    s.name = std::move(name);
    s.hidden = hidden;
    book_.sheets.push_back(std::move(s));
    return *this;
}

WorkbookBuilder& WorkbookBuilder::put(std::string_view a1, Cell cell) {
    auto addr = parse_cell_ref(a1);
    // A malformed reference throws here and names the text, so a typo in a test fails loudly and
    // no cell is dropped.
    if (!addr) throw std::invalid_argument("bad test cell " + std::string(a1));
    if (book_.sheets.empty()) sheet("Sheet1");
    CellMap& cells = book_.sheets.back().cells;
    // Only an out-of-order cell needs the sort; finishing after every cell
    // would make large test books quadratic.
    bool in_order = cells.empty() || std::prev(cells.end())->first < *addr;
    // A duplicate address replaces the earlier cell rather than adding a second one.
    cells.insert_or_assign(*addr, std::move(cell));
    if (!in_order) cells.finish();
    return *this;
}

WorkbookBuilder& WorkbookBuilder::value(std::string_view a1, CellValue value) {
    // A plain value cell has no formula and Normal kind. number, text and error below differ only
    // in how the value is made.
    return put(a1, Cell{std::move(value), std::nullopt, FormulaKind::Normal});
}

WorkbookBuilder& WorkbookBuilder::number(std::string_view a1, double x) {
    return put(a1, Cell{CellValue::make_number(x), std::nullopt, FormulaKind::Normal});
}

WorkbookBuilder& WorkbookBuilder::text(std::string_view a1, std::string s) {
    return put(a1, Cell{CellValue::make_text(std::move(s)), std::nullopt, FormulaKind::Normal});
}

WorkbookBuilder& WorkbookBuilder::error(std::string_view a1, std::string code) {
    return put(a1, Cell{CellValue::make_error(std::move(code)), std::nullopt, FormulaKind::Normal});
}

WorkbookBuilder& WorkbookBuilder::formula(std::string_view a1, std::string formula, CellValue cached,
                                          FormulaKind kind) {
    // A formula of any kind with a default-constructed cached value is allowed, for cells the
    // application never computed.
    return put(a1, Cell{std::move(cached), std::move(formula), kind});
}

WorkbookBuilder& WorkbookBuilder::name(std::string name, std::string refers_to, std::optional<std::string> scope) {
    // Names are appended in call order with no duplicate check, and the scope is stored as given.
    book_.defined_names.push_back(DefinedName{std::move(name), std::move(refers_to), std::move(scope)});
    return *this;
}

WorkbookBuilder& WorkbookBuilder::link(ExternalLink link) {
    book_.external_links.push_back(std::move(link));
    return *this;
}

WorkbookBuilder& WorkbookBuilder::warning(std::string text) {
    book_.parse_warnings.push_back(std::move(text));
    return *this;
}

}  // namespace cellvet

namespace cellvet::test {

Cell num(double x, std::optional<std::string> formula) {
    return Cell{CellValue::make_number(x), std::move(formula), FormulaKind::Normal};
}

Cell text(std::string s, std::optional<std::string> formula) {
    return Cell{CellValue::make_text(std::move(s)), std::move(formula), FormulaKind::Normal};
}

Cell empty_cell() { return Cell{}; }

Sheet make_sheet(std::string name, std::initializer_list<std::pair<const char*, Cell>> cells) {
    WorkbookBuilder builder;
    builder.sheet(std::move(name));
    for (const auto& [ref, cell] : cells) {
        // A formula cell keeps its formula, cached value and kind. A cell without a formula goes
        // through value(), so its formula_kind becomes Normal whatever it was.
        if (cell.formula)
            builder.formula(ref, cell.formula.str(), cell.value, cell.formula_kind);
        else
            builder.value(ref, cell.value);
    }
    // The builder holds exactly the one sheet added above, since put() only adds "Sheet1" when
    // there is none, so front() is that sheet.
    return std::move(builder.book().sheets.front());
}

Workbook make_workbook(std::vector<Sheet> sheets, std::vector<DefinedName> names,
                       std::vector<std::string> link_targets) {
    Workbook workbook;
    workbook.sheets = std::move(sheets);
    workbook.defined_names = std::move(names);
    // Each target becomes an ExternalLink with only target set and every other field left at its
    // default.
    for (std::string& target : link_targets) {
        ExternalLink link;
        link.target = std::move(target);
        workbook.external_links.push_back(std::move(link));
    }
    return workbook;
}

}  // namespace cellvet::test
