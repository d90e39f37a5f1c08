/*
 * Builds the read_range tool's JSON. It picks the sheet, parses the optional range, and collects
 * the cells in it that hold a value or a formula. When any of those cells has a formula, it runs
 * the recalculation and keeps the recomputed values that mismatch. A render closure over the
 * shared cells, recalculated map and shown range is then handed to render_page, which chooses the
 * page and cut.
 */
#include "mcp/read_range.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "recalc/recalc_check.h"
#include "report/budget_cut.h"
#include "report/cell_labels.h"
#include "util/json_writer.h"
#include "workbook/part_values.h"

namespace cellvet {
namespace {

// A text is shown to this many characters; a cell may hold megabytes.
constexpr size_t kMaxTextChars = 2000;

const char* value_type(const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Empty: return "blank";
        case CellValue::Kind::Number: return "number";
        case CellValue::Kind::Text: return "text";
        case CellValue::Kind::Bool: return "bool";
        case CellValue::Kind::Error: return "error";
    }
    return "blank";
}

// Text and errors are both written as strings shortened to kMaxTextChars, and an empty cell as
// null.
void write_value(JsonWriter& out, const CellValue& value) {
    switch (value.kind) {
        case CellValue::Kind::Empty: out.null(); return;
        case CellValue::Kind::Number: out.number(value.number); return;
        case CellValue::Kind::Bool: out.boolean(value.boolean); return;
        case CellValue::Kind::Text:
        case CellValue::Kind::Error: out.string(shortened_text(value.text.view(), kMaxTextChars)); return;
    }
}

// A one-cell range prints as a single address: C4 rather than C4:C4.
std::string range_a1(const CellRange& range) {
    std::string first = a1_text({range.first_row, range.first_col});
    if (range.first_row == range.last_row && range.first_col == range.last_col) return first;
    return first + ":" + a1_text({range.last_row, range.last_col});
}

}  // namespace

Result<std::string> read_range_json(const Workbook& workbook, const std::string& file, const RangeRequest& request,
                                    const ShapeOptions& shape, uint64_t work_units) {
    if (workbook.sheets.empty()) return Error{"read_range: the workbook has no sheets"};
    const Sheet* sheet = &workbook.sheets.front();
    if (request.sheet) {
        sheet = nullptr;
        // The loop does not stop at the first match, so if two sheets share the name, the last one
        // is used.
        for (const Sheet& s : workbook.sheets)
            if (s.name == *request.sheet) sheet = &s;
        if (!sheet) return Error{"read_range: no sheet named '" + shortened_text(*request.sheet, 100) + "'"};
    }
    std::optional<CellRange> range;
    if (request.range) {
        range = parse_range_text(*request.range);
        if (!range)
            return Error{"read_range: range '" + shortened_text(*request.range, 100) +
                         "' is not a cell or a range such as B2:D9"};
    }

    // The cells asked for that hold something, in row-major order.
    std::vector<std::pair<CellAddr, const Cell*>> cells;
    auto wanted = [&](CellAddr addr) {
        return !range || (addr.row >= range->first_row && addr.row <= range->last_row &&
                          addr.col >= range->first_col && addr.col <= range->last_col);
    };
    // Starts at the range's first row and stops past its last row, using the map's row-then-column
    // order; columns outside the range are filtered out by wanted.
    for (auto it = range ? sheet->cells.lower_bound({range->first_row, 0}) : sheet->cells.begin();
         it != sheet->cells.end() && (!range || it->first.row <= range->last_row); ++it) {
        if (!wanted(it->first)) continue;
        if (it->second.value.is_empty() && !it->second.formula) continue;
        cells.emplace_back(it->first, &it->second);
    }

    // Recomputed values, where they differ from the cached ones.
    std::unordered_map<uint64_t, std::string> recalculated;
    bool has_formulas = false;
    // The recalculation runs only when some shown cell has a formula.
    for (const auto& entry : cells) has_formulas = has_formulas || bool(entry.second->formula);
    if (has_formulas) {
        RecalcReport head = recalc_report_head(file, 1e-9);
        recalc_each(workbook, head, work_units, [&](RecalcEntry&& entry) {
            // Only mismatches on this sheet that carry a recomputed value and fall within the
            // request are kept, keyed by cell address.
            if (entry.sheet != sheet->name || entry.status != RecalcStatus::Mismatch || !entry.recalculated) return;
            if (std::optional<CellAddr> addr = parse_cell_ref(entry.cell); addr && wanted(*addr))
                recalculated.emplace(addr->key(), shortened_text(*entry.recalculated, kMaxTextChars));
        });
    }

    // Without a range asked for, the box around the cells shown.
    CellRange box{cells.empty() ? 0 : cells.front().first.row, kMaxCol, cells.empty() ? 0 : cells.back().first.row, 0};
    for (const auto& entry : cells) {
        box.first_col = std::min(box.first_col, entry.first.col);
        box.last_col = std::max(box.last_col, entry.first.col);
    }
    // With no range asked for and no cells, the shown range is the empty string.
    const std::string shown_range = range ? range_a1(*range) : cells.empty() ? std::string() : range_a1(box);
    // Writes only cells [begin, end), while cell_count always gives the total, so a paged reply
    // still shows how many cells there are.
    auto render = [&](size_t begin, size_t end, const Truncation* truncation) {
        return json_text(JsonStyle::CompactSorted, [&](JsonWriter& out) {
            out.begin_object();
            out.member("file", file);
            out.member("sheet", sheet->name);
            out.member("range", shown_range);
            out.member("cell_count", uint64_t(cells.size()));
            out.key("cells");
            out.begin_array();
            for (size_t i = begin; i < end; ++i) {
                const auto& [addr, cell] = cells[i];
                out.begin_object();
                out.member("cell", a1_text(addr));
                out.member("type", value_type(cell->value));
                out.key("value");
                write_value(out, cell->value);
                if (cell->formula) out.member("formula", fmt::format("={}", cell->formula.view()));
                if (auto found = recalculated.find(addr.key()); found != recalculated.end())
                    out.member("recalculated", found->second);
                out.end_object();
            }
            out.end_array();
            if (truncation) {
                out.key("truncated");
                write_truncation(out, *truncation);
            }
            out.end_object();
        });
    };
    // Each item is counted in the unit "cell" when render_page reports a cut or a page.
    return render_page(cells.size(), shape, [](size_t) -> std::string_view { return "cell"; }, render);
}

}  // namespace cellvet
