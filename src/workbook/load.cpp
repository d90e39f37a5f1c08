#include "workbook/load.h"

#include <algorithm>
#include <unordered_set>

#include "workbook/external_link.h"
#include "workbook/package.h"
#include "workbook/shared_strings.h"
#include "workbook/table_part.h"
#include "workbook/workbook_part.h"
#include "workbook/worksheet.h"
#include "zip/zip_source.h"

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

// The tables of the sheet stored in `entry`, through the sheet's
// relationships. A table part that is missing or unreadable only costs its
// structured references, so it is a warning, not a failed load.
Result<void> read_sheet_tables(Package& package, const std::string& entry, uint32_t sheet, Workbook& workbook) {
    std::string rels_name = relationships_entry(entry);
    if (!has_entry(package, rels_name)) return {};
    Result<std::string> rels_bytes = read_entry(package, rels_name);
    if (!rels_bytes) return Error{rels_bytes.error()};
    Result<RelationshipMap> rels = parse_relationships(*rels_bytes);
    if (!rels) {
        workbook.parse_warnings.push_back("relationships of " + entry + " could not be read: " + rels.error());
        return {};
    }
    // Relationship ids are unordered; the part names keep the tables in a stable order.
    std::vector<std::string> parts;
    for (const auto& [id, rel] : *rels)
        if (is_table_relationship(rel.type)) parts.push_back(join_part_path(part_folder(entry), rel.target));
    std::sort(parts.begin(), parts.end());
    for (const std::string& part : parts) {
        if (!has_entry(package, part)) {
            workbook.parse_warnings.push_back("table part " + part + " is missing");
            continue;
        }
        Result<std::string> bytes = read_entry(package, part);
        if (!bytes) return Error{bytes.error()};
        Result<Table> table = parse_table_part(*bytes);
        if (!table) {
            workbook.parse_warnings.push_back("table part " + part + " could not be read: " + table.error());
            continue;
        }
        table->sheet = sheet;
        workbook.tables.push_back(std::move(*table));
    }
    return {};
}

// What every sheet is read against.
struct SheetSources {
    const RelationshipMap& rels;
    const std::string& base_dir;
    const SharedStrings& strings;
    DateSystem date_system;
    std::unordered_set<std::string> taken;  // entries named by the sheets' relationships
};

// Reads one sheet entry's part. Chart, dialog and macro sheets are listed
// without cells; a sheet whose part cannot be found is kept empty and
// flagged, with a warning, so the rest of the workbook can still be read.
Result<Sheet> load_sheet(Package& package, const SheetEntry& entry, uint32_t index, const SheetSources& sources,
                         Workbook& workbook, TextBudget& budget) {
    const RelationshipMap& rels = sources.rels;
    Sheet empty;
    empty.name = entry.name;
    empty.hidden = entry.hidden;
    if (sheet_part_kind(entry, rels) != SheetPartKind::Worksheet) return empty;
    EntryExists exists = [&](std::string_view name) { return has_entry(package, name); };
    Result<std::string> name = locate_sheet_part(entry, rels, exists, sources.taken, sources.base_dir);
    if (!name) {
        workbook.parse_warnings.push_back(name.error() + "; read as an empty sheet");
        empty.part_missing = true;
        return empty;
    }
    Result<std::string> bytes = read_entry(package, *name);
    if (!bytes) return Error{bytes.error()};
    Result<Sheet> sheet =
        read_worksheet(*bytes, entry.name, entry.hidden, sources.strings, workbook.parse_warnings, budget,
                       sources.date_system, package.limits);
    if (!sheet) return sheet;
    if (Result<void> tables = read_sheet_tables(package, *name, index, workbook); !tables) return Error{tables.error()};
    return sheet;
}

Result<Workbook> load_package(Package& package) {
    const LoadLimits& limits = package.limits;
    EntryExists exists = [&](std::string_view name) { return has_entry(package, name); };

    Result<std::string> package_rels = read_optional_part<std::string>(
        package, "_rels/.rels", [](std::string& bytes) -> Result<std::string> { return std::move(bytes); });
    if (!package_rels) return Error{package_rels.error()};
    const std::string workbook_entry = locate_workbook_part(*package_rels, exists);
    const std::string base_dir = part_folder(workbook_entry);

    Result<WorkbookPart> part = [&]() -> Result<WorkbookPart> {
        Result<std::string> bytes = read_entry(package, workbook_entry);
        if (!bytes) return Error{bytes.error()};
        return parse_workbook_part(*bytes, limits);
    }();
    if (!part) return Error{part.error()};
    if (part->sheets.empty()) return Error{"workbook has no sheets"};

    Result<RelationshipMap> rels =
        read_optional_part<RelationshipMap>(package, relationships_entry(workbook_entry), parse_relationships);
    if (!rels) return Error{rels.error()};
    std::string strings_entry = "xl/sharedStrings.xml";
    if (auto target = find_relationship_target(*rels, "sharedStrings")) {
        std::string named = resolve_target(*target, base_dir);
        if (has_entry(package, named)) strings_entry = std::move(named);
    }
    Result<SharedStrings> strings = read_optional_part<SharedStrings>(
        package, strings_entry, [&limits](std::string_view bytes) { return parse_shared_strings(bytes, limits); });
    if (!strings) return Error{strings.error()};

    Workbook workbook;
    TextBudget budget{limits.max_total_uncompressed};
    uint64_t cells = 0;
    workbook.sheets.reserve(part->sheets.size());
    const SheetSources sources{*rels, base_dir, *strings, part->date_system,
                               sheet_relationship_targets(part->sheets, *rels, base_dir)};
    for (const SheetEntry& entry : part->sheets) {
        Result<Sheet> sheet = load_sheet(package, entry, uint32_t(workbook.sheets.size()), sources, workbook, budget);
        if (!sheet) return Error{sheet.error()};
        // Checked per sheet: the sheet's own cap bounds what one sheet can add.
        cells += sheet->cells.size();
        if (cells > limits.max_cells_per_workbook)
            return Error{"workbook has more than " + std::to_string(limits.max_cells_per_workbook) + " cells"};
        workbook.sheets.push_back(std::move(*sheet));
    }

    for (const std::string& id : part->external_refs) {
        auto link = locate_external_link_part(id, *rels, exists, workbook.parse_warnings, base_dir);
        if (!link) continue;
        Result<std::string> bytes = read_entry(package, link->entry);
        if (!bytes) return Error{bytes.error()};
        Result<ExternalLink> parsed = parse_external_link(*bytes, link->target, *strings, workbook.parse_warnings);
        if (!parsed) return Error{parsed.error()};
        workbook.external_links.push_back(std::move(*parsed));
    }

    workbook.defined_names = std::move(part->defined_names);
    workbook.full_calc_on_load = part->full_calc_on_load;
    workbook.calc_mode_manual = part->calc_mode_manual;
    workbook.source_file = package.file;
    return workbook;
}

}  // namespace

Result<Workbook> load_workbook(const std::string& path, const LoadLimits& limits) {
    Result<Package> opened = open_package(path, limits);
    if (!opened) return Error{opened.error()};
    return load_package(*opened);
}

Result<Workbook> load_workbook_fd(int fd, const std::string& label, const LoadLimits& limits) {
    Result<Package> opened = open_package_fd(fd, label, limits);
    if (!opened) return Error{opened.error()};
    return load_package(*opened);
}

Result<Workbook> load_workbook_bytes(std::string bytes, const std::string& label, const LoadLimits& limits) {
    Result<Package> opened = open_package(memory_zip_source(std::move(bytes)), label, limits);
    if (!opened) return Error{opened.error()};
    return load_package(*opened);
}

}  // namespace cellvet
