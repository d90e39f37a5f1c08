#include "workbook/load.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_set>

#include "workbook/app_properties.h"
#include "workbook/entry_grants.h"
#include "workbook/external_link.h"
#include "workbook/package.h"
#include "workbook/package_contents.h"
#include "workbook/shared_strings.h"
#include "workbook/table_part.h"
#include "workbook/workbook_part.h"
#include "workbook/worksheet.h"
#include "util/memory_grants.h"
#include "util/parallel.h"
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

// What reading one sheet gave, kept apart until the sheets are taken in
// order: read side by side, they must still add up exactly as a sequential
// load would, warnings and running totals included.
struct SheetRead {
    std::optional<std::string> part;    // the sheet's part, when it has one
    std::vector<std::string> warnings;  // in the order they were met
    std::optional<Error> read_error;    // the part could not be read
    uint64_t bytes_read = 0;            // the part's decompressed size
    TextBudget budget;                  // what this sheet's texts took, counted from zero
    std::optional<Result<Sheet>> sheet;  // absent when the read was skipped
};

// The smallest grant a sheet read side by side asks for.
constexpr uint64_t kMinSheetGrant = 65536;

// Reads one sheet entry's part. Chart, dialog and macro sheets are listed
// without cells; a sheet whose part cannot be found is kept empty and
// flagged, with a warning, so the rest of the workbook can still be read.
// Touches nothing but `out`, so sheets can be read at the same time. With
// `grants`, the part is read only within a grant of memory sized by what it
// declares; one that runs past it is left unread (`out.sheet` absent), to be
// read alone when it is taken.
void read_sheet(Package& package, const SheetEntry& entry, const SheetSources& sources, SheetRead& out,
                MemoryGrants* grants) {
    const RelationshipMap& rels = sources.rels;
    Sheet empty;
    empty.name = entry.name;
    empty.hidden = entry.hidden;
    if (sheet_part_kind(entry, rels) != SheetPartKind::Worksheet) {
        out.sheet = std::move(empty);
        return;
    }
    EntryExists exists = [&](std::string_view name) { return has_entry(package, name); };
    Result<std::string> name = locate_sheet_part(entry, rels, exists, sources.taken, sources.base_dir);
    if (!name) {
        out.warnings.push_back(name.error() + "; read as an empty sheet");
        empty.part_missing = true;
        out.sheet = std::move(empty);
        return;
    }
    out.part = *name;
    // The part's bytes may take twice their size while they grow, and its
    // cells about as much again while they are parsed.
    const uint64_t grant =
        std::min(std::max(declared_entry_size(package, *name), kMinSheetGrant), package.limits.max_entry_bytes);
    std::optional<MemoryGrant> held;
    Result<std::string> bytes = std::string();
    if (grants) {
        held.emplace(*grants, 3 * grant);
        Result<std::optional<std::string>> within = read_entry_within(package, *name, grant);
        if (!within) {
            out.read_error = Error{within.error()};
            return;
        }
        if (!*within) return;  // larger than it said: read alone, in order
        bytes = std::move(**within);
    } else {
        bytes = read_entry_uncounted(package, *name);
        if (!bytes) {
            out.read_error = Error{bytes.error()};
            return;
        }
    }
    out.bytes_read = bytes->size();
    out.budget.cap = package.limits.max_total_uncompressed;
    out.sheet = read_worksheet(*bytes, entry.name, entry.hidden, sources.strings, out.warnings, out.budget,
                               sources.date_system, package.limits);
}

// Adds one sheet read to the workbook, as the sequential load would have at
// this point: its warnings, its part's bytes, its texts and its tables.
Result<void> take_sheet(Package& package, const SheetEntry& entry, const SheetSources& sources, SheetRead& read,
                        TextBudget& budget, Workbook& workbook) {
    if (!read.read_error && !read.sheet) read_sheet(package, entry, sources, read, nullptr);
    if (read.read_error) return *read.read_error;
    if (read.part)
        if (Result<void> counted = count_read(package, read.bytes_read); !counted) return counted;
    // A sheet read on its own counted its texts from zero. When they fit in
    // what is left of the load's budget, nothing it did depended on the
    // budget; when they do not, the sequential load would have stopped inside
    // this sheet, so read it again against the real remainder to fail exactly
    // as that load would.
    if (read.budget.used > budget.cap || budget.used > budget.cap - read.budget.used) {
        Result<std::string> bytes = read_entry_uncounted(package, *read.part);
        if (!bytes) return Error{bytes.error()};
        Result<Sheet> again = read_worksheet(*bytes, entry.name, entry.hidden, sources.strings,
                                             workbook.parse_warnings, budget, sources.date_system, package.limits);
        if (!again) return Error{again.error()};
        read.sheet = std::move(again);
    } else {
        budget.used += read.budget.used;
        for (std::string& warning : read.warnings) workbook.parse_warnings.push_back(std::move(warning));
    }
    Result<Sheet>& sheet = *read.sheet;
    if (!sheet) return Error{sheet.error()};
    if (read.part)
        if (Result<void> tables = read_sheet_tables(package, *read.part, uint32_t(workbook.sheets.size()), workbook);
            !tables)
            return tables;
    return {};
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
    // Sheets are read side by side, then taken strictly in order. Reading
    // stops early once a sheet has failed or what was read is over a cap
    // (a sequential load would have stopped by then); any sheet the order
    // still reaches without a read is read when it is taken.
    std::vector<SheetRead> reads(part->sheets.size());
    std::atomic<size_t> first_failed{reads.size()};
    std::atomic<bool> over_caps{false};
    std::atomic<uint64_t> bytes_read{0}, text_bytes{0}, cells_read{0};
    auto pass_cap = [&over_caps](std::atomic<uint64_t>& total, uint64_t n, uint64_t cap) {
        if (total.fetch_add(n) + n > cap) over_caps = true;
    };
    MemoryGrants grants(parallel_read_share(limits));
    const bool side_by_side = limits.threads > 1 && reads.size() > 1;
    for_each_index(reads.size(), limits.threads, [&](size_t i) {
        if (i > first_failed.load() || over_caps.load()) return;
        SheetRead& read = reads[i];
        read_sheet(package, part->sheets[i], sources, read, side_by_side ? &grants : nullptr);
        if (!read.read_error && !read.sheet) return;
        pass_cap(bytes_read, read.bytes_read, limits.max_total_uncompressed);
        pass_cap(text_bytes, read.budget.used, limits.max_total_uncompressed);
        if (read.sheet && *read.sheet) pass_cap(cells_read, (*read.sheet)->cells.size(), limits.max_cells_per_workbook);
        if (read.read_error || !*read.sheet) {
            size_t seen = first_failed.load();
            while (i < seen && !first_failed.compare_exchange_weak(seen, i)) {
            }
        }
    });
    for (size_t i = 0; i < reads.size(); ++i) {
        if (Result<void> taken = take_sheet(package, part->sheets[i], sources, reads[i], budget, workbook); !taken)
            return Error{taken.error()};
        Sheet& sheet = reads[i].sheet->value();
        // Checked per sheet: the sheet's own cap bounds what one sheet can add.
        cells += sheet.cells.size();
        if (cells > limits.max_cells_per_workbook)
            return Error{"workbook has more than " + std::to_string(limits.max_cells_per_workbook) + " cells"};
        workbook.sheets.push_back(std::move(sheet));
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
    workbook.date1904 = part->date_system == DateSystem::From1904;
    workbook.calc_mode_manual = part->calc_mode_manual;
    workbook.source_file = package.file;
    workbook.package = survey_package(package);
    // Read last and only if sound: a file without it, or with a broken one,
    // loads as before.
    if (has_entry(package, "docProps/app.xml"))
        if (Result<std::string> bytes = read_entry(package, "docProps/app.xml"))
            workbook.application = parse_application_name(*bytes);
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
