// Parser throughput on a typical mix of formulas: cell arithmetic, ranges in
// aggregates, conditionals with texts, sheet-qualified and whole-column
// lookups, table references and a little nesting.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "formula/parser.h"

namespace cellvet {
namespace {

constexpr std::array<std::string_view, 10> kTypicalMix = {
    "A2*B2",
    "SUM(C2:C200)",
    "IF(D5>100,\"high\",\"low\")",
    "ROUND(E7/3,2)+$F$1",
    "VLOOKUP(A4,Prices!$A:$C,3,FALSE)",
    "Sales!B12-Costs!B12",
    "IFERROR(INDEX(Data!B:B,MATCH(G3,Data!A:A,0)),\"\")",
    "[@Qty]*[@[Unit Price]]",
    "SUMIFS(Table1[Amount],Table1[Region],\"North\")",
    "(H2+H3+H4)/COUNT(H2:H4)*100%",
};

void BM_ParseTypicalMix(benchmark::State& state) {
    size_t parsed = 0;
    for (auto _ : state) {
        for (std::string_view formula : kTypicalMix) {
            auto tree = parse_formula(formula);
            benchmark::DoNotOptimize(tree);
            parsed += tree ? 1 : 0;
        }
    }
    state.counters["formulas/s"] = benchmark::Counter(double(parsed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseTypicalMix);

// The audit's way: every tree kept in one arena for the whole run.
void BM_ParseTypicalMixIntoOneArena(benchmark::State& state) {
    size_t parsed = 0;
    ExprArena arena;
    for (auto _ : state) {
        for (std::string_view formula : kTypicalMix) {
            Result<ExprId> root = parse_formula(arena, formula);
            benchmark::DoNotOptimize(root);
            parsed += root ? 1 : 0;
        }
        if (arena.node_count() > 1'000'000) {
            state.PauseTiming();
            arena = ExprArena();
            state.ResumeTiming();
        }
    }
    state.counters["formulas/s"] = benchmark::Counter(double(parsed), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseTypicalMixIntoOneArena);

}  // namespace
}  // namespace cellvet
