#include "formula/expr_arena.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "formula/expr.h"
#include "formula/parser.h"
#include "support/expr_text.h"

namespace cellvet {
namespace {

using test::expr_text;

// Formulas whose trees use every kind of node and every payload held outside
// the node itself (ranges, 3-D and external references, structured ones).
const char* const kMixedFormulas[] = {
    "SUM(A1:B2,'My ''Q'' sheet'!$C$3)*-1.5%",
    "IF(Data!A1>0,\"big\",\"small\")",
    "Sheet1:Sheet3!A1:B2+[1]Ext!$A$1:$B$9+[2]!Rate",
    "Sales[[#This Row],[Unit Price]]&Table1[Col]",
    "LAMBDA(_xlpm.x,_xlpm.x+1)(2)",
    "IF(A1,,#REF!)+TRUE",
    "SUM(A:A,3:3,(A1:B2,C3) D4)",
    "1E+300-4.9E-324",
    "{1,2}",
    "A1#",
};

// Trees kept side by side in one arena read back exactly as when each is
// parsed alone.
TEST(ExprArena, TreesSharingAnArenaReadBackAsParsedAlone) {
    ExprArena arena;
    std::vector<ExprId> roots;
    for (const char* formula : kMixedFormulas) {
        Result<ExprId> root = parse_formula(arena, formula);
        ASSERT_TRUE(root) << formula << ": " << root.error();
        roots.push_back(*root);
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        auto alone = parse_formula(kMixedFormulas[i]);
        ASSERT_TRUE(alone);
        EXPECT_EQ(expr_text(Expr(arena, roots[i])), expr_text(*alone)) << kMixedFormulas[i];
    }
    // Spot checks of payloads that live in the text store or word store.
    auto sum = Expr(arena, roots[0]).get<Expr::Binary>();
    ASSERT_TRUE(sum);
    auto call = sum->left.get<Expr::Call>();
    ASSERT_TRUE(call && call->args.size() == 2);
    auto quoted = call->args[1].get<Expr::CellRef>();
    ASSERT_TRUE(quoted && quoted->sheet);
    EXPECT_EQ(*quoted->sheet, "My 'Q' sheet");
    auto sub = Expr(arena, roots[7]).get<Expr::Binary>();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->left.get<Expr::Number>()->value, 1e300);
    EXPECT_EQ(sub->right.get<Expr::Number>()->value, 4.9e-324);
}

// A failed parse takes back every node it added, and trees parsed before it
// are untouched.
TEST(ExprArena, FailedParseLeavesTheArenaAsItWas) {
    const char* const failing[] = {
        "SUM(A1,B2",           // fails after building arguments
        "A1:B2:C3 1",          // trailing tokens after a whole tree
        "1+(((((((2",          // fails deep inside
        "[1]Sheet!A1+[2]x!",   // fails after an external reference was rebuilt
    };
    ExprArena arena;
    Result<ExprId> first = parse_formula(arena, "SUM(A1:B2)+Data!C3");
    ASSERT_TRUE(first);
    const size_t nodes = arena.node_count();
    for (const char* formula : failing) {
        EXPECT_FALSE(parse_formula(arena, formula)) << formula;
        EXPECT_EQ(arena.node_count(), nodes) << formula;
    }
    EXPECT_EQ(expr_text(Expr(arena, *first)), "Add(SUM(Range(A1:B2)), Data!C3)");
}

// A text met in many trees is stored once, so a sheet name repeated down a
// column costs one copy.
TEST(ExprArena, RepeatedTextsAreStoredOnce) {
    ExprArena arena;
    Result<ExprId> a = parse_formula(arena, "'Long sheet name here'!A1+'Long sheet name here'!B1");
    // Enough other texts in between that later look-ups go through the
    // index the arena builds once it holds many.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(parse_formula(arena, "Name" + std::to_string(i)));
    Result<ExprId> b = parse_formula(arena, "SUM('Long sheet name here'!A1:A9)");
    ASSERT_TRUE(a && b);
    auto sum = Expr(arena, *a).get<Expr::Binary>();
    auto range = Expr(arena, *b).get<Expr::Call>()->args[0].get<Expr::Range>();
    ASSERT_TRUE(sum && range);
    const char* left = sum->left.get<Expr::CellRef>()->sheet->data();
    EXPECT_EQ(sum->right.get<Expr::CellRef>()->sheet->data(), left);
    EXPECT_EQ(range->sheet->data(), left);
}

// Argument lists and texts taken from a tree stay valid while the arena
// grows, as the evaluator parses other formulas while it walks one.
TEST(ExprArena, PayloadsStayValidWhileTheArenaGrows) {
    ExprArena arena;
    Result<ExprId> root = parse_formula(arena, "CONCAT(\"first text of some length\",B1,C1)");
    ASSERT_TRUE(root);
    auto call = Expr(arena, *root).get<Expr::Call>();
    ASSERT_TRUE(call);
    std::string_view text = call->args[0].get<Expr::Text>()->text;
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(parse_formula(arena, "SUM(A" + std::to_string(i + 1) + ":B9,\"t" + std::to_string(i) + "\")"));
    EXPECT_EQ(text, "first text of some length");
    std::string args;
    for (const Expr arg : call->args) args += expr_text(arg) + ";";
    EXPECT_EQ(args, "\"first text of some length\";B1;C1;");
}

// Every node, word and text of an arena, so that two arenas can be compared
// exactly, ids included.
std::string arena_dump(const ExprArena& arena) {
    std::string out;
    for (ExprId id = 0; id < arena.node_count(); ++id) {
        const ExprNode& n = arena.node(id);
        out += fmt::format("n{} {} {} {} {} {} {}\n", id, int(n.kind), n.flags, n.tag, n.a, n.b, n.c);
    }
    for (uint32_t w = 0; w < arena.word_count(); ++w) out += fmt::format("w{} {}\n", w, arena.words(0)[w]);
    for (uint32_t t = 0; t < arena.text_count(); ++t) out += fmt::format("t{} {}\n", t, arena.text(t));
    return out;
}

// Trees parsed into an arena of their own and appended to another arena
// leave it exactly as if they had been parsed there: the same nodes, words
// and texts under the same ids, wherever the formulas are split. Failed
// parses in between keep the texts they interned, and enough texts come
// before the split that the arena looks them up through its index.
TEST(ExprArena, AppendedTreesAreAsIfParsedInPlace) {
    std::vector<std::string> formulas(std::begin(kMixedFormulas), std::end(kMixedFormulas));
    formulas.insert(formulas.begin() + 3, "SUM(Never!A1,Parsed");
    for (int i = 0; i < 20; ++i) formulas.push_back(fmt::format("Name{}+'Sheet {}'!A1", i % 7, i % 5));
    formulas.push_back("[3]Later!A1+Fresh(Sales[[#Headers],[Q1]])");
    formulas.push_back("COUNT(A1:B2");
    formulas.push_back("Later!B2&\"first text of some length\"");

    ExprArena whole;
    std::vector<std::optional<ExprId>> roots;
    for (const std::string& formula : formulas) {
        Result<ExprId> root = parse_formula(whole, formula);
        roots.push_back(root ? std::optional(*root) : std::nullopt);
    }
    for (size_t split = 0; split <= formulas.size(); ++split) {
        ExprArena head, tail;
        for (size_t i = 0; i < split; ++i) (void)parse_formula(head, formulas[i]);
        std::vector<std::optional<ExprId>> tail_roots;
        for (size_t i = split; i < formulas.size(); ++i) {
            Result<ExprId> root = parse_formula(tail, formulas[i]);
            tail_roots.push_back(root ? std::optional(*root) : std::nullopt);
        }
        const ExprId offset = append_trees(head, std::move(tail));
        EXPECT_EQ(arena_dump(head), arena_dump(whole)) << "split before formula " << split;
        for (size_t i = split; i < formulas.size(); ++i) {
            if (!roots[i]) continue;
            ASSERT_TRUE(tail_roots[i - split]);
            EXPECT_EQ(*tail_roots[i - split] + offset, *roots[i]) << formulas[i];
            EXPECT_EQ(expr_text(Expr(head, *roots[i])), expr_text(Expr(whole, *roots[i]))) << formulas[i];
        }
    }
}

}  // namespace
}  // namespace cellvet
