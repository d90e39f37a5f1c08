// Formulas relative to the cell that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formula/expr.h"
#include "formula/tokenizer.h"
#include "util/result.h"

namespace cellvet {

// The text of a shared-formula member at (row, col) from its master's text.
Result<std::string> translate_shared_formula(std::string_view master_text, uint32_t master_row,
                                             uint32_t master_col, uint32_t row, uint32_t col);

// The same for many members of one group: the master is tokenized once and
// each member only writes its text out, so a long master copied to many cells
// costs no more than writing the copies.
class SharedFormulaTranslator {
public:
    SharedFormulaTranslator(std::string_view master_text, uint32_t master_row, uint32_t master_col);
    Result<std::string> translate(uint32_t row, uint32_t col) const;

private:
    uint32_t master_row_, master_col_;
    size_t text_size_;
    Result<std::vector<FormulaToken>> tokens_;
};

// The text of a defined name as seen from the cell (row, col): the stored text
// is relative to A1, and relative parts that leave the grid come back in on
// the other side, as the spreadsheet application reads them.
Result<std::string> translate_name_formula(std::string_view text, uint32_t row, uint32_t col);

}  // namespace cellvet
