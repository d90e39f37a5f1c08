#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "eval_fixture.h"
#include "formula/parser.h"

namespace cellvet {
namespace {

using test::describe;
using test::eval_at;
using test::eval_formula;

TEST(RecalcEvaluator, ComputesCellsOnceThroughTheMemo) {
    Workbook book = WorkbookBuilder().number("A1", 1).formula("B1", "A1+1").formula("C1", "B1*2").formula("D1", "B1+C1").build();
    EvalContext ctx(book);
    EXPECT_EQ(describe(eval_at(ctx, 0, "D1")), "6");
    EXPECT_EQ(ctx.memo.size(), 3u);  // B1, C1, D1; the stored number is read, not kept
    EXPECT_TRUE(ctx.in_progress.empty());
    EXPECT_EQ(ctx.eval_depth, 0);
    EXPECT_EQ(ctx.name_depth, 0);
    // A memoised value wins even over the formula: B1 is not computed again.
    ctx.memo.put(ctx.memo.slot(0, *book.sheets[0].cells.find({1, 2})), EvalValue::make_number(100));
    EXPECT_EQ(describe(eval_at(ctx, 0, "B1")), "100");
}

TEST(RecalcEvaluator, StoredCellsGiveTheirCachedValues) {
    Workbook book = WorkbookBuilder()
                        .value("A1", CellValue::make_error("#N/A"))
                        .value("A2", CellValue::make_bool(true))
                        .value("A3", CellValue::empty())
                        .text("A4", "x")
                        .build();
    EvalContext ctx(book);
    EXPECT_EQ(describe(eval_at(ctx, 0, "A1")), "error:#N/A");
    EXPECT_EQ(describe(eval_at(ctx, 0, "A2")), "TRUE");
    EXPECT_EQ(describe(eval_at(ctx, 0, "A3")), "blank");
    EXPECT_EQ(describe(eval_at(ctx, 0, "A4")), "text:x");
    EXPECT_EQ(describe(eval_at(ctx, 0, "Q7")), "blank");
    EXPECT_EQ(describe(evaluate_cell(ctx, 5, 1, 1)), "error:#REF!");  // no such sheet
}

TEST(RecalcEvaluator, CyclesAreCircularAndSoIsEverythingReadingThem) {
    Workbook book = WorkbookBuilder()
                        .formula("A1", "B1")
                        .formula("B1", "A1")
                        .formula("C1", "A1+1")
                        .formula("D1", "D1")
                        .formula("E1", "IF(TRUE,1,E1)")  // the branch not taken is never read
                        .build();
    EvalContext ctx(book);
    for (const char* cell : {"A1", "B1", "C1", "D1"}) EXPECT_EQ(describe(eval_at(ctx, 0, cell)), "circular") << cell;
    EXPECT_EQ(describe(eval_at(ctx, 0, "E1")), "1");
    EXPECT_TRUE(ctx.in_progress.empty());
}

TEST(RecalcEvaluator, UnparsableFormulasAreUnsupportedForEveryReader) {
    // No invented #NAME? that IFERROR or ISERROR would swallow: whoever reads
    // the cell is unsupported, with the parser's reason.
    Workbook book = WorkbookBuilder()
                        .formula("A1", "1+")
                        .formula("B1", "A1*2")
                        .formula("C1", "IFERROR(A1,0)")
                        .formula("D1", "SUM(A1:A2)")
                        .build();
    EvalContext ctx(book);
    for (const char* cell : {"B1", "A1", "C1", "D1"}) {
        std::string got = describe(eval_at(ctx, 0, cell));
        EXPECT_TRUE(got.starts_with("unsupported:formula could not be parsed: ")) << cell << " " << got;
    }
}

TEST(RecalcEvaluator, DefinedNames) {
    Workbook book = WorkbookBuilder()
                        .number("B1", 0.25)
                        .sheet("Jan 2024")
                        .number("C3", 9)
                        .name("Rate", "Sheet1!$B$1")
                        .name("Quoted", "='Jan 2024'!$C$3")
                        .name("Local", "$B$1")
                        .name("Const", " 0.05 ")
                        .name("Broken", "#REF!")
                        .name("Gone", "Nowhere!A1")
                        .name("Elsewhere", "[1]Sheet1!$A$1")  // a cell of another book
                        .name("Formula", "Rate*4")
                        .name("Area", "Sheet1!$A$1:$B$2")
                        .name("Bad", "1+")
                        .name("X", "Y")
                        .name("Y", "X")
                        .name("rate", "99")  // the first of two equal names wins
                        .build();
    struct Case {
        const char* formula;
        const char* expected;
    } cases[] = {
        {"Rate", "0.25"},
        {"RATE*2", "0.5"},
        {"Quoted", "9"},
        {"Local", "0.25"},
        {"Const", "0.05"},
        {"Broken", "error:#REF!"},
        {"Gone", "error:#REF!"},
        {"Elsewhere", "unsupported:3-D / external references are not evaluated"},
        {"Formula", "1"},
        {"Area", "error:#VALUE!"},
        {"SUM(Area)", "0.25"},  // a name referring to a range is that range
        {"Bad", "unsupported:defined name 'Bad' is not evaluable"},
        {"Missing", "error:#NAME?"},
        {"x", "unsupported:defined-name reference cycle at 'X'"},  // the 17th expansion
        {"pi", "3.141592653589793"},
        {"Sheet1!Rate", "0.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(eval_formula(book, c.formula)), c.expected) << c.formula;
}

TEST(RecalcEvaluator, NameCycleNamesTheNameAtTheCap) {
    // Step_0 -> Step_1 -> ... -> Step_20: the 17th expansion is refused.
    WorkbookBuilder builder;
    for (int i = 0; i < 20; ++i) builder.name("Step_" + std::to_string(i), "Step_" + std::to_string(i + 1));
    builder.name("Step_20", "1");
    Workbook book = builder.build();
    EXPECT_EQ(describe(eval_formula(book, "Step_5")), "1");  // 16 expansions: Step_5 .. Step_20
    EXPECT_EQ(describe(eval_formula(book, "Step_4")), "unsupported:defined-name reference cycle at 'Step_20'");
}

TEST(RecalcEvaluator, TextCaps) {
    Workbook book = WorkbookBuilder()
                        .text("A1", std::string(600000, 'a'))
                        .formula("B1", "A1&A1")
                        .formula("C1", "A1&\"x\"")
                        .formula("D1", "CONCAT(A1,A1)")
                        .build();
    EvalContext ctx(book);
    EXPECT_EQ(describe(eval_at(ctx, 0, "B1")), "unsupported:concatenated text over the 1048576-byte cap");
    EXPECT_EQ(eval_at(ctx, 0, "C1").text.size(), 600001u);
    EXPECT_EQ(describe(eval_at(ctx, 0, "D1")), "unsupported:concatenated text over the 1048576-byte cap");

    // A cell's own text result over the cap is refused even when no
    // concatenation made it: a stored long text read through, or an
    // upper-casing that grows (U+0390 becomes three characters).
    std::string grows;
    for (int i = 0; i < 200000; ++i) grows += "\u0390";
    Workbook long_texts = WorkbookBuilder()
                              .text("A1", std::string(kTextByteCap + 1, 'a'))
                              .formula("B1", "A1")
                              .text("A2", grows)
                              .formula("B2", "UPPER(A2)")
                              .formula("C2", "LEN(UPPER(A2))")
                              .build();
    EvalContext ctx2(long_texts);
    EXPECT_EQ(describe(eval_at(ctx2, 0, "B1")), "unsupported:evaluated text over the 1048576-byte cap");
    EXPECT_EQ(describe(eval_at(ctx2, 0, "B2")), "unsupported:evaluated text over the 1048576-byte cap");
    EXPECT_EQ(describe(eval_at(ctx2, 0, "C2")), "600000");
}

// Runs `body` on a thread with an 8 MB stack, the size the depth caps are made for.
void on_8mb_stack(std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 << 20);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A1 = 1 and A(i) = <step> of the cell above, for 2100 rows.
Workbook chain(const std::string& step) {
    WorkbookBuilder builder;
    builder.number("A1", 1);
    for (int row = 2; row <= 2100; ++row) {
        std::string above = "A" + std::to_string(row - 1);
        std::string text = step;
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
            text.replace(at, 1, above);
        builder.formula(("A" + std::to_string(row)).c_str(), text);
    }
    return builder.build();
}

TEST(RecalcEvaluator, DeepChainsStopAtTheDepthCapWithoutOverflowingTheStack) {
    for (const char* step : {"@+1", "SUM(@:@)+1", "IF(TRUE,@,0)+1", "-(-@)+1", "CONCAT(@)+1"}) {
        Workbook book = chain(step);
        on_8mb_stack([&] {
            EvalContext bottom_up(book);
            EvalValue last = evaluate_cell(bottom_up, 0, 2100, 1);
            EXPECT_EQ(last.kind, EvalValue::Kind::Unsupported) << step;
            EXPECT_TRUE(last.text == "formula dependency chain over the 2048-level cap" ||
                        last.text == "evaluation depth over the 2048-level cap")
                << last.text.str();
            EXPECT_EQ(bottom_up.eval_depth, 0);
            EXPECT_TRUE(bottom_up.in_progress.empty());

            EvalContext top_down(book);
            for (uint32_t row = 2; row <= 2100; ++row) evaluate_cell(top_down, 0, row, 1);
            EXPECT_EQ(describe(evaluate_cell(top_down, 0, 2100, 1)), "2100") << step;
        });
    }
}

TEST(RecalcEvaluator, DeepNestingInsideOneFormulaIsBoundedToo) {
    // 120 nested calls in each of 60 chained cells: the evaluation depth cap
    // is met inside a formula rather than between cells.
    std::string nest = "@";
    for (int i = 0; i < 120; ++i) nest = "ABS(" + nest + ")";
    WorkbookBuilder builder;
    builder.number("A1", 1);
    for (int row = 2; row <= 60; ++row) {
        std::string text = nest;
        text.replace(text.find('@'), 1, "A" + std::to_string(row - 1));
        builder.formula(("A" + std::to_string(row)).c_str(), text);
    }
    Workbook book = builder.build();
    on_8mb_stack([&] {
        EvalContext ctx(book);
        EXPECT_EQ(describe(evaluate_cell(ctx, 0, 60, 1)), "unsupported:evaluation depth over the 2048-level cap");
    });
}

TEST(RecalcEvaluator, DeepestParseAtTheEndOfTheLongestChain) {
    // The worst stack: 2040 cells each reading the one above, down to a
    // formula nested as deep as the parser allows, parsed at the bottom.
    std::string nest = "1";
    for (int i = 0; i < 126; ++i) nest = "ABS(" + nest + ")";
    WorkbookBuilder builder;
    builder.formula("A1", nest);
    for (int row = 2; row <= 2040; ++row)
        builder.formula(("A" + std::to_string(row)).c_str(), "A" + std::to_string(row - 1));
    Workbook book = builder.build();
    on_8mb_stack([&] {
        EvalContext ctx(book);
        EXPECT_EQ(describe(evaluate_cell(ctx, 0, 2040, 1)), "unsupported:evaluation depth over the 2048-level cap");
        EvalContext top_down(book);
        for (uint32_t row = 1; row <= 2040; ++row) evaluate_cell(top_down, 0, row, 1);
        EXPECT_EQ(describe(evaluate_cell(top_down, 0, 2040, 1)), "1");
    });
}

}  // namespace
}  // namespace cellvet

namespace cellvet {
namespace {

TEST(RecalcEvaluator, NamesThatFanOutToEachOtherStayLinear) {
    // Fan_0 = Fan_1+...(20 times), Fan_1 = Fan_2+..., Fan_14 = 1: 20^14 paths, 15 names.
    WorkbookBuilder builder;
    builder.formula("A1", "Fan_0");
    for (int i = 0; i < 14; ++i) {
        std::string sum;
        for (int k = 0; k < 20; ++k) sum += (k ? "+Fan_" : "Fan_") + std::to_string(i + 1);
        builder.name("Fan_" + std::to_string(i), sum);
    }
    builder.name("Fan_14", "1");
    Workbook book = builder.build();
    EXPECT_EQ(describe(eval_formula(book, "Fan_14")), "1");
    EXPECT_EQ(describe(eval_formula(book, "Fan_13")), "20");
    EvalContext ctx(book);
    EXPECT_EQ(describe(eval_at(ctx, 0, "A1")), "1638400000000000000");
}

TEST(RecalcEvaluator, NamesAreFoundIgnoringCaseFirstDefinitionFirst) {
    WorkbookBuilder b;
    b.number("A1", 7).number("A2", 8);
    for (int i = 0; i < 5000; ++i) b.name("Name" + std::to_string(i), std::to_string(i));
    b.name("rate", "Sheet1!$A$1").name("RATE", "Sheet1!$A$2");
    Workbook book = b.build();
    test::expect_all(book, {
        {"Rate*2", "14"},  // the first of the two, whatever the case
        {"NAME4999+name0", "4999"},
        {"Name5000", "error:#NAME?"},
    });
}

TEST(RecalcEvaluator, ALongRangeReadByManyFormulasGivesTheSameAnswers) {
    // The tally of a range is reused only when it starts the aggregate, so
    // the order of additions (and so every rounding) stays the same.
    WorkbookBuilder b;
    for (int row = 1; row <= 40; ++row) {
        std::string r = std::to_string(row);
        b.formula(("B" + r).c_str(), row % 7 == 0 ? "\"t\"" : "0.1*" + r);
    }
    b.formula("C1", "SUM(B1:B40)").formula("C2", "SUM(B1:B40)").formula("C3", "SUM(1E16,B1:B40)");
    b.formula("C4", "COUNTA(B1:B40)").formula("C5", "MAX(B1:B40)").formula("C6", "SUM(B1:B40,B1:B40)");
    b.formula("B41", "1/0").formula("C7", "SUM(B1:B41)").formula("C8", "SUM(B1:B41)");
    Workbook book = b.build();
    EvalContext ctx(book);
    std::vector<std::string> got;
    for (const char* cell : {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8"}) got.push_back(describe(eval_at(ctx, 0, cell)));
    double sum = 0;
    for (int row = 1; row <= 40; ++row)
        if (row % 7 != 0) sum += 0.1 * row;
    double big = 1E16;
    for (int row = 1; row <= 40; ++row)
        if (row % 7 != 0) big += 0.1 * row;
    double twice = sum;
    for (int row = 1; row <= 40; ++row)
        if (row % 7 != 0) twice += 0.1 * row;
    EXPECT_EQ(got, (std::vector<std::string>{number_text(sum), number_text(sum), number_text(big), "40", "4",
                                             number_text(twice), "error:#DIV/0!", "error:#DIV/0!"}));
}

TEST(RecalcEvaluator, RangesThatEndLowerContinueTheKeptTallyInTheSameOrder) {
    // Running totals down a column, a shorter range after a longer one, and a
    // longer one that reaches an error: each must equal adding its cells one
    // by one from the top.
    WorkbookBuilder b;
    for (int row = 1; row <= 60; ++row) {
        std::string r = std::to_string(row);
        b.formula(("B" + r).c_str(), row == 58 ? "1/0" : "0.1*" + r);
        if (row > 33) b.formula(("C" + r).c_str(), "SUM(B$1:B" + std::to_string(row - 1) + ")");
    }
    b.formula("D1", "SUM(B1:B50)").formula("D2", "SUM(B1:B40)").formula("D3", "SUM(B1:B45)");
    b.formula("D4", "COUNT(B1:B60)").formula("D5", "COUNTA(B1:B60)").formula("D6", "MIN(B2:B57)");
    Workbook book = b.build();
    EvalContext ctx(book);
    auto sum_to = [](int last) {
        double sum = 0;
        for (int row = 1; row <= last; ++row) sum += 0.1 * row;
        return number_text(sum);
    };
    for (int row = 34; row <= 60; ++row) {
        std::string cell = "C" + std::to_string(row);
        EXPECT_EQ(describe(eval_at(ctx, 0, cell.c_str())), row - 1 >= 58 ? "error:#DIV/0!" : sum_to(row - 1)) << cell;
    }
    std::vector<std::string> got;
    for (const char* cell : {"D1", "D2", "D3", "D4", "D5", "D6"}) got.push_back(describe(eval_at(ctx, 0, cell)));
    EXPECT_EQ(got, (std::vector<std::string>{sum_to(50), sum_to(40), sum_to(45), "59", "60", number_text(0.1 * 2)}));
}

TEST(RecalcEvaluator, ASpentBudgetLeavesTheRestUnsupported) {
    WorkbookBuilder b;
    for (int row = 1; row <= 100; ++row) {
        std::string r = std::to_string(row);
        b.formula(("A" + r).c_str(), "SUM($B$1:$B$100)+" + r).number(("B" + r).c_str(), 1);
    }
    Workbook book = b.build();
    EvalContext ctx(book);
    ctx.budget = WorkBudget(150);
    EXPECT_EQ(describe(eval_at(ctx, 0, "A1")), "101");
    EXPECT_EQ(describe(eval_at(ctx, 0, "A2")), "102");  // the range's tally is kept
    EvalContext tight(book);
    tight.budget = WorkBudget(50);
    const std::string reason = "unsupported:not evaluated: the run's work budget of 50 units is used up";
    EXPECT_EQ(describe(eval_at(tight, 0, "A1")), reason);
    EXPECT_EQ(describe(eval_at(tight, 0, "A3")), reason);
    EXPECT_EQ(describe(eval_at(tight, 0, "B3")), "1");  // stored values cost nothing
}

// Comparing and joining texts costs their length, one unit per sixteen bytes:
// a formula copied thousands of times over one huge text meets the budget.
TEST(RecalcEvaluator, TextOperatorsSpendTheirLength) {
    WorkbookBuilder b;
    b.text("A1", std::string(1600, 'x'));
    for (int row = 1; row <= 10; ++row) {
        std::string r = std::to_string(row);
        b.formula(("B" + r).c_str(), "$A$1=$A$1").formula(("C" + r).c_str(), "LEN($A$1&\"y\")");
    }
    Workbook book = b.build();
    EvalContext ctx(book);
    ctx.budget = WorkBudget(1000);  // four comparisons of 2 x 1,600 bytes (200 units each), not five
    std::vector<std::string> got;
    for (int row = 1; row <= 5; ++row) got.push_back(describe(eval_at(ctx, 0, ("B" + std::to_string(row)).c_str())));
    const std::string spent = "unsupported:not evaluated: the run's work budget of 1000 units is used up";
    EXPECT_EQ(got, (std::vector<std::string>{"TRUE", "TRUE", "TRUE", "TRUE", spent}));
    EvalContext join(book);
    join.budget = WorkBudget(250);  // a concatenation reads 1,601 bytes: 100 units
    EXPECT_EQ(describe(eval_at(join, 0, "C1")), "1601");
    EXPECT_EQ(describe(eval_at(join, 0, "C2")), "1601");
    EXPECT_EQ(describe(eval_at(join, 0, "C3")), "unsupported:not evaluated: the run's work budget of 250 units is used up");
}

}  // namespace
}  // namespace cellvet

namespace cellvet {
namespace {

TEST(RecalcEvaluator, NewReferenceFormsAreComputedOrUnsupportedWithAReason) {
    Workbook book = WorkbookBuilder()
                        .number("A1", 1)
                        .number("A2", 2)
                        .number("A5", 3)
                        .formula("B1", "SUM(A:A)")
                        .formula("D9", "SUM(2:2)")
                        .formula("E1", "A:A+1")
                        .formula("F1", "LEFT(\"abc\",)")
                        .formula("G1", "SUM((A1,A2))")
                        .formula("H1", "(A1,A2)+1")
                        .formula("I1", "_xlpm.x+1")
                        .formula("J1", "[0]!Rate")
                        .build();
    EvalContext ctx(book);
    EXPECT_EQ(describe(eval_at(ctx, 0, "B1")), "6");
    EXPECT_EQ(describe(eval_at(ctx, 0, "D9")), "2");
    // A whole column where one value is wanted meets the formula's row (A1).
    EXPECT_EQ(describe(eval_at(ctx, 0, "E1")), "2");
    EXPECT_EQ(describe(eval_at(ctx, 0, "F1")), "unsupported:unsupported construct: empty argument");
    EXPECT_EQ(describe(eval_at(ctx, 0, "G1")), "unsupported:unsupported construct: reference operator ','");
    EXPECT_EQ(describe(eval_at(ctx, 0, "H1")), "unsupported:unsupported construct: reference operator ','");
    EXPECT_EQ(describe(eval_at(ctx, 0, "I1")), "unsupported:unsupported construct: LET/LAMBDA parameter _xlpm.x");
    EXPECT_EQ(describe(eval_at(ctx, 0, "J1")), "unsupported:3-D / external references are not evaluated");
}

TEST(RecalcEvaluator, ATableColumnUsedAsAValueMeetsTheFormulasRow) {
    // Sales (A1:B4): a header row, then three rows of Item and Price.
    Workbook book = WorkbookBuilder()
                        .text("A1", "Item").text("B1", "Price")
                        .text("A2", "one").number("B2", 10)
                        .text("A3", "two").number("B3", 20)
                        .text("A4", "three").number("B4", 30)
                        .formula("D3", "Sales[Item]")
                        .formula("D4", "Sales[Price]*2")
                        .formula("D6", "Sales[Item]")
                        .formula("D7", "SUM(Sales[Price])")
                        .formula("D8", "MATCH(20,Prices,0)")
                        .formula("D9", "SUM(Prices)")
                        .name("Prices", "Sales[Price]")
                        .build();
    Table sales;
    sales.name = sales.display_name = "Sales";
    sales.range = CellRange{1, 1, 4, 2};
    sales.columns = {"Item", "Price"};
    book.tables.push_back(sales);
    EvalContext ctx(book);
    EXPECT_EQ(describe(eval_at(ctx, 0, "D3")), "text:two");
    EXPECT_EQ(describe(eval_at(ctx, 0, "D4")), "60");
    EXPECT_EQ(describe(eval_at(ctx, 0, "D6")), "error:#VALUE!");  // below the table: no row to meet
    EXPECT_EQ(describe(eval_at(ctx, 0, "D7")), "60");
    // A name for a table column is that reference, searched and summed whole
    // (miniexcel/TestIssue186_Template2.xlsx: MATCH(0.01,End_Bal,-1)).
    EXPECT_EQ(describe(eval_at(ctx, 0, "D8")), "2");
    EXPECT_EQ(describe(eval_at(ctx, 0, "D9")), "60");
}

}  // namespace
}  // namespace cellvet
