#include "support/workbook_builder.h"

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
    if (!addr || book_.sheets.empty()) throw std::invalid_argument("bad test cell " + std::string(a1));
    CellMap& cells = book_.sheets.back().cells;
    cells.insert_or_assign(*addr, std::move(cell));
    cells.finish();
    return *this;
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
    return put(a1, Cell{std::move(cached), std::move(formula), kind});
}

WorkbookBuilder& WorkbookBuilder::name(std::string name, std::string refers_to, std::optional<std::string> scope) {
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
