#include "workbook/workbook_part.h"

#include "util/text.h"
#include "workbook/package.h"
#include "workbook/part_values.h"
#include "xml/xml_reader.h"

namespace cellvet {
namespace {

struct WorkbookPartHandler {
    WorkbookPart part;
    bool in_defined_names = false;
    std::optional<DefinedName> pending;

    void start_defined_name(const XmlEvent& e) {
        DefinedName name;
        name.name = std::string(e.attribute("name").value_or(""));
        if (auto local = e.attribute("localSheetId")) {
            auto index = parse_u32(*local);
            if (index && *index < part.sheets.size()) name.scope = part.sheets[*index].name;
        }
        pending = std::move(name);
        if (e.kind == XmlEventKind::Empty) finish_defined_name();
    }

    void finish_defined_name() {
        pending->refers_to = std::string(trim_ws(pending->refers_to));
        part.defined_names.push_back(std::move(*pending));
        pending.reset();
    }

    Result<void> operator()(const XmlEvent& e, const XmlReader&) {
        switch (e.kind) {
            case XmlEventKind::Start:
            case XmlEventKind::Empty:
                if (e.name == "sheet") {
                    if (part.sheets.size() >= LoadLimits::max_sheets)
                        return Error{"workbook has more than " + std::to_string(LoadLimits::max_sheets) + " sheets"};
                    SheetEntry sheet;
                    sheet.name = std::string(e.attribute("name").value_or(""));
                    sheet.sheet_id = parse_u32(e.attribute("sheetId").value_or("")).value_or(0);
                    sheet.rel_id = std::string(e.attribute("id").value_or(""));
                    auto state = e.attribute("state");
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
                } else if (e.name == "externalReference") {
                    if (auto id = e.attribute("id")) part.external_refs.emplace_back(*id);
                }
                break;
            case XmlEventKind::End:
                if (e.name == "definedNames") in_defined_names = false;
                else if (e.name == "definedName" && pending) finish_defined_name();
                break;
            case XmlEventKind::Text:
                if (pending) pending->refers_to += e.text;
                break;
            case XmlEventKind::EndOfDocument: break;
        }
        return {};
    }
};

}  // namespace

Result<WorkbookPart> parse_workbook_part(std::string_view bytes) {
    WorkbookPartHandler handler;
    Result<void> r = read_xml(bytes, handler);
    if (!r) return Error{r.error()};
    return std::move(handler.part);
}

Result<RelationshipMap> parse_relationships(std::string_view bytes) {
    RelationshipMap rels;
    Result<void> r = read_xml(bytes, [&](const XmlEvent& e, const XmlReader&) -> Result<void> {
        if (!e.is_open("Relationship")) return {};
        auto id = e.attribute("Id");
        if (!id || id->empty()) return {};
        rels[std::string(*id)] = Relationship{std::string(e.attribute("Type").value_or("")),
                                              std::string(e.attribute("Target").value_or(""))};
        return {};
    });
    if (!r) return Error{r.error()};
    return rels;
}

std::string resolve_target(std::string_view target) {
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    if (target.starts_with("xl/")) return std::string(target);
    if (target.starts_with("../")) {
        while (target.starts_with("../")) target.remove_prefix(3);
        return std::string(target);
    }
    return "xl/" + std::string(target);
}

Result<std::string> locate_sheet_part(const SheetEntry& sheet, const RelationshipMap& rels,
                                      const EntryExists& exists) {
    auto rel = rels.find(sheet.rel_id);
    std::string primary = resolve_target(rel == rels.end() ? std::string_view() : rel->second.target);
    if (exists(primary)) return primary;
    std::string fallback = "xl/worksheets/sheet" + std::to_string(sheet.sheet_id) + ".xml";
    if (exists(fallback)) return fallback;
    return Error{"sheet '" + sheet.name + "' (rId " + sheet.rel_id + ") points at missing part " + primary};
}

std::optional<ExternalLinkPart> locate_external_link_part(std::string_view rel_id, const RelationshipMap& rels,
                                                          const EntryExists& exists,
                                                          std::vector<std::string>& warnings) {
    auto rel = rels.find(std::string(rel_id));
    if (rel == rels.end()) return std::nullopt;
    std::string entry = resolve_target(rel->second.target);
    if (!exists(entry)) {
        warnings.push_back("external link rId " + std::string(rel_id) + " points at missing part " + entry);
        return std::nullopt;
    }
    return ExternalLinkPart{std::move(entry), rel->second.target};
}

}  // namespace cellvet
