/*
 * Compares one aligned sheet pair cell by cell and appends the resulting changes to a diff report.
 * SheetClassifier::run first walks the old sheet's cells, maps each address through the row and
 * column alignment, and compares it with the cell now there. It then adds each new-sheet cell that
 * no old cell mapped to and that holds content. Each push appends to three parallel lists: the
 * report's changes, the caller's sites and a private key list. A final in-place permutation
 * reorders this sheet's slice of the first two by those keys.
 */
#include "diff/change_classes.h"

#include <algorithm>

#include "diff/run_diff.h"
#include "formula/parser.h"

namespace cellvet {
namespace {

// The enumerator order is the listing order, since ListingKey compares the class first.
enum class ChangeClass : uint8_t { Input, Formula, KnockOn };

const char* class_name(ChangeClass c) {
    switch (c) {
        case ChangeClass::Input: return "input";
        case ChangeClass::Formula: return "formula";
        case ChangeClass::KnockOn: return "knock_on";
    }
    // Reached only for a value outside the enumerators.
    return "input";
}

// A cell that stores only formatting holds nothing to compare.
bool has_content(const Cell& cell) {
    return cell.formula || !cell.value.is_empty();
}

// Added and removed cells have no partner to compare, so a formula cell counts as a formula change
// and a constant as an input.
ChangeClass class_of(const Cell& cell) {
    return cell.formula ? ChangeClass::Formula : ChangeClass::Input;
}

// Where a change goes in the listing: classes in order, then row-major.
struct ListingKey {
    ChangeClass change_class;
    CellAddr at;
    uint32_t index;  // position among this sheet's changes as found
    // The defaulted comparison orders by class, then address, then index. The index also records
    // where the change was appended, which put_in_listing_order relies on.
    auto operator<=>(const ListingKey&) const = default;
};

class SheetClassifier {
public:
    SheetClassifier(const Sheet& a, const Sheet& b, uint32_t sheet_b, const SheetAlignment& alignment,
                    const SheetShifts& shifts)
        : a_(a), b_(b), sheet_b_(sheet_b), alignment_(alignment), shifts_(shifts) {}

    void run(DiffReport& report, std::vector<ChangeSite>& sites) {
        changes_ = &report.cell_changes;
        sites_ = &sites;
        // The report may already hold earlier sheets' changes; only the slice from first_ on is
        // reordered.
        first_ = report.cell_changes.size();
        // seen_b is indexed by position, which relies on b_.cells being a sorted random-access
        // container, as the lower_bound and iterator subtraction below require.
        std::vector<bool> seen_b(b_.cells.size(), false);
        for (const auto& [addr, old_cell] : a_.cells) {
            const std::optional<uint32_t> row = alignment_.rows.map(addr.row);
            const std::optional<uint32_t> col = alignment_.cols.map(addr.col);
            // Its row or column is gone: the structure edit counts it.
            if (!row || !col) continue;
            const CellAddr now{*row, *col};
            const Cell* new_cell = nullptr;
            auto it = b_.cells.lower_bound(now);
            if (it != b_.cells.end() && it->first == now) {
                seen_b[size_t(it - b_.cells.begin())] = true;
                new_cell = &it->second;
            }
            compare(addr, old_cell, now, new_cell, report.summary);
        }
        // Second pass: new cells that no old cell mapped onto, such as those in inserted lines,
        // are added if they hold content; formatting-only cells are dropped.
        size_t index = 0;
        for (const auto& [addr, new_cell] : b_.cells) {
            if (!seen_b[index++] && has_content(new_cell)) add_added(addr, new_cell);
        }
        put_in_listing_order();
    }

private:
    void compare(CellAddr was, const Cell& old_cell, CellAddr now, const Cell* new_cell, DiffSummary& summary) {
        const bool old_content = has_content(old_cell);
        const bool new_content = new_cell && has_content(*new_cell);
        // Formatting on both sides, or an old formatting-only cell with no partner, produces
        // nothing.
        if (!old_content && !new_content) return;
        if (!new_content) return add_removed(was, now, old_cell);
        if (!old_content) return add_added(now, *new_cell);
        const bool value_same = same_cached_value(old_cell.value, new_cell->value);
        const bool formula_same = same_formula(old_cell, *new_cell);
        // Equal value and equal formula (after shifting) mean the cell is unchanged. If its
        // address moved, for example A5 becoming A6 after a row insert above, it is only counted
        // in cells_moved.
        if (value_same && formula_same) {
            if (was != now) ++summary.cells_moved;
            return;
        }
        // Two constants make an input change. Any formula difference, including a constant
        // replaced by a formula, makes a formula change. Only an unchanged formula with a new
        // cached value is a knock-on.
        ChangeClass change_class = ChangeClass::KnockOn;
        if (!old_cell.formula && !new_cell->formula)
            change_class = ChangeClass::Input;
        else if (!formula_same)
            change_class = ChangeClass::Formula;
        // The formula texts differ whenever the formula moved, so the kind
        // follows the comparison through the alignment, not the texts.
        const char* kind = !value_same && !formula_same ? "value+formula" : !value_same ? "value" : "formula";
        // The change is listed under A's sheet name but at the new address; push records the old
        // address when it differs.
        CellChange change{a_.name,          a1_text(now),      kind,           display_text(old_cell.value),
                          display_text(new_cell->value), old_cell.formula.copy(), new_cell->formula.copy()};
        push(change_class, now, {sheet_b_, now}, std::move(change), was);
    }

    // A removed cell is still listed at its mapped address, classed by what it held.
    void add_removed(CellAddr was, CellAddr now, const Cell& old_cell) {
        CellChange change{a_.name,      a1_text(now),     "removed",   display_text(old_cell.value),
                          std::nullopt, old_cell.formula.copy(), std::nullopt};
        push(class_of(old_cell), now, {sheet_b_, now}, std::move(change), was);
    }

    // was equals now, so an added cell never gets old_cell.
    void add_added(CellAddr now, const Cell& new_cell) {
        CellChange change{a_.name,     a1_text(now),     "added",          std::nullopt,
                          display_text(new_cell.value), std::nullopt, new_cell.formula.copy()};
        push(class_of(new_cell), now, {sheet_b_, now}, std::move(change), now);
    }

    void push(ChangeClass change_class, CellAddr at, ChangeSite site, CellChange change, CellAddr was) {
        // Every change of an aligned diff gets its own AlignedChange, which trace_knock_on_causes
        // later fills for knock-on values.
        change.aligned = std::make_shared<AlignedChange>();
        change.aligned->change_class = class_name(change_class);
        if (was != at) change.aligned->old_cell = a1_text(was);
        // The key's index is the change's position in this sheet's slice, matching changes_[first_
        // + index] and sites_[first_ + index].
        keys_.push_back({change_class, at, uint32_t(keys_.size())});
        changes_->push_back(std::move(change));
        sites_->push_back(site);
    }

    // Sorts this sheet's changes in place, following the cycles of the
    // permutation, so a sheet of many changes is never held twice.
    void put_in_listing_order() {
        // After sorting, keys_[i].index names the change that belongs in slot i. For indexes
        // [2,0,1], the cycle from slot 0 saves change 0, pulls change 2 into slot 0, then change 1
        // into slot 2, and drops the saved change 0 into slot 1, giving [c2,c0,c1].
        std::sort(keys_.begin(), keys_.end());
        std::vector<CellChange>& changes = *changes_;
        std::vector<ChangeSite>& sites = *sites_;
        for (size_t start = 0; start < keys_.size(); ++start) {
            // Setting an index to its own slot marks the slot placed, so slots filled by an
            // earlier cycle are skipped here.
            if (keys_[start].index == start) continue;
            CellChange change = std::move(changes[first_ + start]);
            const ChangeSite site = sites[first_ + start];
            size_t at = start;
            while (keys_[at].index != start) {
                const size_t from = keys_[at].index;
                changes[first_ + at] = std::move(changes[first_ + from]);
                sites[first_ + at] = sites[first_ + from];
                keys_[at].index = uint32_t(at);
                at = from;
            }
            changes[first_ + at] = std::move(change);
            sites[first_ + at] = site;
            keys_[at].index = uint32_t(at);
        }
    }

    bool same_formula(const Cell& old_cell, const Cell& new_cell) const {
        if (!old_cell.formula || !new_cell.formula) return !old_cell.formula && !new_cell.formula;
        // Without shifts, text equality suffices and no parsing is needed.
        if (!shifts_.any_shift()) return *old_cell.formula == *new_cell.formula;
        Result<ParsedFormula> old_tree = parse_formula(*old_cell.formula);
        Result<ParsedFormula> new_tree = parse_formula(*new_cell.formula);
        // A formula that does not parse falls back to plain text comparison.
        if (!old_tree || !new_tree) return *old_cell.formula == *new_cell.formula;
        return same_after_shift(*old_tree, *new_tree, alignment_, shifts_);
    }

    const Sheet& a_;
    const Sheet& b_;
    uint32_t sheet_b_;
    const SheetAlignment& alignment_;
    const SheetShifts& shifts_;
    std::vector<CellChange>* changes_ = nullptr;
    std::vector<ChangeSite>* sites_ = nullptr;
    size_t first_ = 0;  // this sheet's first change in the report
    // Parallel to this sheet's slice of changes_ and sites_ until put_in_listing_order sorts it.
    std::vector<ListingKey> keys_;
};

}  // namespace

void classify_sheet_changes(const Sheet& a, const Sheet& b, uint32_t sheet_b, const SheetAlignment& alignment,
                            const SheetShifts& shifts, DiffReport& report, std::vector<ChangeSite>& sites) {
    // A fresh classifier per sheet pair, so keys_ and first_ cover only this sheet.
    SheetClassifier(a, b, sheet_b, alignment, shifts).run(report, sites);
}

}  // namespace cellvet
