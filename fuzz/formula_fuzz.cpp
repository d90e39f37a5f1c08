// libFuzzer target for the formula language: any text through the parser,
// the pattern key, shared-formula translation and the evaluator.
#include <cstdint>
#include <string>
#include <string_view>

#include "formula/parser.h"
#include "formula/pattern_key.h"
#include "formula/translate.h"
#include "recalc/evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = cellvet::parse_formula(text);
    if (parsed) {
        (void)cellvet::pattern_key(*parsed, 5, 3);
        (void)cellvet::expr_depth(*parsed);
        (void)cellvet::call_names(*parsed);
    }
    for (auto [row, col] : {std::pair<uint32_t, uint32_t>{1, 1}, {2, 1}, {1048576, 16384}})
        (void)cellvet::translate_shared_formula(text, 1, 1, row, col);

    // A tiny workbook whose cells hold the input, so references to them and
    // to each other are evaluated too.
    cellvet::Workbook book;
    book.sheets.emplace_back();
    book.sheets[0].name = "Sheet1";
    book.sheets[0].cells.insert_or_assign({1, 1}, cellvet::Cell{{}, std::string(text), cellvet::FormulaKind::Normal});
    book.sheets[0].cells.insert_or_assign({1, 2}, cellvet::Cell{cellvet::CellValue::make_number(2), std::nullopt,
                                                                 cellvet::FormulaKind::Normal});
    book.sheets[0].cells.insert_or_assign({2, 1}, cellvet::Cell{{}, std::string("A1+B1"), cellvet::FormulaKind::Normal});
    book.sheets[0].cells.finish();
    book.defined_names.push_back({"Rate", std::string(text), std::nullopt});
    cellvet::EvalContext ctx(book);
    (void)cellvet::evaluate_cell(ctx, 0, 2, 1);
    return 0;
}
