/*
 * Turns a structured table reference into the block of cells it covers. The table is found by
 * name, or as the table containing the formula's cell when no name is given; the area is then
 * narrowed to the named column span and to the requested row band. Each failure becomes an error
 * message naming the reference or the table.
 */
#include "bind/structured_ref.h"

#include <algorithm>
#include <string_view>

#include "util/text.h"

namespace cellvet {
namespace {

const Table* find_table(const WorkbookBinding& binding, const Expr::StructRef& ref, uint32_t sheet, CellAddr at) {
    if (ref.table) return binding.find_table(*ref.table);
    return binding.table_at(sheet, at);
}

std::optional<uint32_t> column_index(const Table& table, std::string_view name) {
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (ascii_iequal(table.columns[i], name)) return uint32_t(i);
    return std::nullopt;
}

}  // namespace

// Column names match without regard to case and in either order, so [Q3]:[Q1] covers the same
// columns as [Q1]:[Q3].
Result<TableArea> resolve_struct_ref(const WorkbookBinding& binding, const Expr::StructRef& ref, uint32_t sheet,
                                     CellAddr at) {
    const Table* table = find_table(binding, ref, sheet, at);
    if (!table) {
        if (ref.table) return Error{"formula refers to unknown table '" + std::string(*ref.table) + "'"};
        return Error{"structured reference '" + std::string(ref.text) + "' is outside any table"};
    }
    const CellRange& r = table->range;
    TableArea out{table->sheet, r};
    if (!ref.col1.empty()) {
        auto first = column_index(*table, ref.col1);
        if (!first) return Error{"table '" + table->display_name + "' has no column '" + std::string(ref.col1) + "'"};
        auto last = ref.col2.empty() ? first : column_index(*table, ref.col2);
        if (!last) return Error{"table '" + table->display_name + "' has no column '" + std::string(ref.col2) + "'"};
        out.area.first_col = r.first_col + std::min(*first, *last);
        out.area.last_col = r.first_col + std::max(*first, *last);
        if (out.area.last_col > r.last_col)
            return Error{"table '" + table->display_name + "' has more columns than its range"};
    }
    // Row bands; a table without a header or totals row has none of that band.
    uint64_t first_row = r.first_row, last_row = r.last_row;
    // Example: a table on rows 1 to 10 with one header row and one totals row has data rows 2 to
    // 9. Headers alone give 1 to 1, totals alone 10 to 10, and headers with data 1 to 9.
    uint64_t data_first = first_row + table->header_rows;
    uint64_t data_last = last_row >= table->totals_rows ? last_row - table->totals_rows : 0;
    uint8_t items = ref.items;
    // ThisRow takes the formula's own row; All keeps the whole range.
    if (items & Expr::StructRef::ThisRow) {
        first_row = last_row = at.row;
    } else if (!(items & Expr::StructRef::All)) {
        bool headers = items & Expr::StructRef::Headers;
        bool totals = items & Expr::StructRef::Totals;
        bool data = (items & Expr::StructRef::Data) || (!headers && !totals);
        if ((headers && table->header_rows == 0) || (totals && table->totals_rows == 0))
            return Error{"structured reference '" + std::string(ref.text) + "' names a row that table '" + table->display_name +
                         "' does not have"};
        first_row = headers ? r.first_row : (data ? data_first : data_last + 1);
        last_row = totals ? r.last_row : (data ? data_last : data_first - 1);
    }
    // Rejects an empty band, such as the data of a table that has only a header row, as well as
    // rows outside 1 to kMaxRow.
    if (first_row > last_row || first_row < 1 || last_row > kMaxRow)
        return Error{"structured reference '" + std::string(ref.text) + "' covers no rows of table '" + table->display_name + "'"};
    out.area.first_row = uint32_t(first_row);
    out.area.last_row = uint32_t(last_row);
    return out;
}

}  // namespace cellvet
