// Where a structured reference points: the cells of a table part it names.
#pragma once

#include <cstdint>

#include "bind/workbook_binding.h"
#include "formula/expr.h"
#include "util/result.h"
#include "model/model.h"

namespace cellvet {

struct TableArea {
    uint32_t sheet = 0;
    CellRange area;
};

// The cells of `ref` written in the cell `at` of sheet `sheet` ([@Col] is the
// cell of that row). Fails with a message naming the unknown table or column.
Result<TableArea> resolve_struct_ref(const WorkbookBinding& binding, const Expr::StructRef& ref, uint32_t sheet,
                                     CellAddr at);

}  // namespace cellvet
