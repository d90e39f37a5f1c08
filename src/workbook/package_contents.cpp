/*
 * Surveys a package for contents beside its sheets by walking the part index once, sorting each
 * entry by its lower-cased name into a VBA flag or one of three counters. It then reads
 * xl/connections.xml, if present, into a list of connection names. parse_connection_names streams
 * that XML, holding at most one open connection and committing it on its end tag, on an empty tag,
 * or when the next connection starts.
 */
#include "workbook/package_contents.h"

#include "xml/xml_reader.h"

namespace cellvet {
namespace {

// Connections named in a report; a file listing more is still counted whole.
constexpr size_t kMaxConnectionNames = 256;
constexpr size_t kMaxNameBytes = 255;

// The extension defaults to empty, which every name ends with, so the folder alone then decides;
// any entry under a _rels folder is excluded, so xl/embeddings/_rels/x.rels counts as no OLE
// object.
bool under(std::string_view lowered, std::string_view folder, std::string_view extension = "") {
    return lowered.starts_with(folder) && lowered.ends_with(extension) &&
           lowered.find("/_rels/") == std::string_view::npos;
}

}  // namespace

std::optional<std::vector<std::string>> parse_connection_names(std::string_view bytes, size_t max) {
    std::vector<std::string> names;
    std::optional<std::string> open;  // the connection being read
    bool internal = false;
    auto close = [&] {
        // Commits the open connection unless it was marked internal or `max` names are already
        // kept; either way the slot is cleared, so a second close adds nothing.
        if (open && !internal && names.size() < max) names.push_back(std::move(*open));
        open.reset();
    };
    Result<void> read = read_xml(bytes, [&](const XmlEvent& e, const XmlReader&) -> Result<void> {
        if (e.is_open("connection")) {
            close();
            open = std::string(e.attribute("name").value_or("").substr(0, kMaxNameBytes));
            // A worksheet range feeding the data model stays inside the file.
            internal = e.attribute("type") == "102";
            if (e.kind == XmlEventKind::Empty) close();
        } else if (e.is_open("dbPr")) {
            internal = internal || e.attribute("connection") == "Data Model Connection";
        } else if (e.is_end("connection")) {
            close();
        }
        return {};
    });
    // A parse error drops every name gathered so far, and the caller then counts the part as one
    // unnamed connection.
    if (!read) return std::nullopt;
    return names;
}

PackageContents survey_package(Package& package) {
    PackageContents contents;
    for (const auto& [lowered, entry] : package.part_index()) {
        // The else-if chain counts each entry under one heading at most, and the VBA project is
        // matched anywhere in the package, not only under xl/.
        if (lowered.ends_with("vbaproject.bin")) contents.vba_project = true;
        else if (under(lowered, "xl/querytables/", ".xml")) ++contents.query_tables;
        else if (under(lowered, "xl/embeddings/")) ++contents.ole_objects;
        else if (under(lowered, "xl/activex/", ".xml")) ++contents.activex_controls;
    }
    if (has_entry(package, "xl/connections.xml")) {
        Result<std::string> bytes = read_entry(package, "xl/connections.xml");
        std::optional<std::vector<std::string>> names;
        if (bytes) names = parse_connection_names(*bytes, kMaxConnectionNames);
        // A part that cannot be read is still a connection of unknown kind.
        if (names) contents.connections = std::move(*names);
        else contents.connections.emplace_back();
    }
    return contents;
}

}  // namespace cellvet
