// Formulas relative to the cell that holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/expr.h"
#include "util/result.h"

namespace cellvet {

// The text of a shared-formula member at (row, col) from its master's text.
Result<std::string> translate_shared_formula(std::string_view master_text, uint32_t master_row,
                                             uint32_t master_col, uint32_t row, uint32_t col);

// The same for many members of one group: the master is tokenized and its
// references found once, so each member only writes its text out and a long
// master copied to many cells costs no more than writing the copies.
class SharedFormulaTranslator {
public:
    SharedFormulaTranslator(std::string_view master_text, uint32_t master_row, uint32_t master_col);
    Result<std::string> translate(uint32_t row, uint32_t col) const;

private:
    friend Result<std::string> translate_name_formula(std::string_view text, uint32_t row, uint32_t col);
// Whether a defined name's text means something else in every cell that uses
// it: it has a reference without '$' that can move.
bool has_relative_references(std::string_view text);
    friend bool has_relative_references(std::string_view text);
    // `text` as it is, a leading '=' included.
    SharedFormulaTranslator(uint32_t master_row, uint32_t master_col, std::string_view text);

    // The master cut into text every copy writes unchanged and the references
    // that move with the cell. A reference keeps its text as written, for the
    // message when it leaves the grid.
    struct Piece {
        enum class Kind : uint8_t { Text, Cell, Row, Column };
        Kind kind = Kind::Text;
        bool col_abs = false, row_abs = false;  // Cell; Row and Column use row_abs
        uint32_t row = 0, col = 0;              // Cell; the line's index in row for Row and Column
        uint32_t begin = 0, size = 0;           // the piece's text in texts_
    };

    // Moves every relative reference by (drow, dcol). Off the grid is an
    // error, unless `wrap` carries a cell reference round to the other side.
    Result<std::string> shifted(int64_t drow, int64_t dcol, bool wrap) const;

    uint32_t master_row_, master_col_;
    size_t text_size_;
    std::optional<std::string> error_;  // the master did not tokenize
    std::string texts_;
    std::vector<Piece> pieces_;
};

// The text of a defined name as seen from the cell (row, col): the stored text
// is relative to A1, and relative parts that leave the grid come back in on
// the other side, as the spreadsheet application reads them.
Result<std::string> translate_name_formula(std::string_view text, uint32_t row, uint32_t col);
// Whether a defined name's text means something else in every cell that uses
// it: it has a reference without '$' that can move.
bool has_relative_references(std::string_view text);

}  // namespace cellvet
