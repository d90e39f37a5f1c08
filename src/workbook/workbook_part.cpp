/*
 * Reads the workbook part and the relationship parts around it, and turns relationship targets
 * into package entry names. parse_workbook_part streams xl/workbook.xml through
 * WorkbookPartHandler, and parse_relationships builds an Id-keyed map from a .rels part.
 * locate_workbook_part picks the workbook entry, relationships_entry names the .rels part beside
 * any entry, and resolve_target and join_part_path map targets to entries. locate_sheet_part takes
 * the set built by sheet_relationship_targets, so a sheet that falls back to a default entry
 * cannot take another sheet's part.
 */
#include "workbook/workbook_part.h"

#include <vector>

#include "util/text.h"
#include "workbook/package.h"
#include "workbook/part_values.h"
#include "xml/xml_reader.h"

namespace cellvet {
namespace {

// The application writes sheet names of up to 31 characters and defined
// names of up to 255; a longer name would be echoed into every report that
// mentions it, so it is cut there and marked with an ellipsis.
constexpr size_t kMaxNameChars = 255;

std::string read_name(std::optional<std::string_view> value) {
    std::string_view name = value.value_or("");
    // Byte size bounds character count, so names of at most 255 bytes skip the count; a longer
    // name is cut to 255 characters plus the ellipsis, 256 in all.
    if (name.size() <= kMaxNameChars || count_chars(name) <= kMaxNameChars) return std::string(name);
    return std::string(first_chars(name, kMaxNameChars)) + "\u2026";
}

// Holds parse state across events: `pending` is the <definedName> whose text is being gathered,
// and `in_defined_names` admits only definedName elements inside <definedNames>.
struct WorkbookPartHandler {
    WorkbookPart part;
    uint64_t max_sheets = 0;
    bool in_defined_names = false;
    std::optional<DefinedName> pending;

    void start_defined_name(const XmlEvent& e) {
        DefinedName name;
        name.name = read_name(e.attribute("name"));
        if (auto local = e.attribute("localSheetId")) {
            auto index = parse_u32(*local);
            // localSheetId indexes the sheets read so far, so it resolves only when <sheets> came
            // first; an index past them leaves `scope` unset.
            if (index && *index < part.sheets.size()) name.scope = part.sheets[*index].name;
        }
        if (auto hidden = e.attribute("hidden")) name.hidden = *hidden == "1" || *hidden == "true";
        pending = std::move(name);
        // An empty <definedName/> is finished at once with an empty formula.
        if (e.kind == XmlEventKind::Empty) finish_defined_name();
    }

    void finish_defined_name() {
        // The formula may arrive in several text events, so whitespace is trimmed only once all of
        // it is joined.
        pending->refers_to = std::string(trim_ws(pending->refers_to));
        part.defined_names.push_back(std::move(*pending));
        pending.reset();
    }

    Result<void> operator()(const XmlEvent& e, const XmlReader&) {
        switch (e.kind) {
            case XmlEventKind::Start:
            case XmlEventKind::Empty:
                if (e.name == "sheet") {
                    // The cap is checked before adding, so a workbook with exactly max_sheets
                    // sheets is accepted.
                    if (part.sheets.size() >= max_sheets)
                        return Error{"workbook has more than " + std::to_string(max_sheets) + " sheets"};
                    SheetEntry sheet;
                    sheet.name = read_name(e.attribute("name"));
                    // A missing or unreadable sheetId becomes 0.
                    sheet.sheet_id = parse_u32(e.attribute("sheetId").value_or("")).value_or(0);
                    sheet.rel_id = std::string(e.attribute("id").value_or(""));
                    auto state = e.attribute("state");
                    // Only an absent state or "visible" leaves a sheet shown; "hidden",
                    // "veryHidden" or any other value hides it.
                    sheet.hidden = state && *state != "visible";
                    part.sheets.push_back(std::move(sheet));
                } else if (e.name == "definedNames") {
                    in_defined_names = e.kind == XmlEventKind::Start;
                } else if (e.name == "definedName") {
                    if (in_defined_names) start_defined_name(e);
                } else if (e.name == "calcPr") {
                    auto full = e.attribute("fullCalcOnLoad");
                    if (full && (*full == "1" || *full == "true")) part.full_calc_on_load = true;
                    if (e.attribute("calcMode") == "manual") part.calc_mode_manual = true;
                } else if (e.name == "workbookPr") {
                    auto is_set = [](std::optional<std::string_view> v) { return v && (*v == "1" || *v == "true"); };
                    auto compatibility = e.attribute("dateCompatibility");
                    // date1904 wins over dateCompatibility; an absent dateCompatibility keeps
                    // From1900, while any value other than "1" or "true" selects From1900Plain.
                    if (is_set(e.attribute("date1904"))) part.date_system = DateSystem::From1904;
                    else if (compatibility && !is_set(compatibility)) part.date_system = DateSystem::From1900Plain;
                } else if (e.name == "externalReference") {
                    if (auto id = e.attribute("id")) part.external_refs.emplace_back(*id);
                }
                break;
            case XmlEventKind::End:
                if (e.name == "definedNames") in_defined_names = false;
                else if (e.name == "definedName" && pending) finish_defined_name();
                break;
            case XmlEventKind::Text:
                // Text is gathered only while a defined name is open, so text elsewhere in the
                // part is ignored.
                if (pending) pending->refers_to += e.text;
                break;
            case XmlEventKind::EndOfDocument: break;
        }
        return {};
    }
};

}  // namespace

Result<WorkbookPart> parse_workbook_part(std::string_view bytes, const LoadLimits& limits) {
    WorkbookPartHandler handler;
    handler.max_sheets = limits.max_sheets;
    Result<void> r = read_xml(bytes, handler);
    if (!r) return Error{r.error()};
    return std::move(handler.part);
}

Result<RelationshipMap> parse_relationships(std::string_view bytes) {
    RelationshipMap rels;
    Result<void> r = read_xml(bytes, [&](const XmlEvent& e, const XmlReader&) -> Result<void> {
        if (!e.is_open("Relationship")) return {};
        auto id = e.attribute("Id");
        // A Relationship without an Id cannot be looked up and is skipped; a repeated Id keeps the
        // later element.
        if (!id || id->empty()) return {};
        rels[std::string(*id)] = Relationship{std::string(e.attribute("Type").value_or("")),
                                              std::string(e.attribute("Target").value_or(""))};
        return {};
    });
    if (!r) return Error{r.error()};
    return rels;
}

// `target` read from the folder `base_dir` (a leading '/' starts at the
// package root), with "." and ".." segments worked out; ".." never climbs
// above the root.
std::string join_part_path(std::string_view base_dir, std::string_view target) {
    std::vector<std::string_view> segments;
    auto push_segments = [&](std::string_view path) {
        while (!path.empty()) {
            size_t slash = path.find('/');
            std::string_view segment = path.substr(0, slash);
            // ".." pops a segment, while empty and "." segments are skipped, so "a//b/./c" gives
            // "a/b/c" and the result never starts or ends with '/'.
            if (segment == "..") {
                if (!segments.empty()) segments.pop_back();
            } else if (!segment.empty() && segment != ".") {
                segments.push_back(segment);
            }
            if (slash == std::string_view::npos) break;
            path.remove_prefix(slash + 1);
        }
    };
    // An absolute target ignores `base_dir`: "/xl/workbook.xml" from any folder is
    // "xl/workbook.xml".
    if (target.empty() || target.front() != '/') push_segments(base_dir);
    push_segments(target);
    std::string out;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '/';
        out += segments[i];
    }
    return out;
}

namespace {

bool ends_with_type(std::string_view type, std::string_view suffix) {
    // The suffix must be a whole last segment: ".../chartsheet" matches "chartsheet", but
    // ".../xlMacrosheet" does not match "Macrosheet", since no '/' comes before it.
    return type.size() > suffix.size() && type.ends_with(suffix) && type[type.size() - suffix.size() - 1] == '/';
}

}  // namespace

std::string resolve_target(std::string_view target, std::string_view base_dir) {
    // Workbooks in xl/ keep the long-standing reading of their targets.
    if (base_dir != "xl/") return join_part_path(base_dir, target);
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    // For xl/, leading slashes are dropped, a target starting with xl/ is kept, leading ../ steps
    // go to the package root, and anything else goes under xl/: "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml" and "../customXml/item1.xml" becomes "customXml/item1.xml".
    if (target.starts_with("xl/")) return std::string(target);
    if (target.starts_with("../")) {
        while (target.starts_with("../")) target.remove_prefix(3);
        return std::string(target);
    }
    return "xl/" + std::string(target);
}

std::optional<std::string> find_relationship_target(const RelationshipMap& rels, std::string_view type_suffix) {
    // The map is unordered: of several matches the smallest Id wins, so the
    // choice does not depend on hashing.
    const std::string* best_id = nullptr;
    const std::string* target = nullptr;
    for (const auto& [id, rel] : rels) {
        if (!ends_with_type(rel.type, type_suffix)) continue;
        // Ids compare as strings, so between rId2 and rId10 it is rId10 that wins.
        if (!best_id || id < *best_id) {
            best_id = &id;
            target = &rel.target;
        }
    }
    if (!target) return std::nullopt;
    return *target;
}

std::string locate_workbook_part(std::string_view package_rels, const EntryExists& exists) {
    const std::string fallback = "xl/workbook.xml";
    // An empty or unreadable rels part, no officeDocument relationship, or a target with no entry
    // all give xl/workbook.xml.
    if (package_rels.empty()) return fallback;
    Result<RelationshipMap> rels = parse_relationships(package_rels);
    if (!rels) return fallback;
    auto target = find_relationship_target(*rels, "officeDocument");
    if (!target) return fallback;
    // The target is read from the package root, so "xl/workbook.xml" and "/xl/workbook.xml" give
    // the same entry.
    std::string entry = join_part_path("", *target);
    return exists(entry) ? entry : fallback;
}

std::string part_folder(std::string_view entry) {
    size_t slash = entry.rfind('/');
    // "xl/workbook.xml" gives "xl/", and an entry at the root gives "".
    return slash == std::string_view::npos ? std::string() : std::string(entry.substr(0, slash + 1));
}

std::string relationships_entry(std::string_view entry) {
    size_t slash = entry.rfind('/');
    std::string_view file = slash == std::string_view::npos ? entry : entry.substr(slash + 1);
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; a root entry "book.xml" gives
    // "_rels/book.xml.rels".
    return part_folder(entry) + "_rels/" + std::string(file) + ".rels";
}

SheetPartKind sheet_part_kind(const SheetEntry& sheet, const RelationshipMap& rels) {
    auto rel = rels.find(sheet.rel_id);
    // A sheet with no relationship is treated as an ordinary worksheet.
    if (rel == rels.end()) return SheetPartKind::Worksheet;
    const std::string& type = rel->second.type;
    if (ends_with_type(type, "chartsheet")) return SheetPartKind::Chartsheet;
    if (ends_with_type(type, "dialogsheet")) return SheetPartKind::Dialogsheet;
    if (ends_with_type(type, "xlMacrosheet") || ends_with_type(type, "xlIntlMacrosheet"))
        return SheetPartKind::Macrosheet;
    return SheetPartKind::Worksheet;
}

std::unordered_set<std::string> sheet_relationship_targets(const std::vector<SheetEntry>& sheets,
                                                          const RelationshipMap& rels, std::string_view base_dir) {
    std::unordered_set<std::string> targets;
    // Sheets whose rel_id is not in the map add nothing.
    for (const SheetEntry& sheet : sheets)
        if (auto rel = rels.find(sheet.rel_id); rel != rels.end())
            targets.insert(resolve_target(rel->second.target, base_dir));
    return targets;
}

Result<std::string> locate_sheet_part(const SheetEntry& sheet, const RelationshipMap& rels,
                                      const EntryExists& exists, const std::unordered_set<std::string>& taken,
                                      std::string_view base_dir) {
    auto rel = rels.find(sheet.rel_id);
    std::string primary =
        resolve_target(rel == rels.end() ? std::string_view() : rel->second.target, base_dir);
    if (exists(primary)) return primary;
    // The fallback is always under xl/worksheets/, whatever `base_dir` is, and is built from
    // sheetId (0 when missing), so sheetId 3 tries xl/worksheets/sheet3.xml.
    std::string fallback = "xl/worksheets/sheet" + std::to_string(sheet.sheet_id) + ".xml";
    if (exists(fallback) && !taken.contains(fallback)) return fallback;
    // The error names the primary entry, not the fallback.
    return Error{"sheet '" + sheet.name + "' (rId " + sheet.rel_id + ") points at missing part " + primary};
}

std::optional<ExternalLinkPart> locate_external_link_part(std::string_view rel_id, const RelationshipMap& rels,
                                                          const EntryExists& exists,
                                                          std::vector<std::string>& warnings,
                                                          std::string_view base_dir) {
    auto rel = rels.find(std::string(rel_id));
    if (rel == rels.end()) return std::nullopt;
    std::string entry = resolve_target(rel->second.target, base_dir);
    // An id with no relationship returned nothing above without a warning; only a named but absent
    // part is reported here.
    if (!exists(entry)) {
        warnings.push_back("external link rId " + std::string(rel_id) + " points at missing part " + entry);
        return std::nullopt;
    }
    // The entry is resolved for reading, while the target is kept exactly as written.
    return ExternalLinkPart{std::move(entry), rel->second.target};
}

}  // namespace cellvet
