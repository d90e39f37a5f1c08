// Arguments that stand for references: the rectangle of cells a range, a
// cell, a table column, a defined name or a reference-returning function
// (OFFSET, INDEX, INDIRECT, CHOOSE) names, read cell by cell by the look-up
// and conditional functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "formula/expr.h"
#include "recalc/evaluator.h"

namespace cellvet {

// A rectangle of cells on one sheet of the workbook, 1-based and inclusive.
struct Area {
    size_t sheet = 0;
    uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;

    uint32_t rows() const { return row2 - row1 + 1; }
    uint32_t cols() const { return col2 - col1 + 1; }
    uint64_t cells() const { return uint64_t(rows()) * cols(); }
};

// The cells two areas share, or nullopt when they share none (or lie on
// two sheets).
std::optional<Area> shared_area(const Area& a, const Area& b);

// What an argument that may be a reference turned out to be.
struct RefResult {
    std::optional<Area> area;  // set when it is a reference
    // When it is no reference: Blank (evaluate it as a value instead), or the
    // error or abort the reference failed with (#REF!, an external book).
    EvalValue problem;
};

// The reference `expr` stands for, evaluated in the context of `sheet`.
// Whole columns and rows stay whole (ROWS(A:A) is 1048576); readers cut
// them to the rows the sheet uses.
RefResult reference_of(EvalContext& ctx, const Expr& expr, size_t sheet);

// Whether the call is one of the functions that can return a reference.
bool is_reference_function(std::string_view name);

// The value of the cell at (row, col) counted from the area's top-left
// (0-based), counted against the run's work budget.
EvalValue area_cell(EvalContext& ctx, const Area& area, uint32_t row, uint32_t col);

// A reference used where one value is wanted: its single cell, or the cell
// where a one-column or one-row area meets the using cell's row or column;
// #VALUE! elsewhere.
EvalValue area_value(EvalContext& ctx, const Area& area);

// The area as a range node's payload on its sheet; a whole column stays
// whole (Span::Columns), so readers cut it to the rows in use.
Expr::Range area_range(const EvalContext& ctx, const Area& area);

// The cell whose formula is being computed (A1 outside any formula cell).
CellAddr formula_cell(const EvalContext& ctx);

}  // namespace cellvet
