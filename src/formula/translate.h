// Formulas relative to the cell that holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formula/expr.h"
#include "util/result.h"

namespace cellvet {

// The text of a shared-formula member at (row, col) from its master's text.
Result<std::string> translate_shared_formula(std::string_view master_text, uint32_t master_row,
                                             uint32_t master_col, uint32_t row, uint32_t col);

// The same for many members of one group: the master is tokenized once, and
// each member only writes its text out, so a long master copied to many
// cells costs no more than writing the copies.
class SharedFormulaTranslator {
public:
    SharedFormulaTranslator(std::string_view master_text, uint32_t master_row, uint32_t master_col);
    Result<std::string> translate(uint32_t row, uint32_t col) const;

private:
    // Text written as it is, then (unless `has_ref`) one cell reference moved
    // with the member.
    struct Piece {
        std::string text;
        bool has_ref = false;
        bool row_abs = false, col_abs = false;
        uint32_t row = 0, col = 0;
        std::string ref_text;  // as written, for the error message
    };

    uint32_t master_row_, master_col_;
    std::string error_;  // the master does not tokenize
    std::vector<Piece> pieces_;
    size_t text_bytes_ = 0;
};

// R1C1-like key of a formula in the cell at (row, col); copies of a formula
// down a column get equal keys.
std::string pattern_key(const Expr& expr, uint32_t row, uint32_t col);

}  // namespace cellvet
