// A compact, test-only text form of expression trees, so a test can state a
// whole expected tree in one string: Add(1, Mul(2, 3)), SUM(Range(A1:B2)).
#pragma once

#include <string>

#include "formula/expr.h"

namespace cellvet::test {

// Leaves: 1.5, "text", TRUE, #REF!, $A$1, Sheet!B2, Range(Sheet!A1:B2),
// SheetRange(S1:S3!A1:B2), Ext([1]S!A1), ExtRange([1]S!A1:B2), Name(x),
// Unsupported(x). Inner nodes: Add(l, r) and the other BinaryOp names,
// Neg(x), Plus(x), Pct(x), and calls as NAME(args).
std::string expr_text(const Expr& expr);

}  // namespace cellvet::test
