#include "report/cell_areas.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace cellvet {
namespace {

// A run of cells down one column: the slice [begin, end) of the cells sorted
// by column, then row.
struct ColumnRun {
    uint32_t col;
    uint32_t first_row;
    uint32_t last_row;
    size_t begin;
    size_t end;
};

// A full rectangle: the runs [begin, end) of the runs sorted by row span,
// then column, one per column.
struct Rectangle {
    CellRange range;
    size_t begin;
    size_t end;
};

uint32_t height(const CellRange& r) { return r.last_row - r.first_row + 1; }
uint32_t width(const CellRange& r) { return r.last_col - r.first_col + 1; }
uint64_t area(const CellRange& r) { return uint64_t(height(r)) * width(r); }

// The cells as maximal full rectangles: runs down each column, then runs of
// one row span in adjacent columns joined.
struct Rectangles {
    std::vector<size_t> order;  // cell indices by column, then row
    std::vector<ColumnRun> runs;
    std::vector<Rectangle> rects;

    explicit Rectangles(std::span<const CellAddr> cells) : order(cells.size()) {
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return std::tie(cells[a].col, cells[a].row) < std::tie(cells[b].col, cells[b].row);
        });
        for (size_t i = 0; i < order.size(); ++i) {
            const CellAddr& cell = cells[order[i]];
            if (!runs.empty() && runs.back().col == cell.col && runs.back().last_row + 1 == cell.row) {
                runs.back().last_row = cell.row;
                runs.back().end = i + 1;
            } else {
                runs.push_back({cell.col, cell.row, cell.row, i, i + 1});
            }
        }
        // Runs that make one rectangle sit next to each other after this sort.
        std::sort(runs.begin(), runs.end(), [](const ColumnRun& a, const ColumnRun& b) {
            return std::tie(a.first_row, a.last_row, a.col) < std::tie(b.first_row, b.last_row, b.col);
        });
        for (size_t i = 0; i < runs.size(); ++i) {
            const ColumnRun& run = runs[i];
            if (!rects.empty()) {
                CellRange& last = rects.back().range;
                if (last.first_row == run.first_row && last.last_row == run.last_row && last.last_col + 1 == run.col) {
                    last.last_col = run.col;
                    rects.back().end = i + 1;
                    continue;
                }
            }
            rects.push_back({CellRange{run.first_row, run.col, run.last_row, run.col}, i, i + 1});
        }
    }

    // One group of the rectangles `ids`, areas in row-major order.
    AreaGroup group_of(std::span<const size_t> ids) const {
        AreaGroup group;
        for (size_t id : ids) {
            const Rectangle& rect = rects[id];
            group.areas.push_back(rect.range);
            for (size_t r = rect.begin; r < rect.end; ++r)
                for (size_t i = runs[r].begin; i < runs[r].end; ++i) group.members.push_back(order[i]);
        }
        std::sort(group.areas.begin(), group.areas.end(), [](const CellRange& a, const CellRange& b) {
            return std::tie(a.first_row, a.first_col) < std::tie(b.first_row, b.first_col);
        });
        return group;
    }
};

}  // namespace

std::vector<AreaGroup> group_areas(std::span<const CellAddr> cells, AreaJoinKind join, size_t max_areas) {
    const Rectangles found(cells);
    max_areas = std::max<size_t>(max_areas, 1);
    std::vector<AreaGroup> groups;
    // Rectangles no group has taken yet.
    std::vector<size_t> rest(found.rects.size());
    std::iota(rest.begin(), rest.end(), size_t{0});
    // Groups the rectangles rest[start, stop) in chunks of at most
    // `max_areas`; a chunk of one is left in `alone`.
    auto join_chunks = [&](size_t start, size_t stop, std::vector<size_t>& alone) {
        for (size_t chunk = start; chunk < stop; chunk += max_areas) {
            const size_t chunk_end = std::min(stop, chunk + max_areas);
            if (chunk_end - chunk >= 2)
                groups.push_back(found.group_of(std::span(rest).subspan(chunk, chunk_end - chunk)));
            else
                alone.push_back(rest[chunk]);
        }
    };
    if (join == AreaJoinKind::AnyPlace) {
        std::sort(rest.begin(), rest.end(), [&](size_t a, size_t b) {
            const CellRange &ra = found.rects[a].range, &rb = found.rects[b].range;
            return std::tie(ra.first_row, ra.first_col) < std::tie(rb.first_row, rb.first_col);
        });
        std::vector<size_t> alone;
        join_chunks(0, rest.size(), alone);
        rest = std::move(alone);
    }
    for (const bool down : {true, false}) {
        if (join != AreaJoinKind::RepeatedBlocks) break;
        // Size and line (the first column of a stack, the first row of a
        // row of blocks) say which rectangles repeat one another.
        auto line_of = [&](size_t id) {
            const CellRange& r = found.rects[id].range;
            return std::tuple(height(r), width(r), down ? r.first_col : r.first_row);
        };
        auto place = [&](size_t id) {
            const CellRange& r = found.rects[id].range;
            return std::tuple_cat(line_of(id), std::tuple(down ? r.first_row : r.first_col));
        };
        std::sort(rest.begin(), rest.end(), [&](size_t a, size_t b) { return place(a) < place(b); });
        std::vector<size_t> alone;
        for (size_t start = 0; start < rest.size();) {
            size_t stop = start + 1;
            while (stop < rest.size() && line_of(rest[stop]) == line_of(rest[start])) ++stop;
            join_chunks(start, stop, alone);
            start = stop;
        }
        rest = std::move(alone);
    }
    // A rectangle that repeats nowhere is a group of its own.
    for (size_t id : rest)
        if (area(found.rects[id].range) >= 2) groups.push_back(found.group_of(std::span(&id, 1)));

    std::sort(groups.begin(), groups.end(), [](const AreaGroup& a, const AreaGroup& b) {
        return std::tie(a.areas[0].first_row, a.areas[0].first_col) <
               std::tie(b.areas[0].first_row, b.areas[0].first_col);
    });
    return groups;
}

std::string area_text(const CellRange& area) {
    const CellAddr first{area.first_row, area.first_col};
    const CellAddr last{area.last_row, area.last_col};
    return first == last ? a1_text(first) : a1_text(first) + ":" + a1_text(last);
}

}  // namespace cellvet
