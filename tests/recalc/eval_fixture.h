// Small hand-built workbooks and a readable form of evaluated values, for
// the recalculation tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "recalc/evaluator.h"
#include "util/float_text.h"
#include "model/model.h"
#include "support/workbook_builder.h"

namespace cellvet::test {

// "4", "text:abc", "TRUE", "error:#DIV/0!", "blank", "unsupported:reason", "circular".
inline std::string describe(const EvalValue& v) {
    switch (v.kind) {
        case EvalValue::Kind::Number: return number_text(v.number);
        case EvalValue::Kind::Text: return "text:" + v.text.str();
        case EvalValue::Kind::Bool: return v.boolean ? "TRUE" : "FALSE";
        case EvalValue::Kind::Error: return "error:" + v.text.str();
        case EvalValue::Kind::Blank: return "blank";
        case EvalValue::Kind::Unsupported: return "unsupported:" + v.text.str();
        case EvalValue::Kind::Circular: return "circular";
    }
    return "?";
}

// Evaluates `formula` as if stored in a cell of the first sheet that nothing
// else uses, in a fresh context.
inline EvalValue eval_formula(const Workbook& base, const std::string& formula) {
    Workbook book = base;
    if (book.sheets.empty()) book.sheets.emplace_back().name = "Sheet1";
    CellAddr probe{kMaxRow, kMaxCol};
    book.sheets[0].cells.insert_or_assign(probe, Cell{CellValue::empty(), formula});
    book.sheets[0].cells.finish();
    EvalContext ctx(book);
    return evaluate_cell(ctx, 0, probe.row, probe.col);
}

// The value of the cell at `a1` of `sheet`, computed in `ctx`.
inline EvalValue eval_at(EvalContext& ctx, size_t sheet, const char* a1) {
    CellAddr addr = *parse_cell_ref(a1);
    return evaluate_cell(ctx, sheet, addr.row, addr.col);
}

struct FormulaCase {
    const char* formula;
    const char* expected;  // as described above
};

// Evaluates every formula against `book`, each in a fresh context.
inline void expect_all(const Workbook& book, std::initializer_list<FormulaCase> cases) {
    for (const FormulaCase& c : cases)
        EXPECT_EQ(describe(eval_formula(book, c.formula)), c.expected) << "=" << c.formula;
}

// A number the application's documentation gives to a few digits: within
// `within` of it, or within 1e-6 of its size when `within` is 0.
struct NearCase {
    const char* formula;
    double expected;
    double within = 0;
};

inline void expect_near_all(const Workbook& book, std::initializer_list<NearCase> cases) {
    for (const NearCase& c : cases) {
        const EvalValue v = eval_formula(book, c.formula);
        ASSERT_EQ(v.kind, EvalValue::Kind::Number) << "=" << c.formula << " gave " << describe(v);
        const double within = c.within > 0 ? c.within : 1e-6 * std::max(1.0, std::fabs(c.expected));
        EXPECT_NEAR(v.number, c.expected, within) << "=" << c.formula;
    }
}

}  // namespace cellvet::test
