// xl/workbook.xml and its relationships: the sheet list, defined names,
// calculation flags and external references, and the package entries that
// hold each sheet and each external link.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"
#include "model/model.h"
#include "workbook/package.h"
#include "workbook/part_values.h"

namespace cellvet {

// One <sheet> element, kept until the worksheets are read.
struct SheetEntry {
    std::string name;
    uint32_t sheet_id = 0;
    std::string rel_id;
    bool hidden = false;
};

struct WorkbookPart {
    std::vector<SheetEntry> sheets;
    std::vector<DefinedName> defined_names;
    std::vector<std::string> external_refs;  // relationship ids, document order
    bool full_calc_on_load = false;
    bool calc_mode_manual = false;
    DateSystem date_system = DateSystem::From1900;  // from workbookPr
};

struct Relationship {
    std::string type;  // tells chart, dialog and macro sheets from worksheets
    std::string target;
};
using RelationshipMap = std::unordered_map<std::string, Relationship>;

// Whether the package holds an entry of exactly this name.
using EntryExists = std::function<bool(std::string_view)>;

Result<WorkbookPart> parse_workbook_part(std::string_view bytes, const LoadLimits& limits = {});
Result<RelationshipMap> parse_relationships(std::string_view bytes);

// The package entry named by a Target of the workbook part's relationships;
// `base_dir` is the folder of the workbook part ("xl/" in nearly every file).
std::string resolve_target(std::string_view target, std::string_view base_dir = "xl/");

// The entry of the workbook part: the package's officeDocument relationship
// in _rels/.rels (`package_rels`, empty when that part is missing), else
// xl/workbook.xml.
std::string locate_workbook_part(std::string_view package_rels, const EntryExists& exists);

// The folder of a part's entry name, with its trailing '/' ("" at the root),
// and the entry of that part's relationships.
std::string part_folder(std::string_view entry);
// `target` read from the folder `base_dir` (a leading '/' starts at the
// package root), with "." and ".." segments worked out; ".." never climbs
// above the root: "../tables/table1.xml" from "xl/worksheets/" is
// "xl/tables/table1.xml".
std::string join_part_path(std::string_view base_dir, std::string_view target);
std::string relationships_entry(std::string_view entry);

// What kind of sheet a relationship type names. Chart, dialog and macro
// sheets are listed without cells.
enum class SheetPartKind { Worksheet, Chartsheet, Dialogsheet, Macrosheet };
SheetPartKind sheet_part_kind(const SheetEntry& sheet, const RelationshipMap& rels);

// The target of the first relationship whose type ends with `/{type_suffix}`.
std::optional<std::string> find_relationship_target(const RelationshipMap& rels, std::string_view type_suffix);

// The entries the sheets' relationships name, whether or not they exist.
std::unordered_set<std::string> sheet_relationship_targets(const std::vector<SheetEntry>& sheets,
                                                          const RelationshipMap& rels,
                                                          std::string_view base_dir = "xl/");

// The entry holding a sheet: its relationship's target, else
// xl/worksheets/sheet{sheetId}.xml unless another sheet's relationship names
// that entry (`taken`: a sheet saved without a part, r:id="", must not show
// another sheet's cells), else an error naming the first.
Result<std::string> locate_sheet_part(const SheetEntry& sheet, const RelationshipMap& rels,
                                      const EntryExists& exists, const std::unordered_set<std::string>& taken,
                                      std::string_view base_dir = "xl/");

struct ExternalLinkPart {
    std::string entry;   // package entry name
    std::string target;  // the Target as written
};

// The part of an external reference; nothing when the id is unknown (silently)
// or the part is missing (with a warning appended to `warnings`).
std::optional<ExternalLinkPart> locate_external_link_part(std::string_view rel_id, const RelationshipMap& rels,
                                                          const EntryExists& exists,
                                                          std::vector<std::string>& warnings,
                                                          std::string_view base_dir = "xl/");

}  // namespace cellvet
