// Diff speed against load speed: two 1,000,000-cell workbooks that differ in
// 1% of their cells, diffed after loading, and one of them loaded.
#include <benchmark/benchmark.h>

#include <string>

#include "diff/run_diff.h"
#include "support/zip_writer.h"
#include "workbook/load.h"

namespace {

// With kCols this gives 50,000 × 20 = 1,000,000 cells, and the check in
// BM_DiffOneMillionCellWorkbooks expects one hundredth of them, 10,000, to differ.
constexpr uint32_t kRows = 50000;
constexpr uint32_t kCols = 20;  // 1,000,000 cells

// One sheet of numbers, the last column a formula; with `edited`, every
// hundredth cell holds another value.
std::string sheet_xml(bool edited) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // Reserves about 32 bytes per cell up front so the million appends do not keep regrowing the
    // string; if the guess is short, the string simply grows as usual.
    xml.reserve(size_t(kRows) * kCols * 32);
    for (uint32_t row = 1; row <= kRows; ++row) {
        xml += "<row r=\"" + std::to_string(row) + "\">";
        for (uint32_t col = 1; col <= kCols; ++col) {
            // index is the 1-based row-major position: row 1 col 1 is 1, row 2 col 1 is 21, row 2
            // col 17 is 37. Every index ending in 37 is bumped by one, which gives 10,000 edits.
            // Column 20 indices are multiples of 20, so they end in 00, 20, 40, 60 or 80 and never
            // 37; the formula cells are never edited.
            const uint64_t index = uint64_t(row - 1) * kCols + col;
            const uint64_t value = index + (edited && index % 100 == 37 ? 1 : 0);
            std::string ref = cellvet::a1_text({row, col});
            xml += "<c r=\"" + ref + "\">";
            // The formula covers A through S, the 19 value cells of the row, but its cached value
            // is still the cell's index like every other column.
            if (col == kCols) xml += "<f>SUM(A" + std::to_string(row) + ":S" + std::to_string(row) + ")</f>";
            xml += "<v>" + std::to_string(value) + "</v></c>";
        }
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

// A minimal package: the workbook part, its relationships mapping rId1 to worksheets/sheet1.xml,
// and the generated sheet.
std::string workbook_bytes(bool edited) {
    using cellvet::test::ZipEntry;
    return cellvet::test::make_zip({
        ZipEntry("xl/workbook.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                 "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                 "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                 "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"),
        ZipEntry("xl/_rels/workbook.xml.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                 "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                 "Target=\"worksheets/sheet1.xml\"/></Relationships>"),
        ZipEntry("xl/worksheets/sheet1.xml", sheet_xml(edited)),
    });
}

// Both workbooks are generated and written to disk when a Pair is built, and they stay there while
// it lives.
struct Pair {
    cellvet::test::TempFile before{workbook_bytes(false), "before.xlsx"};
    cellvet::test::TempFile after{workbook_bytes(true), "after.xlsx"};
};

const Pair& pair() {
    // A function-local static, so the files are built on the first call and shared by every
    // benchmark in this file.
    static const Pair files;
    return files;
}

void BM_LoadOneMillionCellWorkbook(benchmark::State& state) {
    for (auto _ : state) {
        auto workbook = cellvet::load_workbook(pair().before.path());
        if (!workbook) state.SkipWithError(workbook.error().c_str());
        benchmark::DoNotOptimize(workbook);
    }
}
BENCHMARK(BM_LoadOneMillionCellWorkbook)->Unit(benchmark::kMillisecond);

// Diffs the loaded pair once per iteration with `options`; `expected`
// checks each report.
template <class Check>
void diff_loaded_pair(benchmark::State& state, const cellvet::DiffOptions& options, Check expected) {
    // Both workbooks are loaded before the timed loop, so only run_diff is measured.
    auto a = cellvet::load_workbook(pair().before.path());
    auto b = cellvet::load_workbook(pair().after.path());
    if (!a || !b) {
        state.SkipWithError("cannot load the generated workbooks");
        return;
    }
    for (auto _ : state) {
        cellvet::DiffReport report = cellvet::run_diff(*a, "before.xlsx", *b, "after.xlsx", options);
        // A report that fails the check marks the benchmark as skipped instead of reporting a
        // time.
        if (!expected(report)) state.SkipWithError("unexpected report");
        benchmark::DoNotOptimize(report);
    }
}

void BM_DiffOneMillionCellWorkbooks(benchmark::State& state) {
    diff_loaded_pair(state, {}, [](const cellvet::DiffReport& report) {
        // 50,000 × 20 / 100 = 10,000, the number of cells whose index ends in 37.
        return report.cell_changes.size() == kRows * kCols / 100;
    });
}
BENCHMARK(BM_DiffOneMillionCellWorkbooks)->Unit(benchmark::kMillisecond);

// The same pair aligned first: no row moved, so every change is an input or
// a knock-on value of the row's total.
void BM_AlignedDiffOneMillionCellWorkbooks(benchmark::State& state) {
    // With alignment on, the check only requires that no structural edits are reported, since both
    // files have the same rows in the same order.
    diff_loaded_pair(state, cellvet::DiffOptions{.align = true},
                     [](const cellvet::DiffReport& report) { return report.structure_edits.empty(); });
}
BENCHMARK(BM_AlignedDiffOneMillionCellWorkbooks)->Unit(benchmark::kMillisecond);

}  // namespace
