/*
 * Builds every lookup table of a WorkbookBinding once, in its constructor, from a workbook it
 * keeps by reference. Sheets, tables and defined names go into maps keyed by text compared
 * ignoring ASCII case, and each name's text is trimmed and parsed into the binding's own arena.
 * After that the lookups only read these maps: find_name tries the sheet-local key before the
 * workbook key, and table_at scans one sheet's tables in workbook order.
 */
#include "bind/workbook_binding.h"

#include "formula/parser.h"
#include "formula/translate.h"
#include "util/integer_text.h"

namespace cellvet {

std::string_view name_formula_text(std::string_view refers_to) {
    refers_to = trim_ws(refers_to);
    // Only one '=' goes, and only after trimming: " =A1" becomes "A1", while "==A1" keeps "=A1".
    if (!refers_to.empty() && refers_to.front() == '=') refers_to.remove_prefix(1);
    return refers_to;
}

WorkbookBinding::WorkbookBinding(const Workbook& workbook) : workbook_(workbook) {
    sheets_.reserve(workbook.sheets.size());
    // try_emplace keeps the first of two sheet names equal ignoring case, so find_sheet returns
    // the lower index.
    for (size_t i = 0; i < workbook.sheets.size(); ++i) sheets_.try_emplace(workbook.sheets[i].name, uint32_t(i));

    // A name matches the first table that has it as either name.
    sheet_tables_.resize(workbook.sheets.size());
    for (size_t i = 0; i < workbook.tables.size(); ++i) {
        const Table& table = workbook.tables[i];
        tables_.try_emplace(table.display_name, uint32_t(i));
        tables_.try_emplace(table.name, uint32_t(i));
        // A table whose sheet index is out of range stays out of sheet_tables_, so table_at never
        // finds it, though find_table still does.
        if (table.sheet < sheet_tables_.size()) sheet_tables_[table.sheet].push_back(uint32_t(i));
    }

    const std::vector<DefinedName>& defined = workbook.defined_names;
    names_.reserve(defined.size());
    scoped_names_.reserve(defined.size());
    first_names_.reserve(defined.size());
    for (size_t i = 0; i < defined.size(); ++i) {
        BoundName bound;
        bound.text = name_formula_text(defined[i].refers_to);
        // A scope naming no sheet binds to none, so nothing finds the name
        // through it, as nothing in the application could.
        uint32_t scope = kWorkbookScope;
        if (defined[i].scope) {
            std::optional<uint32_t> sheet = find_sheet(*defined[i].scope);
            // An unknown sheet maps to kWorkbookScope - 1 rather than to the workbook key, so the
            // name does not become workbook-wide.
            bound.scope = sheet.value_or(kWorkbookScope - 1);
            scope = *bound.scope;
        }
        bound.relative = has_relative_references(bound.text);
        // A text that fails to parse leaves tree empty, yet the name is still indexed and counted.
        if (Result<ExprId> tree = parse_formula(name_arena_, bound.text)) bound.tree = *tree;
        // The first of two names alike wins, as everywhere else in the reader.
        scoped_names_.try_emplace(ScopedName{scope, defined[i].name}, uint32_t(i));
        first_names_.try_emplace(defined[i].name, uint32_t(i));
        // names_ grows in defined_names order, so the index stored in both maps also serves name()
        // and name_tree().
        names_.push_back(bound);
    }
}

std::optional<uint32_t> WorkbookBinding::find_sheet(std::string_view name) const {
    auto it = sheets_.find(name);
    if (it == sheets_.end()) return std::nullopt;
    return it->second;
}

std::optional<uint32_t> WorkbookBinding::find_name(std::string_view name, uint32_t sheet,
                                                   std::optional<std::string_view> qualifier) const {
    // A qualifier naming no sheet turns into the workbook key, so only workbook-wide names match:
    // Nope!Rate finds a workbook-wide Rate.
    if (qualifier) sheet = find_sheet(*qualifier).value_or(kWorkbookScope);
    if (sheet != kWorkbookScope)
        if (auto it = scoped_names_.find(ScopedName{sheet, name}); it != scoped_names_.end()) return it->second;
    // Reached when the sheet has no local name of that spelling, or when only the workbook scope
    // is searched.
    if (auto it = scoped_names_.find(ScopedName{kWorkbookScope, name}); it != scoped_names_.end()) return it->second;
    return std::nullopt;
}

std::optional<Expr> WorkbookBinding::name_tree(uint32_t index) const {
    const std::optional<ExprId>& root = names_[index].tree;
    if (!root) return std::nullopt;
    return Expr(name_arena_, *root);
}

const Table* WorkbookBinding::find_table(std::string_view name) const {
    auto it = tables_.find(name);
    return it == tables_.end() ? nullptr : &workbook_.tables[it->second];
}

const Table* WorkbookBinding::table_at(uint32_t sheet, CellAddr at) const {
    if (sheet >= sheet_tables_.size()) return nullptr;
    for (uint32_t index : sheet_tables_[sheet]) {
        const CellRange& r = workbook_.tables[index].range;
        // Bounds are inclusive on all four sides, and the first table in workbook order that holds
        // the cell wins.
        if (at.row >= r.first_row && at.row <= r.last_row && at.col >= r.first_col && at.col <= r.last_col)
            return &workbook_.tables[index];
    }
    return nullptr;
}

const ExternalLink* WorkbookBinding::find_external_link(std::string_view book) const {
    const std::optional<uint64_t> n = parse_u64(book);
    const std::vector<ExternalLink>& links = workbook_.external_links;
    // The number is one-based: "1" gives links[0]. "0", a non-number or a number past the link
    // count gives null.
    if (!n || *n < 1 || *n > links.size()) return nullptr;
    return &links[*n - 1];
}

std::optional<uint32_t> WorkbookBinding::find_external_sheet(const ExternalLink& link, std::string_view sheet) {
    // Linear scan; the first sheet that matches ignoring ASCII case wins.
    for (size_t i = 0; i < link.sheet_names.size(); ++i)
        if (ascii_iequal(link.sheet_names[i], sheet)) return uint32_t(i);
    return std::nullopt;
}

}  // namespace cellvet
