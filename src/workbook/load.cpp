#include "workbook/load.h"

#include "workbook/external_link.h"
#include "workbook/package.h"
#include "workbook/shared_strings.h"
#include "workbook/workbook_part.h"
#include "workbook/worksheet.h"
#include "workbook/zip_source.h"

namespace cellvet {
namespace {

// Parses an optional part with `parse`, or gives an empty value when the
// package does not have it.
template <class T, class Parse>
Result<T> read_optional_part(Package& package, std::string_view name, Parse parse) {
    if (!has_entry(package, name)) return T{};
    Result<std::string> bytes = read_entry(package, name);
    if (!bytes) return Error{bytes.error()};
    return parse(*bytes);
}

Result<Workbook> load_package(Package& package) {
    EntryExists exists = [&](std::string_view name) { return has_entry(package, name); };

    Result<WorkbookPart> part = [&]() -> Result<WorkbookPart> {
        Result<std::string> bytes = read_entry(package, "xl/workbook.xml");
        if (!bytes) return Error{bytes.error()};
        return parse_workbook_part(*bytes);
    }();
    if (!part) return Error{part.error()};
    if (part->sheets.empty()) return Error{"workbook has no sheets"};

    Result<RelationshipMap> rels =
        read_optional_part<RelationshipMap>(package, "xl/_rels/workbook.xml.rels", parse_relationships);
    if (!rels) return Error{rels.error()};
    Result<SharedStrings> strings =
        read_optional_part<SharedStrings>(package, "xl/sharedStrings.xml", parse_shared_strings);
    if (!strings) return Error{strings.error()};

    Workbook workbook;
    TextBudget budget;
    uint64_t cells = 0;
    workbook.sheets.reserve(part->sheets.size());
    for (const SheetEntry& entry : part->sheets) {
        Result<std::string> name = locate_sheet_part(entry, *rels, exists);
        if (!name) return Error{name.error()};
        Result<std::string> bytes = read_entry(package, *name);
        if (!bytes) return Error{bytes.error()};
        Result<Sheet> sheet = read_worksheet(*bytes, entry.name, entry.hidden, *strings, workbook.parse_warnings,
                                              budget);
        if (!sheet) return Error{sheet.error()};
        // Checked per sheet: the sheet's own cap bounds what one sheet can add.
        cells += sheet->cells.size();
        if (cells > LoadLimits::max_cells_per_workbook)
            return Error{"workbook has more than " + std::to_string(LoadLimits::max_cells_per_workbook) + " cells"};
        workbook.sheets.push_back(std::move(*sheet));
    }

    for (const std::string& id : part->external_refs) {
        auto link = locate_external_link_part(id, *rels, exists, workbook.parse_warnings);
        if (!link) continue;
        Result<std::string> bytes = read_entry(package, link->entry);
        if (!bytes) return Error{bytes.error()};
        Result<ExternalLink> parsed = parse_external_link(*bytes, link->target, *strings, workbook.parse_warnings, budget);
        if (!parsed) return Error{parsed.error()};
        workbook.external_links.push_back(std::move(*parsed));
    }

    workbook.defined_names = std::move(part->defined_names);
    workbook.full_calc_on_load = part->full_calc_on_load;
    workbook.calc_mode_manual = part->calc_mode_manual;
    return workbook;
}

}  // namespace

Result<Workbook> load_workbook(const std::string& path) {
    Result<Package> opened = open_package(path);
    if (!opened) return Error{opened.error()};
    return load_package(*opened);
}

Result<Workbook> load_workbook_fd(int fd, const std::string& label) {
    Result<Package> opened = open_package_fd(fd, label);
    if (!opened) return Error{opened.error()};
    return load_package(*opened);
}

Result<Workbook> load_workbook_bytes(std::string bytes, const std::string& label) {
    Result<Package> opened = open_package(memory_zip_source(std::move(bytes)), label);
    if (!opened) return Error{opened.error()};
    return load_package(*opened);
}

}  // namespace cellvet
