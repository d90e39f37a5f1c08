// Exact look-ups over a long table: 100,000 rows of keys and values, and
// 10,000 formulas each of VLOOKUP, XLOOKUP and INDEX/MATCH into it. The
// goal is a whole recalc in well under a second on one core, which only a
// per-vector index gives (a scan per call would read 1.5e9 cells).
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "recalc/recalc_check.h"

namespace cellvet {
namespace {

Workbook lookup_book(uint32_t rows, uint32_t lookups) {
    Workbook book;
    Sheet& sheet = book.sheets.emplace_back();
    sheet.name = "Data";
    // Keys are a permutation of 1..rows, so every look-up finds one row.
    auto key_at = [rows](uint32_t r) { return double((uint64_t(r) * 7919) % rows + 1); };
    for (uint32_t r = 1; r <= rows; ++r) {
        sheet.cells.insert_or_assign({r, 1}, Cell{CellValue::make_number(key_at(r)), std::nullopt});
        sheet.cells.insert_or_assign({r, 2}, Cell{CellValue::make_number(r * 0.5), std::nullopt});
    }
    for (uint32_t i = 1; i <= lookups; ++i) {
        const uint32_t target = (i * 9973) % rows + 1;  // the row looked for
        const double key = key_at(target), value = target * 0.5;
        const std::string k = fmt::format("{}", key);
        auto put = [&](uint32_t col, std::string formula) {
            sheet.cells.insert_or_assign({i, col}, Cell{CellValue::make_number(value), std::move(formula)});
        };
        put(4, fmt::format("VLOOKUP({},$A$1:$B${},2,FALSE)", k, rows));
        put(5, fmt::format("XLOOKUP({},$A$1:$A${},$B$1:$B${})", k, rows, rows));
        put(6, fmt::format("INDEX($B$1:$B${1},MATCH({0},$A$1:$A${1},0))", k, rows));
    }
    sheet.cells.finish();
    return book;
}

void BM_RecalcExactLookups(benchmark::State& state) {
    Workbook book = lookup_book(100000, uint32_t(state.range(0)));
    uint64_t ok = 0;
    for (auto _ : state) {
        RecalcReport report = run_recalc(book, "bench.xlsx", 1e-9);
        ok = report.ok;
        benchmark::DoNotOptimize(report);
    }
    state.counters["ok_cells"] = double(ok);  // 3 x the look-ups when every one agrees
}
BENCHMARK(BM_RecalcExactLookups)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cellvet
