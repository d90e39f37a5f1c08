// Recalc throughput on a workbook built in memory: 200,000 rows with two
// numbers and five formulas each, one of them a running total whose cells
// form a 200,000-long dependency chain. Loading is not measured; parsing is.
#include <benchmark/benchmark.h>

#include <string>

#include "recalc/recalc_check.h"

namespace cellvet {
namespace {

Workbook running_totals_book(uint32_t rows) {
    Workbook book;
    Sheet& sheet = book.sheets.emplace_back();
    sheet.name = "Data";
    for (uint32_t r = 1; r <= rows; ++r) {
        std::string n = std::to_string(r);
        double a = r % 97, b = (r % 13) + 0.5;
        auto put = [&](uint32_t col, std::string formula, CellValue cached) {
            sheet.cells.insert_or_assign({r, col}, Cell{std::move(cached), std::move(formula)});
        };
        sheet.cells.insert_or_assign({r, 1}, Cell{CellValue::make_number(a), std::nullopt});
        sheet.cells.insert_or_assign({r, 2}, Cell{CellValue::make_number(b), std::nullopt});
        put(3, "A" + n + "*B" + n, CellValue::make_number(a * b));
        put(4, r == 1 ? "C1" : "D" + std::to_string(r - 1) + "+C" + n, CellValue::empty());
        put(5, "IF(C" + n + ">100,\"high\",\"low\")", CellValue::make_text(a * b > 100 ? "high" : "low"));
        put(6, "ROUND(C" + n + "/3,2)", CellValue::empty());
        put(7, "SUM(A" + n + ":B" + n + ")", CellValue::make_number(a + b));
    }
    sheet.cells.finish();
    return book;
}

void BM_RecalcRunningTotals(benchmark::State& state) {
    Workbook book = running_totals_book(uint32_t(state.range(0)));
    uint64_t formulas = 0;
    for (auto _ : state) {
        RecalcReport report = run_recalc(book, "bench.xlsx", 1e-9);
        formulas = report.checked;
        benchmark::DoNotOptimize(report);
    }
    state.counters["formula_cells_per_second"] =
        benchmark::Counter(double(formulas) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecalcRunningTotals)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cellvet
