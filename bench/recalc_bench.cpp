// Recalc throughput on a workbook built in memory: 200,000 rows with two
// numbers and five formulas each, one of them a running total whose cells
// form a 200,000-long dependency chain. Loading is not measured; parsing is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "recalc/recalc_check.h"

namespace cellvet {
namespace {

// Row r holds A = r % 97 and B = (r % 13) + 0.5, with every cached value computed here the same
// way the formula would. For r = 100: A 3, B 9.5, C 28.5, E "low", F 9.5, G 12.5.
Workbook running_totals_book(uint32_t rows) {
    Workbook book;
    Sheet& sheet = book.sheets.emplace_back();
    sheet.name = "Data";
    double total = 0;
    for (uint32_t r = 1; r <= rows; ++r) {
        double a = r % 97, b = (r % 13) + 0.5;
        auto put = [&](uint32_t col, std::string formula, CellValue cached) {
            sheet.cells.insert_or_assign({r, col}, Cell{std::move(cached), std::move(formula)});
        };
        sheet.cells.insert_or_assign({r, 1}, Cell{CellValue::make_number(a), std::nullopt});
        sheet.cells.insert_or_assign({r, 2}, Cell{CellValue::make_number(b), std::nullopt});
        put(3, fmt::format("A{0}*B{0}", r), CellValue::make_number(a * b));
        total += a * b;
        // D1 is C1 and each later D adds its own C to the D above. That makes a chain as long as
        // the sheet, and total accumulates in the same order.
        put(4, r == 1 ? "C1" : fmt::format("D{}+C{}", r - 1, r), CellValue::make_number(total));
        put(5, fmt::format("IF(C{}>100,\"high\",\"low\")", r), CellValue::make_text(a * b > 100 ? "high" : "low"));
        put(6, fmt::format("ROUND(C{}/3,2)", r), CellValue::make_number(std::round(a * b / 3 * 100) / 100));
        put(7, fmt::format("SUM(A{0}:B{0})", r), CellValue::make_number(a + b));
    }
    sheet.cells.finish();
    return book;
}

void BM_RecalcRunningTotals(benchmark::State& state) {
    // The book is built before the timed loop; only run_recalc, including its formula parsing, is
    // measured.
    Workbook book = running_totals_book(uint32_t(state.range(0)));
    uint64_t formulas = 0;
    for (auto _ : state) {
        RecalcReport report = run_recalc(book, "bench.xlsx", 1e-9);
        formulas = report.checked;
        benchmark::DoNotOptimize(report);
    }
    // Multiplies the last report's checked count by the iteration count, and kIsRate turns that
    // into formula cells per second.
    state.counters["formula_cells_per_second"] =
        benchmark::Counter(double(formulas) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecalcRunningTotals)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cellvet
