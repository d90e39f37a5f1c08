// The position-independent key of a formula: what copies of one formula share.
#pragma once

#include <cstdint>
#include <string>

#include "formula/expr.h"

namespace cellvet {

// R1C1-like key of a formula in the cell at (row, col); copies of a formula
// down a column get equal keys.
std::string pattern_key(const Expr& expr, uint32_t row, uint32_t col);

}  // namespace cellvet
