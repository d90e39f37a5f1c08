/*
 * Builds describe_workbook's map of a workbook: each sheet's used range, counts and a guessed
 * header row, then tables, defined names, formula trust shares and calculation flags.
 * formula_trust counts formulas over every sheet and runs a recalculation to see how many
 * reproduce their cached values, once, before any paging. render_page pages over sheets and may
 * shorten the tables and defined names through the frame callbacks; these set tables_kept and
 * names_kept, which render captures by reference, so later renders write fewer of each.
 */
#include "mcp/workbook_map.h"

#include <algorithm>

#include "audit/sheet_info.h"
#include "recalc/recalc_check.h"
#include "report/budget_cut.h"
#include "report/cell_labels.h"
#include "util/json_writer.h"
#include "util/text.h"

namespace cellvet {
namespace {

// Headers sit near the top: rows past this many below the first are not
// taken for one.
constexpr uint32_t kHeaderSearchRows = 20;
// Columns named per header row; a wide sheet's further columns are counted.
constexpr size_t kMaxHeaderLabels = 24;
// Longer header labels and table column names are cut by shortened_text.
constexpr size_t kMaxHeaderChars = 40;

struct FormulaTrust {
    uint64_t formulas = 0;
    uint64_t with_cached_value = 0;
    uint64_t verified = 0;  // recomputed to the cached value
};

// Counts formulas over every sheet; with none, no recalculation is run and every count stays 0.
// Otherwise recalc_each fills a report head with tolerance 1e-9, the no-op callback drops each
// entry, and only its `ok` count is kept.
FormulaTrust formula_trust(const Workbook& workbook, const std::string& file, uint64_t work_units) {
    FormulaTrust trust;
    for (const Sheet& sheet : workbook.sheets)
        for (const auto& [addr, cell] : sheet.cells) {
            if (!cell.formula) continue;
            ++trust.formulas;
            if (!cell.value.is_empty()) ++trust.with_cached_value;
        }
    if (trust.formulas == 0) return trust;
    RecalcReport counts = recalc_report_head(file, 1e-9);
    recalc_each(workbook, counts, work_units, [](RecalcEntry&&) {});
    trust.verified = counts.ok;
    return trust;
}

// The top row is taken from the first cell and the left column from a scan over all cells; the
// bottom-right corner comes from SheetInfo. Example: cells D1 and B3 with maxima row 3, column D
// give "B1:D3". An empty sheet gives "".
std::string used_range(const SheetInfo& info, const Sheet& sheet) {
    if (sheet.cells.empty()) return "";
    uint32_t first_row = sheet.cells.begin()->first.row;
    uint32_t first_col = kMaxCol;
    for (const auto& [addr, cell] : sheet.cells) first_col = std::min(first_col, addr.col);
    return a1_text({first_row, first_col}) + ":" + a1_text({info.max_row, info.max_col});
}

// Truncates to three decimals rather than rounding: 2 of 3 gives 666.67 per thousand, cut to 666,
// so 0.666; a zero whole gives 0.
double share(uint64_t part, uint64_t whole) {
    return whole == 0 ? 0.0 : double(uint64_t(double(part) * 1000.0 / double(whole))) / 1000.0;
}

}  // namespace

// Walks cells row by row and returns the first row whose non-blank cells are all plain text and
// number at least two. Blank and whitespace-only cells are skipped; a formula or non-text value
// rejects only that row, and the search moves on.
std::optional<HeaderRow> find_header_row(const Sheet& sheet) {
    if (sheet.cells.empty()) return std::nullopt;
    const uint32_t first_row = sheet.cells.begin()->first.row;
    HeaderRow candidate;
    bool all_text = true;
    auto settle = [&]() -> bool { return all_text && candidate.labels.size() >= 2; };
    for (const auto& [addr, cell] : sheet.cells) {
        if (addr.row != candidate.row) {
            // A row is settled when the next row begins; the last row is settled after the loop.
            if (settle()) return candidate;
            // Example: with the top cell in row 1, rows 1 to 20 are searched and reaching row 21
            // gives up.
            if (addr.row >= first_row + kHeaderSearchRows) return std::nullopt;
            candidate = HeaderRow{addr.row, {}};
            all_text = true;
        }
        const bool blank = !cell.formula && (cell.value.is_empty() ||
                                             (cell.value.is_text() && trim_ws(cell.value.text.view()).empty()));
        if (blank) continue;
        if (cell.formula || !cell.value.is_text()) {
            all_text = false;
            continue;
        }
        candidate.labels.emplace_back(addr.col, shortened_text(trim_ws(cell.value.text.view()), kMaxHeaderChars));
    }
    if (settle()) return candidate;
    return std::nullopt;
}

std::string workbook_map_json(const Workbook& workbook, const std::string& file, const ShapeOptions& shape,
                              uint64_t work_units) {
    const FormulaTrust trust = formula_trust(workbook, file, work_units);
    std::vector<SheetInfo> infos;
    infos.reserve(workbook.sheets.size());
    for (const Sheet& sheet : workbook.sheets) infos.push_back(sheet_info(sheet));
    size_t tables_kept = workbook.tables.size();
    size_t names_kept = workbook.defined_names.size();

    // Headers are keyed by column letters, at most 24 of them. Example: 30 labels write 24 and
    // "headers_omitted": 6.
    auto write_sheet = [&](JsonWriter& out, size_t index) {
        const Sheet& sheet = workbook.sheets[index];
        const SheetInfo& info = infos[index];
        out.begin_object();
        out.member("name", sheet.name);
        if (sheet.hidden) out.member("hidden", true);
        out.member("used_range", used_range(info, sheet));
        out.member("cells", info.cells);
        out.member("formulas", info.formulas);
        if (info.cached_errors) out.member("cached_errors", info.cached_errors);
        if (info.merges) out.member("merges", info.merges);
        if (auto header = find_header_row(sheet)) {
            out.member("header_row", header->row);
            out.key("headers");
            out.begin_object();
            for (size_t i = 0; i < header->labels.size() && i < kMaxHeaderLabels; ++i)
                out.member(column_letters(header->labels[i].first), header->labels[i].second);
            out.end_object();
            if (header->labels.size() > kMaxHeaderLabels)
                out.member("headers_omitted", uint64_t(header->labels.size() - kMaxHeaderLabels));
        }
        out.end_object();
    };

    // Writes sheets in [begin, end), and all tables and defined names up to the kept counts,
    // adding the truncation note when render_page gives one.
    auto render = [&](size_t begin, size_t end, const Truncation* truncation) {
        return json_text(JsonStyle::CompactSorted, [&](JsonWriter& out) {
            out.begin_object();
            out.member("file", file);
            out.member("sheet_count", uint64_t(workbook.sheets.size()));
            out.key("sheets");
            out.begin_array();
            for (size_t i = begin; i < end; ++i) write_sheet(out, i);
            out.end_array();
            out.key("tables");
            out.begin_array();
            for (size_t i = 0; i < tables_kept; ++i) {
                const Table& table = workbook.tables[i];
                out.begin_object();
                out.member("name", table.display_name.empty() ? table.name : table.display_name);
                // A table whose sheet index is out of range is written without its "sheet" member.
                if (table.sheet < workbook.sheets.size()) out.member("sheet", workbook.sheets[table.sheet].name);
                out.member("range", a1_text({table.range.first_row, table.range.first_col}) + ":" +
                                        a1_text({table.range.last_row, table.range.last_col}));
                out.key("columns");
                out.begin_array();
                for (size_t c = 0; c < table.columns.size() && c < kMaxHeaderLabels; ++c)
                    out.string(shortened_text(table.columns[c], kMaxHeaderChars));
                out.end_array();
                out.end_object();
            }
            out.end_array();
            out.key("defined_names");
            out.begin_array();
            for (size_t i = 0; i < names_kept; ++i) {
                const DefinedName& name = workbook.defined_names[i];
                out.begin_object();
                out.member("name", name.name);
                // Defined names' formulas are cut to 200 characters.
                out.member("refers_to", shortened_text(name.refers_to, 200));
                if (name.scope) out.member("scope", *name.scope);
                out.end_object();
            }
            out.end_array();
            out.key("formulas");
            out.begin_object();
            out.member("count", trust.formulas);
            // Formulas without a cached value were saved by a program that
            // does not calculate: their values are not there to trust.
            out.member("share_with_cached_value", share(trust.with_cached_value, trust.formulas));
            out.member("share_verified_by_recalc", share(trust.verified, trust.formulas));
            out.end_object();
            out.member("full_calc_on_load", workbook.full_calc_on_load);
            out.member("calc_mode_manual", workbook.calc_mode_manual);
            out.member("external_links", uint64_t(workbook.external_links.size()));
            if (truncation) {
                out.key("truncated");
                write_truncation(out, *truncation);
            }
            out.end_object();
        });
    };
    // The callbacks let render_page cut defined names and tables to `keep` entries when a page
    // overruns its budget.
    std::vector<FrameList> frame = {
        {"defined_names", workbook.defined_names.size(), [&](size_t keep) { names_kept = keep; }},
        {"tables", workbook.tables.size(), [&](size_t keep) { tables_kept = keep; }},
    };
    // Pages are counted in sheets, each item named "sheet".
    return render_page(workbook.sheets.size(), shape, [](size_t) -> std::string_view { return "sheet"; }, render,
                       std::move(frame));
}

}  // namespace cellvet
