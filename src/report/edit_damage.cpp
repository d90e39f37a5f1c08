#include "report/edit_damage.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <unordered_map>

#include <fmt/format.h>

#include "diff/run_diff.h"
#include "formula/expr_walk.h"
#include "formula/parser.h"

namespace cellvet {
namespace {

uint64_t formulas_without_cached_value(const Workbook& book, uint64_t& formulas) {
    uint64_t missing = 0;
    for (const Sheet& sheet : book.sheets) {
        for (const auto& [addr, cell] : sheet.cells) {
            if (!cell.formula) continue;
            ++formulas;
            if (cell.value.kind == CellValue::Kind::Empty) ++missing;
        }
    }
    return missing;
}

// Lines inserted by the edit, in the new version's numbering.
struct InsertedLines {
    bool rows = true;
    uint32_t first = 0, last = 0;
};

// "7:9" or "C:E" in the new numbering.
std::optional<InsertedLines> inserted_lines(const StructureEdit& edit) {
    const bool rows = edit.kind == "rows_inserted";
    if (!rows && edit.kind != "columns_inserted") return std::nullopt;
    const size_t colon = edit.range.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto line = [&](std::string_view text) -> std::optional<uint32_t> {
        if (rows) {
            std::optional<LineRef> ref = parse_row_only(text);
            return ref ? std::optional<uint32_t>(ref->index) : std::nullopt;
        }
        std::optional<LineRef> ref = parse_column_only(text);
        return ref ? std::optional<uint32_t>(ref->index) : std::nullopt;
    };
    std::optional<uint32_t> first = line(std::string_view(edit.range).substr(0, colon));
    std::optional<uint32_t> last = line(std::string_view(edit.range).substr(colon + 1));
    if (!first || !last) return std::nullopt;
    return InsertedLines{rows, *first, *last};
}

// Whether the inserted lines hold a number (or a formula) across the
// range's other axis: data that a total over the range was meant to take in.
// Only those cells are looked at, row by row, unless the sheet holds fewer.
bool holds_numbers(const Sheet& sheet, const InsertedLines& lines, uint32_t across_first, uint32_t across_last) {
    auto counts = [](const Cell& cell) { return cell.value.kind == CellValue::Kind::Number || cell.formula; };
    const uint32_t first_row = lines.rows ? lines.first : across_first, last_row = lines.rows ? lines.last : across_last;
    const uint32_t first_col = lines.rows ? across_first : lines.first, last_col = lines.rows ? across_last : lines.last;
    if (uint64_t(last_row - first_row + 1) > sheet.cells.size()) {
        for (const auto& [addr, cell] : sheet.cells)
            if (addr.row >= first_row && addr.row <= last_row && addr.col >= first_col && addr.col <= last_col &&
                counts(cell))
                return true;
        return false;
    }
    for (uint32_t row = first_row; row <= last_row; ++row)
        for (auto it = sheet.cells.lower_bound({row, first_col});
             it != sheet.cells.end() && it->first.row == row && it->first.col <= last_col; ++it)
            if (counts(it->second)) return true;
    return false;
}

// A range of the formula that ends just before the inserted lines or starts
// just after them, over lines that hold numbers: the application does not
// widen a range for lines inserted at its edge, so the total leaves them out.
std::optional<std::string> range_left_short(const Expr& e, const Sheet& sheet, const InsertedLines& lines) {
    if (auto range = e.get<Expr::Range>(); range && range->span == Expr::Span::Cells &&
                                           (!range->sheet || range->sheet == std::string_view(sheet.name))) {
        const uint32_t first = lines.rows ? range->row1 : range->col1, last = lines.rows ? range->row2 : range->col2;
        const uint32_t across_first = lines.rows ? range->col1 : range->row1;
        const uint32_t across_last = lines.rows ? range->col2 : range->row2;
        if (last > first && (last + 1 == lines.first || first == lines.last + 1) &&
            holds_numbers(sheet, lines, across_first, across_last))
            return last + 1 == lines.first ? "at the end of" : "just before";
        return std::nullopt;
    }
    std::optional<std::string> found;
    for_each_child(e, [&](const Expr& child) {
        if (!found) found = range_left_short(child, sheet, lines);
    });
    return found;
}

// The lines inserted into one sheet, with the edit that names them.
struct Insertion {
    InsertedLines lines;
    const StructureEdit* edit;
};

// Every formula of the sheet is read once, against all the sheet's
// insertions; the findings come insertion by insertion.
void add_ranges_left_short(const Sheet& sheet, const std::vector<Insertion>& insertions,
                           std::vector<Finding>& findings) {
    std::vector<std::vector<Finding>> found(insertions.size());
    for (const auto& [addr, cell] : sheet.cells) {
        if (!cell.formula) continue;
        std::optional<ParsedFormula> parsed;
        for (size_t k = 0; k < insertions.size(); ++k) {
            const Insertion& insertion = insertions[k];
            const InsertedLines& lines = insertion.lines;
            const uint32_t along = lines.rows ? addr.row : addr.col;
            if (along >= lines.first && along <= lines.last) continue;  // a formula of the new lines
            if (!parsed) {
                Result<ParsedFormula> read = parse_formula(*cell.formula);
                if (!read) break;
                parsed = std::move(*read);
            }
            std::optional<std::string> where = range_left_short(parsed->tree(), sheet, lines);
            if (!where) continue;
            const std::string& range = insertion.edit->range;
            const bool one = lines.first == lines.last;
            const char* noun = lines.rows ? (one ? "row" : "rows") : (one ? "column" : "columns");
            Finding f;
            f.category = "edit_damage";
            f.severity = Severity::Warning;
            f.sheet = sheet.name;
            f.cell = a1_text(addr);
            f.message = fmt::format("={} leaves out the {} {} inserted {} its range", *cell.formula, noun,
                                    one ? range.substr(0, range.find(':')) : range, *where);
            found[k].push_back(std::move(f));
        }
    }
    for (std::vector<Finding>& each : found)
        findings.insert(findings.end(), std::make_move_iterator(each.begin()), std::make_move_iterator(each.end()));
}

}  // namespace

std::vector<Finding> edit_damage(const DiffReport& diff, const Workbook& old_book, const Workbook& book) {
    std::vector<Finding> findings;
    // The diff names sheets as the old version spells them.
    std::unordered_map<std::string, const Sheet*> new_sheet;
    const std::vector<const Sheet*> pairs = pair_sheets(old_book, book);
    for (size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i]) new_sheet.emplace(old_book.sheets[i].name, pairs[i]);

    for (const CellChange& change : diff.cell_changes) {
        auto sheet = new_sheet.find(change.sheet);
        if (sheet == new_sheet.end() || change.kind == "added" || change.kind == "removed") continue;
        Finding f;
        f.category = "edit_damage";
        f.sheet = sheet->second->name;
        f.cell = change.cell;
        const bool formula_changed = change.kind == "formula" || change.kind == "value+formula";
        if (formula_changed && change.old_formula && change.new_formula && *change.old_formula == *change.new_formula) {
            // The text stayed while the rows or columns it reads moved: the
            // writer did not adjust it, and it now reads other cells.
            f.severity = Severity::Error;
            f.message = fmt::format("formula ={} was not adjusted when rows or columns moved: it now reads other "
                                    "cells than before the edit",
                                    *change.new_formula);
        } else if (change.old_formula && !change.new_formula) {
            f.severity = Severity::Warning;
            f.message = fmt::format("formula ={} was replaced by the value {}", *change.old_formula,
                                    change.new_value.value_or(""));
        } else {
            continue;
        }
        findings.push_back(std::move(f));
    }

    // Insertions by sheet, in the order the diff names the sheets.
    std::vector<std::pair<const Sheet*, std::vector<Insertion>>> insertions;
    for (const StructureEdit& edit : diff.structure_edits) {
        auto sheet = new_sheet.find(edit.sheet);
        std::optional<InsertedLines> lines = inserted_lines(edit);
        if (sheet == new_sheet.end() || !lines) continue;
        if (insertions.empty() || insertions.back().first != sheet->second) insertions.push_back({sheet->second, {}});
        insertions.back().second.push_back({*lines, &edit});
    }
    for (const auto& [sheet, sheet_insertions] : insertions) add_ranges_left_short(*sheet, sheet_insertions, findings);

    uint64_t old_formulas = 0, formulas = 0;
    const uint64_t old_missing = formulas_without_cached_value(old_book, old_formulas);
    const uint64_t missing = formulas_without_cached_value(book, formulas);
    if (missing > 0 && old_missing == 0 && old_formulas > 0) {
        Finding f;
        f.category = "edit_damage";
        f.severity = Severity::Warning;
        f.message = fmt::format("{} of {} formulas lost their cached values in this save: the program that wrote it "
                                "does not calculate, so their values are missing until the workbook is recalculated",
                                missing, formulas);
        findings.push_back(std::move(f));
    }
    return findings;
}

}  // namespace cellvet
