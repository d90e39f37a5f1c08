/*
 * Checks EvalMemo, a per-cell store of evaluated values addressed by slot numbers. slot(sheet,
 * cell) maps a cell of the workbook to an index. put, get and contains then work on that index,
 * and size counts the filled slots. The tests take slots for cells on two sheets and check that
 * each slot is distinct and empty at first. They then store one value of every kind and read each
 * back, comparing the number bits as well. Further checks cover sharing of equal texts and a
 * workbook with no cells.
 */
#include "recalc/eval_memo.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "eval_fixture.h"

namespace cellvet {
namespace {

using test::describe;

// The address must parse and the cell must exist in the sheet, since both results are dereferenced
// unchecked.
const Cell& cell_at(const Workbook& book, size_t sheet, const char* a1) {
    return *book.sheets[sheet].cells.find(*parse_cell_ref(a1));
}

TEST(EvalMemo, KeepsEveryKindOfValueExactlyPerCell) {
    WorkbookBuilder builder;
    builder.sheet("One");
    for (const char* a1 : {"A1", "A2", "A3", "B7"}) builder.number(a1, 0);
    builder.sheet("Two");
    for (const char* a1 : {"A1", "C1", "C2", "D9", "E1", "F1"}) builder.number(a1, 0);
    const Workbook book = builder.build();
    EvalMemo memo(book);
    const std::string long_text(300, 'x');
    const std::pair<size_t, const char*> cells[] = {{0, "A1"}, {0, "A2"}, {0, "A3"}, {0, "B7"}, {1, "A1"},
                                                    {1, "C1"}, {1, "C2"}, {1, "D9"}, {1, "E1"}, {1, "F1"}};
    // Edge values, one per slot and in the same order as the cells: -0.0, the smallest subnormal,
    // the largest double, empty and 300-character texts, and each non-number kind.
    const std::vector<EvalValue> values = {
        EvalValue::make_number(-0.0),
        EvalValue::make_number(std::numeric_limits<double>::denorm_min()),
        EvalValue::make_number(1.7976931348623157e308),
        EvalValue::make_bool(true),
        EvalValue::make_text(""),
        EvalValue::make_text(long_text),
        EvalValue::make_error("#DIV/0!"),
        EvalValue::unsupported("function X is not supported"),
        EvalValue::circular(),
        EvalValue::blank(),
    };
    std::vector<size_t> slots;
    for (auto [sheet, a1] : cells) slots.push_back(memo.slot(sheet, cell_at(book, sheet, a1)));
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_FALSE(memo.contains(slots[i]));
        for (size_t j = 0; j < i; ++j) EXPECT_NE(slots[i], slots[j]);
    }
    for (size_t i = 0; i < slots.size(); ++i) memo.put(slots[i], values[i]);
    EXPECT_EQ(memo.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        ASSERT_TRUE(memo.contains(slots[i]));
        const EvalValue kept = memo.get(slots[i]);
        EXPECT_EQ(kept.kind, values[i].kind) << i;
        EXPECT_EQ(describe(kept), describe(values[i])) << i;
        // Comparing raw bits tells -0.0 apart from 0, which EXPECT_EQ on doubles would treat as
        // equal.
        EXPECT_EQ(std::bit_cast<uint64_t>(kept.number), std::bit_cast<uint64_t>(values[i].number)) << i;
    }
    // Replacing a value keeps the count.
    memo.put(slots[0], EvalValue::make_number(std::nan("")));
    EXPECT_EQ(memo.size(), slots.size());
    EXPECT_TRUE(std::isnan(memo.get(slots[0]).number));
}

// Equal texts put into two slots read back with one buffer. An error with the same text keeps its
// own kind.
TEST(EvalMemo, ShortTextsAreKeptOnce) {
    const Workbook book = WorkbookBuilder().number("A1", 0).number("A2", 0).number("A3", 0).build();
    EvalMemo memo(book);
    const size_t a1 = memo.slot(0, cell_at(book, 0, "A1")), a2 = memo.slot(0, cell_at(book, 0, "A2")),
                 a3 = memo.slot(0, cell_at(book, 0, "A3"));
    memo.put(a1, EvalValue::make_text("big"));
    memo.put(a2, EvalValue::make_text("big"));
    memo.put(a3, EvalValue::make_error("big"));
    EXPECT_EQ(memo.get(a1).text.data(), memo.get(a2).text.data());
    EXPECT_EQ(describe(memo.get(a3)), "error:big");
}

// With no cells no slot was ever issued, yet asking about slot 0 answers false, and the count
// stays 0.
TEST(EvalMemo, WorkbookWithoutCellsKeepsNothing) {
    Workbook book;
    book.sheets.emplace_back().name = "Empty";
    const EvalMemo memo(book);
    EXPECT_FALSE(memo.contains(0));
    EXPECT_EQ(memo.size(), 0u);
}

}  // namespace
}  // namespace cellvet
