// What the deep checks keep of each formula: its references relative to its
// cell as an order-free fingerprint, whether it totals its own row, and the
// range of a plain aggregate. Built while the tree is at hand.
#include <algorithm>
#include <array>
#include <string_view>

#include "audit/deep_checks.h"
#include "formula/expr_walk.h"
#include "util/text.h"

namespace cellvet::audit {
namespace {

// The functions whose single range argument range_omits_adjacent compares.
constexpr std::array<std::string_view, 5> kAggregates = {"SUM", "AVERAGE", "MIN", "MAX", "COUNT"};

uint64_t mix(uint64_t h, uint64_t v) {
    // splitmix64 finaliser over the running value: cheap and well spread.
    uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t text_hash(std::string_view text) { return AsciiCaseHash{}(text); }

uint64_t sheet_hash(const std::optional<std::string_view>& sheet) { return sheet ? text_hash(*sheet) : 0; }

// One axis of a reference: absolute parts as themselves, relative ones as
// their distance from the formula's cell.
uint64_t axis_part(uint32_t at_ref, bool absolute, uint32_t at_cell) {
    return absolute ? (uint64_t(1) << 40) | at_ref : uint64_t(int64_t(at_ref) - int64_t(at_cell)) & 0xFFFFFFFFFF;
}

// The fingerprint of one reference node, or nullopt for other nodes.
std::optional<uint64_t> ref_hash(const Expr& e, CellAddr at) {
    if (const auto c = e.get<Expr::CellRef>()) {
        uint64_t h = mix(1, sheet_hash(c->sheet));
        h = mix(h, axis_part(c->row, c->row_abs, at.row));
        return mix(h, axis_part(c->col, c->col_abs, at.col));
    }
    if (const auto r = e.get<Expr::Range>()) {
        // Range corners compare relative, as in the pattern key.
        uint64_t h = mix(mix(2, sheet_hash(r->sheet)), uint64_t(r->span));
        h = mix(h, axis_part(r->row1, false, at.row));
        h = mix(h, axis_part(r->col1, false, at.col));
        h = mix(h, axis_part(r->row2, false, at.row));
        return mix(h, axis_part(r->col2, false, at.col));
    }
    if (const auto s = e.get<Expr::SheetRange>()) {
        uint64_t h = mix(mix(3, text_hash(s->sheet1)), text_hash(s->sheet2));
        return mix(mix(mix(mix(h, s->row1), s->col1), s->row2), s->col2);
    }
    if (const auto x = e.get<Expr::ExternalCell>())
        return mix(mix(mix(mix(4, text_hash(x->book)), sheet_hash(x->sheet)), x->row), x->col);
    if (const auto x = e.get<Expr::ExternalRange>()) {
        uint64_t h = mix(mix(5, text_hash(x->book)), sheet_hash(x->sheet));
        return mix(mix(mix(mix(h, x->row1), x->col1), x->row2), x->col2);
    }
    if (const auto n = e.get<Expr::Name>()) return mix(6, text_hash(n->name));
    if (const auto n = e.get<Expr::ExternalName>()) return mix(mix(7, text_hash(n->book)), text_hash(n->name));
    if (const auto t = e.get<Expr::StructRef>()) return mix(8, text_hash(t->text));
    return std::nullopt;
}

}  // namespace

FormulaShape FormulaShaper::shape(const Expr& tree, uint32_t sheet, CellAddr at) {
    FormulaShape shape;
    refs_.clear();
    stack_.assign(1, tree);
    while (!stack_.empty()) {
        const Expr e = stack_.back();
        stack_.pop_back();
        if (auto h = ref_hash(e, at)) refs_.push_back(*h);
        for_each_child(e, [&](const Expr& child) { stack_.push_back(child); });
    }
    std::sort(refs_.begin(), refs_.end());
    uint64_t h = 0x5bd1e995;
    for (uint64_t r : refs_) h = mix(h, r);
    shape.refs = h;

    shape.row_total = is_total_of_line(tree, RunAxis::Row, at.row);

    const auto call = tree.get<Expr::Call>();
    if (!call || call->args.size() != 1) return shape;
    auto fn = std::find(kAggregates.begin(), kAggregates.end(), call->name);
    const auto range = call->args[0].get<Expr::Range>();
    if (fn == kAggregates.end() || !range || range->span != Expr::Span::Cells) return shape;
    if (range->sheet && index_.binding().find_sheet(*range->sheet) != sheet) return shape;
    const uint32_t row1 = std::min(range->row1, range->row2), row2 = std::max(range->row1, range->row2);
    const uint32_t col1 = std::min(range->col1, range->col2), col2 = std::max(range->col1, range->col2);
    const bool one_line = (row1 == row2) != (col1 == col2);  // a row or a column, not a single cell
    if (!one_line) return shape;
    shape.aggregate = uint8_t(fn - kAggregates.begin() + 1);
    shape.row1 = row1;
    shape.col1 = col1;
    shape.row2 = row2;
    shape.col2 = col2;
    return shape;
}

std::string_view aggregate_name(uint8_t aggregate) { return kAggregates[aggregate - 1]; }

}  // namespace cellvet::audit
