// Grouping a million report items (`--group`): the shapes that stress it are
// one sheet where every item says the same words (one bucket of a million
// cells), blocks repeated down a long column, and a million different
// messages (a million buckets of one).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "report/cell_runs.h"

namespace cellvet {
namespace {

constexpr uint32_t kItems = 1'000'000;

enum class Layout { SameWords, RepeatedBlocks, AllDifferent };

std::vector<RunItem> items_of(Layout layout) {
    std::vector<RunItem> items(kItems);
    for (uint32_t i = 0; i < kItems; ++i) {
        RunItem& item = items[i];
        item.category = "cached_error";
        item.sheet = "S";
        switch (layout) {
            case Layout::SameWords:  // a checkerboard: no two cells side by side
                item.cell = CellAddr{i / 500 + 1, (i % 500) * 2 + (i / 500) % 2 + 1};
                item.words = "formula's cached value is the error #N/A";
                item.key = item.words;
                break;
            case Layout::RepeatedBlocks:  // the third row of each block of ten
                item.cell = CellAddr{(i / 4) * 10 + 3, i % 4 * 3 + 1};
                item.key = "R[-1]C[0]*2";
                break;
            case Layout::AllDifferent:
                item.cell = CellAddr{i + 1, 1};
                item.words = fmt::format("inherits #N/A from S!A{}", i + 1);
                item.key = item.words;
                break;
        }
    }
    return items;
}

void BM_GroupItems(benchmark::State& state) {
    const std::vector<RunItem> items = items_of(Layout(state.range(0)));
    ShapeOptions options;
    options.group = true;
    for (auto _ : state) benchmark::DoNotOptimize(shape_items(items, options));
    state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}
BENCHMARK(BM_GroupItems)->Arg(int(Layout::SameWords))->Arg(int(Layout::RepeatedBlocks))->Arg(int(Layout::AllDifferent))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cellvet
