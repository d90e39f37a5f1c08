// xl/workbook.xml and its relationships: the sheet list, defined names,
// calculation flags and external references, and the package entries that
// hold each sheet and each external link.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"
#include "model/model.h"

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
};

struct Relationship {
    std::string type;  // kept, never consulted
    std::string target;
};
using RelationshipMap = std::unordered_map<std::string, Relationship>;

// Whether the package holds an entry of exactly this name.
using EntryExists = std::function<bool(std::string_view)>;

Result<WorkbookPart> parse_workbook_part(std::string_view bytes);
Result<RelationshipMap> parse_relationships(std::string_view bytes);

// The package entry named by a Target of xl/_rels/workbook.xml.rels.
std::string resolve_target(std::string_view target);

// The entry holding a sheet: its relationship's target, else
// xl/worksheets/sheet{sheetId}.xml, else an error naming the first.
Result<std::string> locate_sheet_part(const SheetEntry& sheet, const RelationshipMap& rels,
                                      const EntryExists& exists);

struct ExternalLinkPart {
    std::string entry;   // package entry name
    std::string target;  // the Target as written
};

// The part of an external reference; nothing when the id is unknown (silently)
// or the part is missing (with a warning appended to `warnings`).
std::optional<ExternalLinkPart> locate_external_link_part(std::string_view rel_id, const RelationshipMap& rels,
                                                          const EntryExists& exists,
                                                          std::vector<std::string>& warnings);

}  // namespace cellvet
