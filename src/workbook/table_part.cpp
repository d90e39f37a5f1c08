#include "workbook/table_part.h"

#include <vector>

#include "util/text.h"
#include "workbook/part_values.h"
#include "xml/xml_reader.h"

namespace cellvet {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

// Column names keep characters XML cannot hold as _xHHHH_ (a line break is
// _x000a_); formulas spell them as the characters themselves.
std::string decode_escapes(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            int value = 0;
            bool hex = true;
            for (size_t k = 2; k < 6 && hex; ++k) {
                int d = hex_digit(text[i + k]);
                hex = d >= 0;
                value = value * 16 + d;
            }
            if (hex && (value < 0xD800 || value > 0xDFFF)) {
                append_utf8(out, char32_t(value));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

Result<Table> parse_table_part(std::string_view bytes) {
    Table table;
    bool seen_table = false;
    bool in_columns = false;
    Result<void> r = read_xml(bytes, [&](const XmlEvent& e, const XmlReader&) -> Result<void> {
        if (e.kind == XmlEventKind::End) {
            if (e.name == "tableColumns") in_columns = false;
            return {};
        }
        if (e.kind != XmlEventKind::Start && e.kind != XmlEventKind::Empty) return {};
        if (e.name == "table" && !seen_table) {
            seen_table = true;
            table.name = std::string(e.attribute("name").value_or(""));
            table.display_name = std::string(e.attribute("displayName").value_or(table.name));
            auto range = parse_range_text(e.attribute("ref").value_or(""));
            if (!range) return Error{"table '" + table.display_name + "' has no valid ref"};
            table.range = *range;
            if (auto h = e.attribute("headerRowCount")) table.header_rows = parse_u32(*h).value_or(1);
            if (auto t = e.attribute("totalsRowCount")) table.totals_rows = parse_u32(*t).value_or(0);
        } else if (e.name == "tableColumns") {
            in_columns = e.kind == XmlEventKind::Start;
        } else if (e.name == "tableColumn" && in_columns) {
            if (table.columns.size() < kMaxCol) table.columns.push_back(decode_escapes(e.attribute("name").value_or("")));
        }
        return {};
    });
    if (!r) return Error{r.error()};
    if (!seen_table) return Error{"no <table> element"};
    return table;
}

std::string relationships_entry(std::string_view entry) {
    size_t slash = entry.rfind('/');
    std::string_view dir = slash == std::string_view::npos ? std::string_view() : entry.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? entry : entry.substr(slash + 1);
    return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

std::string resolve_relative_target(std::string_view owner_entry, std::string_view target) {
    if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
    std::vector<std::string_view> parts;
    size_t slash = owner_entry.rfind('/');
    std::string_view dir = slash == std::string_view::npos ? std::string_view() : owner_entry.substr(0, slash);
    auto push_path = [&](std::string_view path) {
        while (!path.empty()) {
            size_t end = path.find('/');
            std::string_view part = path.substr(0, end);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            if (end == std::string_view::npos) break;
            path.remove_prefix(end + 1);
        }
    };
    push_path(dir);
    push_path(target);
    std::string out;
    for (std::string_view part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

bool is_table_relationship(std::string_view type) {
    return type.ends_with("/table");
}

}  // namespace cellvet
