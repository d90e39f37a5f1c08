#include "mcp/sheet_listing.h"

#include <algorithm>
#include <cstdint>

namespace cellvet {

SortedJson sheet_listing(const Workbook& workbook, const std::string& file) {
    SortedJson sheets = SortedJson::array();
    for (const Sheet& sheet : workbook.sheets) {
        uint32_t max_row = 0, max_col = 0;
        uint64_t formulas = 0, cached_errors = 0;
        for (const auto& [addr, cell] : sheet.cells) {
            max_row = std::max(max_row, addr.row);
            max_col = std::max(max_col, addr.col);
            if (cell.formula) ++formulas;
            if (cell.value.is_error()) ++cached_errors;
        }
        sheets.push_back({{"cached_errors", cached_errors},
                          {"cells", uint64_t(sheet.cells.size())},
                          {"formulas", formulas},
                          {"hidden", sheet.hidden},
                          {"max_col", max_col},
                          {"max_row", max_row},
                          {"name", sheet.name}});
    }
    return {{"file", file}, {"sheets", std::move(sheets)}};
}

}  // namespace cellvet
