#include "report/findings_since.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "diff/run_diff.h"
#include "diff/sheet_alignment.h"
#include "formula/parser.h"
#include "report/cell_runs.h"
#include "report/edit_damage.h"

namespace cellvet {
namespace {

constexpr uint32_t kNoSheet = UINT32_MAX;

// The new sheet each old sheet became (kNoSheet: removed). Sheets pair by
// name; a sheet left over pairs with the left-over new sheet that holds
// most of its cells unchanged, which is how a renamed sheet is recognised.
std::vector<uint32_t> sheet_partners(const Workbook& old_book, const Workbook& book,
                                     const std::vector<std::vector<CellKey>>& old_keys,
                                     const std::vector<std::vector<CellKey>>& keys) {
    std::vector<uint32_t> partners(old_book.sheets.size(), kNoSheet);
    std::vector<bool> taken(book.sheets.size(), false);
    const std::vector<const Sheet*> by_name = pair_sheets(old_book, book);
    for (size_t i = 0; i < by_name.size(); ++i) {
        if (!by_name[i]) continue;
        partners[i] = uint32_t(by_name[i] - book.sheets.data());
        taken[partners[i]] = true;
    }
    auto sorted_exact = [](const std::vector<CellKey>& cell_keys) {
        std::vector<uint64_t> exact;
        for (const CellKey& key : cell_keys)
            if (key.exact) exact.push_back(key.exact);
        std::sort(exact.begin(), exact.end());
        return exact;
    };
    for (size_t i = 0; i < partners.size(); ++i) {
        if (partners[i] != kNoSheet) continue;
        const std::vector<uint64_t> a = sorted_exact(old_keys[i]);
        size_t best_shared = 0;
        for (size_t j = 0; j < book.sheets.size(); ++j) {
            if (taken[j]) continue;
            const std::vector<uint64_t> b = sorted_exact(keys[j]);
            std::vector<uint64_t> shared;
            std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(shared));
            // More than half of the larger sheet: a sheet that was replaced
            // by another one is no rename.
            if (shared.size() > best_shared && 2 * shared.size() > std::max(a.size(), b.size())) {
                best_shared = shared.size();
                partners[i] = uint32_t(j);
            }
        }
        if (partners[i] != kNoSheet) taken[partners[i]] = true;
    }
    return partners;
}

// Where a finding sits: a key that is equal on both sides when the finding
// stayed where it was (its category, its sheet as the new sheet's index and
// its cell moved through the edit; without a cell, its message), and the
// cell it now stands on.
struct Place {
    std::string key;
    uint32_t sheet = kNoSheet;
    std::optional<CellAddr> cell;
};

// A message without its numbers: "hidden sheet contains 3 formulas" is the
// same finding when the edit adds a fourth.
std::string without_numbers(std::string_view message) {
    std::string out;
    for (char c : message)
        if (c < '0' || c > '9') out += c;
        else if (out.empty() || out.back() != '#') out += '#';
    return out;
}

std::optional<Place> place_of(const Finding& f, uint32_t sheet, const SheetAlignment* alignment) {
    if (!f.sheet)
        return Place{fmt::format("{}\x1f-\x1f{}", f.category, without_numbers(f.message)), kNoSheet, std::nullopt};
    if (sheet == kNoSheet) return std::nullopt;
    if (!f.cell)
        return Place{fmt::format("{}\x1f{}\x1f{}", f.category, sheet, without_numbers(f.message)), sheet, std::nullopt};
    std::optional<A1Ref> ref = parse_a1_ref(*f.cell);
    if (!ref) return Place{fmt::format("{}\x1f{}\x1f{}\x1f{}", f.category, sheet, *f.cell, f.message), sheet, std::nullopt};
    uint32_t row = ref->row, col = ref->col;
    if (alignment) {
        std::optional<uint32_t> new_row = alignment->rows.map(row), new_col = alignment->cols.map(col);
        if (!new_row || !new_col) return std::nullopt;  // its row or column was deleted
        row = *new_row;
        col = *new_col;
    }
    return Place{fmt::format("{}\x1f{}\x1f{}\x1f{}", f.category, sheet, row, col), sheet, CellAddr{row, col}};
}

// A finding about a cached value that the new version no longer holds
// (a writer that does not calculate dropped it): it can be neither found
// again nor called fixed.
bool unverifiable(const Finding& f, const Place& place, const Workbook& book) {
    if (f.category != "stale_cached_value" && f.category != "cached_error") return false;
    if (!place.cell) return false;
    const Cell* cell = book.sheets[place.sheet].cells.find(*place.cell);
    return cell && cell->formula && cell->value.kind == CellValue::Kind::Empty;
}

// "row 6 inserted", "columns C:E deleted".
std::string structure_text(const StructureEdit& edit) {
    const size_t cut = edit.kind.find('_');
    std::string axis = edit.kind.substr(0, cut);
    const std::string verb = cut == std::string::npos ? std::string() : edit.kind.substr(cut + 1);
    std::string range = edit.range;
    if (edit.count == 1) {
        axis.pop_back();  // "rows" -> "row"
        range = range.substr(0, range.find(':'));
    }
    std::string text = fmt::format("{} {} {}", axis, range, verb);
    if (edit.to) text += fmt::format(" to {}", *edit.to);
    return text;
}

std::string quoted_formula(const std::optional<std::string>& formula) { return fmt::format("={}", formula.value_or("")); }

// What the edit did to the finding's own cell; none for a value that only
// followed edits the diff could not name (a deleted column, a renamed sheet).
std::optional<std::string> change_text(const CellChange& change) {
    const std::string change_class = change.aligned ? change.aligned->change_class : std::string();
    if (change.kind == "added") {
        if (change.new_formula) return fmt::format("cell added with {}", quoted_formula(change.new_formula));
        return fmt::format("cell added holding {}", change.new_value.value_or(""));
    }
    if (change_class == "knock_on") {
        if (change.aligned->causes.empty()) return std::nullopt;
        std::string causes;
        for (const std::string& cause : change.aligned->causes) {
            if (!causes.empty()) causes += ", ";
            causes += cause;
        }
        if (change.aligned->cause_count > change.aligned->causes.size())
            causes += fmt::format(" and {} more", change.aligned->cause_count - change.aligned->causes.size());
        return fmt::format("its value follows from edits at {}", causes);
    }
    const bool formula_changed = change.kind == "formula" || change.kind == "value+formula";
    if (formula_changed && change.old_formula && change.new_formula && *change.old_formula == *change.new_formula)
        return fmt::format("formula {} not adjusted when rows or columns moved", quoted_formula(change.new_formula));
    if (change.old_formula && change.new_formula)
        return fmt::format("formula rewritten: {} -> {}", quoted_formula(change.old_formula),
                           quoted_formula(change.new_formula));
    if (change.new_formula)
        return fmt::format("formula {} typed over the value {}", quoted_formula(change.new_formula),
                           change.old_value.value_or(""));
    if (change.old_formula)
        return fmt::format("formula {} replaced by the value {}", quoted_formula(change.old_formula),
                           change.new_value.value_or(""));
    return fmt::format("value changed: {} -> {}", change.old_value.value_or(""), change.new_value.value_or(""));
}

// Sheets by the exact name findings carry (the first of a repeated name),
// hashed once: a report may hold many thousand findings.
class SheetNumbers {
public:
    explicit SheetNumbers(const Workbook& book) {
        for (size_t i = 0; i < book.sheets.size(); ++i) numbers_.try_emplace(book.sheets[i].name, uint32_t(i));
    }
    std::optional<uint32_t> find(std::string_view name) const {
        auto it = numbers_.find(name);
        return it == numbers_.end() ? std::nullopt : std::optional<uint32_t>(it->second);
    }
    std::optional<uint32_t> find(const std::optional<std::string>& name) const {
        return name ? find(std::string_view(*name)) : std::nullopt;
    }

private:
    std::unordered_map<std::string_view, uint32_t> numbers_;
};

// The edits of the aligned diff, found by where they land in the new version.
class EditIndex {
public:
    EditIndex(const DiffReport& diff, const Workbook& old_book, const Workbook& book,
              const std::vector<uint32_t>& partners, const SheetNumbers& sheets)
        : book_(book), sheets_(sheets) {
        // The diff names sheets as the old version spells them.
        std::unordered_map<std::string, uint32_t> new_sheet;
        for (size_t i = 0; i < old_book.sheets.size(); ++i)
            if (partners[i] != kNoSheet) new_sheet.emplace(old_book.sheets[i].name, partners[i]);
        for (const CellChange& change : diff.cell_changes) {
            auto it = new_sheet.find(change.sheet);
            if (it == new_sheet.end() || change.kind == "removed") continue;
            // A formula that only lost its cached value (a writer that does
            // not calculate) was not edited: edit_damage names the save once.
            if (change.kind == "value" && change.old_formula && change.new_value.value_or("").empty()) continue;
            cells_.emplace(cell_key(it->second, change.cell), &change);
        }
        for (const StructureEdit& edit : diff.structure_edits) {
            auto it = new_sheet.find(edit.sheet);
            if (it == new_sheet.end()) continue;
            structure_[it->second].push_back(&edit);
            if (!anywhere_.empty()) anywhere_ += ", ";
            anywhere_ += fmt::format("{} on {}", structure_text(edit), book.sheets[it->second].name);
        }
        for (size_t i = 0; i < old_book.sheets.size(); ++i) {
            if (partners[i] == kNoSheet || old_book.sheets[i].name == book.sheets[partners[i]].name) continue;
            if (!renames_.empty()) renames_ += ", ";
            renames_ += fmt::format("sheet {} renamed to {}", old_book.sheets[i].name, book.sheets[partners[i]].name);
        }
        paired_.assign(book.sheets.size(), false);
        for (uint32_t partner : partners)
            if (partner != kNoSheet) paired_[partner] = true;
    }

    bool touched(uint32_t sheet, const std::string& cell) const { return cells_.contains(cell_key(sheet, cell)); }

    std::optional<std::string> edit_for(const Finding& f, uint32_t sheet) const {
        if (sheet == kNoSheet) return std::nullopt;
        if (!paired_[sheet]) return fmt::format("sheet {} added", book_.sheets[sheet].name);
        if (f.cell)
            if (auto it = cells_.find(cell_key(sheet, *f.cell)); it != cells_.end())
                if (std::optional<std::string> text = change_text(*it->second)) return text;
        if (f.referenced) {
            std::optional<uint32_t> other = sheets_.find(std::string_view(f.referenced->first));
            if (other && touched(*other, f.referenced->second))
                return fmt::format("reads {}!{}, which the edit changed", f.referenced->first, f.referenced->second);
        }
        if (structure_.contains(sheet)) return structure_edits_on(sheet);
        if (!renames_.empty()) return renames_;
        return std::nullopt;
    }

    // "row 6 inserted, column C deleted": the structure edits of one sheet,
    // else of any ("row 4 inserted on Budget"): a formula reading another
    // sheet goes wrong when that sheet's rows move.
    std::optional<std::string> structure_edits_on(uint32_t sheet) const {
        auto it = structure_.find(sheet);
        if (it == structure_.end()) return anywhere_.empty() ? std::nullopt : std::optional<std::string>(anywhere_);
        std::string text;
        for (const StructureEdit* edit : it->second) {
            if (!text.empty()) text += ", ";
            text += structure_text(*edit);
        }
        return text;
    }

private:
    static std::string cell_key(uint32_t sheet, const std::string& cell) { return fmt::format("{}!{}", sheet, cell); }

    const Workbook& book_;
    const SheetNumbers& sheets_;
    std::unordered_map<std::string, const CellChange*> cells_;
    std::unordered_map<uint32_t, std::vector<const StructureEdit*>> structure_;
    std::string renames_;  // "sheet Data renamed to Costs"
    std::string anywhere_;
    std::vector<bool> paired_;
};

}  // namespace

void keep_findings_since(AuditReport& report, const Workbook& book, const AuditReport& old_report,
                         const Workbook& old_book) {
    std::vector<std::vector<CellKey>> old_keys, keys;
    for (const Sheet& sheet : old_book.sheets) old_keys.push_back(cell_keys(sheet));
    for (const Sheet& sheet : book.sheets) keys.push_back(cell_keys(sheet));
    const std::vector<uint32_t> partners = sheet_partners(old_book, book, old_keys, keys);
    const SheetNumbers old_sheets(old_book), sheets(book);
    std::vector<std::optional<SheetAlignment>> alignments(old_book.sheets.size());
    for (size_t i = 0; i < partners.size(); ++i)
        if (partners[i] != kNoSheet) {
            alignments[i] = align_sheet(old_book.sheets[i], old_keys[i], book.sheets[partners[i]], keys[partners[i]]);
            alignments[i]->rows.compact();
            alignments[i]->cols.compact();
        }

    // The old findings by where they would stand now.
    struct OldFinding {
        const Finding* finding;
        Place place;
    };
    std::unordered_map<std::string, std::vector<OldFinding>> old_places;
    for (const Finding& f : old_report.findings) {
        const std::optional<uint32_t> old_sheet = old_sheets.find(f.sheet);
        const uint32_t sheet = old_sheet ? partners[*old_sheet] : kNoSheet;
        const SheetAlignment* alignment = old_sheet && alignments[*old_sheet] ? &*alignments[*old_sheet] : nullptr;
        if (std::optional<Place> place = place_of(f, sheet, alignment)) old_places[place->key].push_back({&f, *place});
    }

    const DiffReport diff = run_diff(old_book, old_report.file, book, report.file, DiffOptions{.align = true});
    const EditIndex edits(diff, old_book, book, partners, sheets);

    SinceSummary since{.file = old_report.file};
    std::vector<Finding> reported;
    for (Finding& f : report.findings) {
        const uint32_t sheet = sheets.find(f.sheet).value_or(kNoSheet);
        std::optional<Place> place = place_of(f, sheet, nullptr);
        auto it = place ? old_places.find(place->key) : old_places.end();
        if (it != old_places.end() && !it->second.empty()) {
            std::vector<OldFinding>& candidates = it->second;
            // Messages name cells, which move with an insertion: they are
            // compared with the cells left out.
            const std::string words = text_without_cells(f.message);
            auto same = std::find_if(candidates.begin(), candidates.end(), [&](const OldFinding& old) {
                return text_without_cells(old.finding->message) == words;
            });
            const bool same_message = same != candidates.end();
            candidates.erase(same_message ? same : candidates.begin());
            // A new wording counts only where the edit touched the finding's own cell.
            if (same_message || !f.cell || !edits.touched(sheet, *f.cell)) {
                ++since.kept;
                continue;
            }
            ++since.changed;
        } else {
            ++since.introduced;
        }
        f.edit = edits.edit_for(f, sheet);
        reported.push_back(std::move(f));
    }
    // Old findings not found again are fixed, those whose cell was deleted
    // too, but not those about cached values this version lacks.
    for (const auto& [key, left] : old_places)
        for (const OldFinding& old : left) since.unverifiable += unverifiable(*old.finding, old.place, book) ? 1 : 0;
    since.fixed = old_report.findings.size() - (since.kept + since.changed + since.unverifiable);
    // What the edit broke comes first: the audit alone cannot see it.
    std::vector<Finding> damage = edit_damage(diff, old_book, book);
    since.introduced += damage.size();
    for (Finding& f : damage)
        if (f.severity == Severity::Error) f.edit = edits.structure_edits_on(sheets.find(f.sheet).value_or(kNoSheet));
    // The dropped cached values are one cause: the damage finding names it
    // against the older version, so the audit's own note of it goes.
    const bool values_dropped = std::any_of(damage.begin(), damage.end(), [](const Finding& f) { return !f.sheet; });
    if (values_dropped)
        std::erase_if(reported, [&](const Finding& f) {
            const bool drop = f.category == "no_cached_values";
            since.introduced -= drop ? 1 : 0;
            return drop;
        });
    damage.insert(damage.end(), std::make_move_iterator(reported.begin()), std::make_move_iterator(reported.end()));
    report.findings = std::move(damage);
    report.summary.errors = report.summary.warnings = report.summary.infos = 0;
    for (const Finding& f : report.findings) count_severity(report.summary, f.severity);
    report.since = std::move(since);
}

}  // namespace cellvet
