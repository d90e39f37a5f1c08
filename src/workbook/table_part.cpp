/*
 * Reads one table part into a Table by streaming its XML. The first <table> element supplies name,
 * display name, range and the header and totals row counts, and each <tableColumn> inside
 * <tableColumns> adds one column name in document order. Later <table> elements are ignored, and a
 * part without one is an error.
 */
#include "workbook/table_part.h"

#include <vector>

#include "workbook/ooxml_escapes.h"
#include "workbook/part_values.h"
#include "xml/xml_reader.h"

namespace cellvet {

Result<Table> parse_table_part(std::string_view bytes) {
    Table table;
    bool seen_table = false;
    bool in_columns = false;
    Result<void> r = read_xml(bytes, [&](const XmlEvent& e, const XmlReader&) -> Result<void> {
        if (e.kind == XmlEventKind::End) {
            // End tags matter only for closing the column list, so a <tableColumn> outside it is
            // never counted.
            if (e.name == "tableColumns") in_columns = false;
            return {};
        }
        if (e.kind != XmlEventKind::Start && e.kind != XmlEventKind::Empty) return {};
        if (e.name == "table" && !seen_table) {
            seen_table = true;
            table.name = std::string(e.attribute("name").value_or(""));
            // displayName falls back to name, so a table without one is still named.
            table.display_name = std::string(e.attribute("displayName").value_or(table.name));
            auto range = parse_range_text(e.attribute("ref").value_or(""));
            if (!range) return Error{"table '" + table.display_name + "' has no valid ref"};
            table.range = *range;
            // An unreadable count falls back to 1 header row or 0 totals rows; an absent attribute
            // leaves the Table's own default.
            if (auto h = e.attribute("headerRowCount")) table.header_rows = parse_u32(*h).value_or(1);
            if (auto t = e.attribute("totalsRowCount")) table.totals_rows = parse_u32(*t).value_or(0);
        } else if (e.name == "tableColumns") {
            in_columns = e.kind == XmlEventKind::Start;
        } else if (e.name == "tableColumn" && in_columns) {
            // Column names keep characters XML cannot hold as _xHHHH_ (a line
            // break is _x000a_); formulas spell them as the characters themselves.
            if (table.columns.size() < kMaxCol)
                table.columns.push_back(decode_ooxml_escapes(e.attribute("name").value_or("")));
        }
        return {};
    });
    if (!r) return Error{r.error()};
    if (!seen_table) return Error{"no <table> element"};
    return table;
}

bool is_table_relationship(std::string_view type) {
    // Matches only a last segment of exactly "table": a type ending in "/tables" or "xtable" does
    // not match.
    return type.ends_with("/table");
}

}  // namespace cellvet
