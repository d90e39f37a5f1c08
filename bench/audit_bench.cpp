// What the deep check pack adds to an audit, on a workbook built in memory:
// one sheet of 160,000 rows with two inputs and four formulas each (a product,
// a running total, a conditional text and a rounding), a header row and two
// column totals: 960,009 cells. Loading is not measured; the audit is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "audit/run_audit.h"

namespace cellvet {
namespace {

constexpr uint32_t kRows = 160000;

Workbook running_totals_book() {
    Workbook book;
    Sheet& sheet = book.sheets.emplace_back();
    sheet.name = "Data";
    auto put = [&](uint32_t row, uint32_t col, CellValue value, std::optional<std::string> formula = std::nullopt) {
        sheet.cells.insert_or_assign({row, col}, Cell{std::move(value), std::move(formula)});
    };
    const char* headers[] = {"Qty", "Price", "Amount", "Running", "Size", "Third"};
    for (uint32_t col = 1; col <= 6; ++col) put(1, col, CellValue::make_text(headers[col - 1]));
    double total = 0, thirds = 0;
    const uint32_t last = kRows + 1;
    for (uint32_t r = 2; r <= last; ++r) {
        const double a = r % 97, b = (r % 13) + 0.5, c = a * b;
        total += c;
        const double third = std::round(c / 3 * 100) / 100;
        thirds += third;
        put(r, 1, CellValue::make_number(a));
        put(r, 2, CellValue::make_number(b));
        put(r, 3, CellValue::make_number(c), fmt::format("A{0}*B{0}", r));
        put(r, 4, CellValue::make_number(total), r == 2 ? "C2" : fmt::format("C{}+D{}", r, r - 1));
        put(r, 5, CellValue::make_text(c > 100 ? "big" : "small"), fmt::format("IF(C{}>100,\"big\",\"small\")", r));
        put(r, 6, CellValue::make_number(third), fmt::format("ROUND(C{}/3,2)", r));
    }
    put(last + 1, 1, CellValue::make_text("Total"));
    put(last + 1, 3, CellValue::make_number(total), fmt::format("SUM(C2:C{})", last));
    put(last + 1, 6, CellValue::make_number(thirds), fmt::format("SUM(F2:F{})", last));
    sheet.cells.finish();
    return book;
}

// Arg 0: the standard audit; arg 1: with the deep checks.
void BM_AuditDepth(benchmark::State& state) {
    static const Workbook book = running_totals_book();
    const AuditDepth depth = state.range(0) ? AuditDepth::Deep : AuditDepth::Standard;
    for (auto _ : state) {
        AuditReport report = run_audit(book, "bench.xlsx", depth);
        benchmark::DoNotOptimize(report);
    }
    state.counters["cells"] = double(book.sheets[0].cells.size());
}
BENCHMARK(BM_AuditDepth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
}  // namespace cellvet
