/*
 * Turns one worksheet part into a Sheet: scan_xml feeds every XML event to a WorksheetReader,
 * which gathers each cell's type, cached value, inline string and formula inside sheetData and
 * stores the cell when it ends. Row and column counters supply addresses that the XML leaves out,
 * and rows, merges, the dimension and validation counts are picked up along the way. Shared
 * formulas are only recorded during the scan, masters by group index and children by address.
 * resolve_shared_children must run after the scan so a master written after its children is still
 * found. read_worksheet then sorts and dedupes the hidden rows.
 */
#include "workbook/worksheet.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "formula/translate.h"
#include "util/text.h"
#include "workbook/cell_value_text.h"
#include "workbook/ooxml_escapes.h"
#include "workbook/package.h"
#include "workbook/part_values.h"
#include "xml/xml_reader.h"

namespace cellvet {
namespace {

// Validations written in the application's 2009 extension namespace (lists
// drawn from other sheets) are validations too; the namespace-aware reader
// gives them their expanded name.
constexpr std::string_view kExtensionDataValidation =
    "{http://schemas.microsoft.com/office/spreadsheetml/2009/9/main}dataValidation";


enum class FormulaType { Other, Shared, Array, DataTable };

// A missing t, or any value not listed here, counts as Other, the plain single-cell formula.
FormulaType formula_type(std::optional<std::string_view> t) {
    if (t == "shared") return FormulaType::Shared;
    if (t == "array") return FormulaType::Array;
    if (t == "dataTable") return FormulaType::DataTable;
    return FormulaType::Other;
}

class WorksheetReader {
public:
    // Strings, warnings, budget and limits are held by reference, so they must outlive the reader;
    // the sheet starts out with the shared-string table's store.
    WorksheetReader(size_t part_bytes, std::string name, bool hidden, const SharedStrings& strings,
                    std::vector<std::string>& warnings, TextBudget& budget, DateSystem date_system,
                    const LoadLimits& limits)
        : part_bytes_(part_bytes),
          strings_(strings),
          warnings_(warnings),
          budget_(budget),
          limits_(limits),
          date_system_(date_system) {
        sheet.name = std::move(name);
        sheet.hidden = hidden;
        sheet.shared_texts = strings.store();
    }

    // Text may come in several events, so it is appended to the buffer of whichever of f, v or is
    // is open. Inside is, only text whose innermost element is t counts, so text in other elements
    // of a rich-text run is dropped.
    Result<void> operator()(const XmlEvent& e, const XmlReader& reader) {
        switch (e.kind) {
            case XmlEventKind::Text:
                if (in_f_) formula_buf_ += e.text;
                else if (in_v_) value_buf_ += e.text;
                else if (in_is_ && reader.innermost() == "t") inline_buf_ += e.text;
                return {};
            case XmlEventKind::Start:
            case XmlEventKind::Empty: return on_open(e);
            case XmlEventKind::End: return on_close(e);
            case XmlEventKind::EndOfDocument: return {};
        }
        return {};
    }

    // Shared children get their text once the whole part is read, so that a
    // master after its children is still found.
    Result<void> resolve_shared_children() {
        sheet.cells.finish();
        // When a child's address was rewritten later, only its last occupant counts.
        std::unordered_map<uint64_t, size_t> last_child;
        // The map is built only when finish_cell saw an address stored twice; without that every
        // child address is unique.
        if (replaced_cells_) {
            for (size_t i = 0; i < children_.size(); ++i) last_child[children_[i].addr.key()] = i;
        }
        for (size_t i = 0; i < children_.size(); ++i) {
            const Child& child = children_[i];
            // For example, children at B2 in group 0 and then group 1: last_child maps B2 to the
            // second entry, so only group 1 is applied.
            if (replaced_cells_ && last_child[child.addr.key()] != i) continue;
            Cell* cell = sheet.cells.find(child.addr);
            // A child whose address was later taken by a cell of another kind is passed over.
            if (!cell || cell->formula_kind != FormulaKind::SharedChild) continue;
            // A later master with the same si replaced the earlier one in attach_formula, so the
            // last master in document order wins.
            auto master = masters_.find(child.si);
            if (master == masters_.end()) {
                warn_cell(child.addr, "shared formula group " + std::to_string(child.si) + " has no master cell");
                continue;
            }
            Master& m = master->second;
            // Translations are new texts, unlike everything else the sheet
            // stores, so they alone can outgrow the part.
            if (!budget_.take(m.text.size())) return Error{budget_.error()};
            // One translator per group, built from the master's text and position when its first
            // child needs it, then reused by every later child.
            if (!m.translator) m.translator.emplace(m.text, m.addr.row, m.addr.col);
            Result<std::string> text = m.translator->translate(child.addr.row, child.addr.col);
            if (!text) {
                warn_cell(child.addr, "shared formula translation failed: " + text.error());
                continue;
            }
            // Only a successful translation gives the child a formula; a child that fails or has
            // no master keeps the SharedChild kind and no text.
            cell->formula = sheet.texts->add(*text);
        }
        return {};
    }

    // Filled during the scan, then moved out by read_worksheet.
    Sheet sheet;

private:
    struct Master {
        CellAddr addr;
        // Points into sheet.texts, so that store must keep its texts in place while the master is
        // in use.
        std::string_view text;  // in the sheet's text store
        std::optional<SharedFormulaTranslator> translator;  // made for the first member
    };
    struct Child {
        CellAddr addr;
        uint32_t si;
    };
    // What the open c element has shown so far: start_cell resets it and finish_cell turns it into
    // a Cell.
    struct PendingCell {
        CellType type = CellType::Number;
        bool addressable = true;
        bool has_value = false;
        bool has_inline = false;
        bool has_formula = false;
        FormulaType formula_type = FormulaType::Other;
        std::optional<uint32_t> si;
    };

    Result<void> on_open(const XmlEvent& e) {
        bool empty = e.kind == XmlEventKind::Empty;
        std::string_view n = e.name;
        if (n == "c") {
            // A c outside sheetData leaves pending_ false, so its v, f and is children are ignored
            // too.
            if (!in_sheet_data_) return {};
            start_cell(e);
            // A c written as an empty tag gets no End event, so it is stored now, with no value.
            if (empty) return finish_cell();
        } else if (n == "v") {
            if (!pending_) return {};
            // An empty v still counts as a value, with empty text.
            if (empty) {
                value_text_.clear();
                cell_.has_value = true;
            } else {
                value_buf_.clear();
                in_v_ = true;
            }
        } else if (n == "f") {
            if (!pending_) return {};
            // The attributes are captured here because End events carry none; set_formula_record
            // applies them once the text is complete.
            f_type_ = formula_type(e.attribute("t"));
            auto si = e.attribute("si");
            // An si that does not parse as u32 counts as absent, so the cell joins no group.
            f_si_ = si ? parse_u32(*si) : std::nullopt;
            if (f_type_ == FormulaType::DataTable) data_table_text_ = data_table_formula(e);
            if (empty) {
                formula_text_.clear();
                set_formula_record();
            } else {
                formula_buf_.clear();
                in_f_ = true;
            }
        } else if (n == "row") {
            // For example, a row with r="3" followed by one without r becomes row 4. The counter
            // stops just past kMaxRow, so it cannot wrap back into the grid. An r that does not
            // parse gives row 0, whose cells finish_cell rejects unless they carry their own r.
            if (!in_sheet_data_) return {};
            // A row may leave out its number; it is then the row after the
            // previous one, as spreadsheet applications read it.
            if (auto r = e.attribute("r"))
                row_ = parse_u32(*r).value_or(0);
            else if (row_ <= kMaxRow)
                ++row_;
            // Column counting restarts, so a row's first cell without r lands in column 1.
            col_ = 0;
            // Hidden by hand or by a filter: SUBTOTAL(101-111) and AGGREGATE pass them over.
            if (auto h = e.attribute("hidden"); h && (*h == "1" || *h == "true") && row_ >= 1 && row_ <= kMaxRow)
                sheet.hidden_rows.push_back(row_);
        } else if (n == "is") {
            // An empty is leaves has_inline false, and cached_value then reads the cell as empty.
            if (pending_ && !empty) {
                inline_buf_.clear();
                in_is_ = true;
            }
        } else if (n == "sheetData") {
            in_sheet_data_ = true;
            // The guess needs a dimension, which must therefore come before sheetData.
            reserve_cells();
        } else if (n == "dimension") {
            // A missing or unparsable ref keeps the earlier dimension, if there was one.
            if (auto range = parse_range_text(e.attribute("ref").value_or(""))) sheet.dimension = range;
        } else if (n == "mergeCell") {
            if (auto range = parse_range_text(e.attribute("ref").value_or(""))) sheet.merges.push_back(*range);
        } else if (n == "dataValidation" || n == kExtensionDataValidation) {
            ++sheet.data_validations;
        }
        return {};
    }

    Result<void> on_close(const XmlEvent& e) {
        std::string_view n = e.name;
        if (n == "v") {
            if (pending_) {
                // The value text is copied only on close, once every text event of v has arrived.
                value_text_.assign(value_buf_);
                cell_.has_value = true;
            }
            in_v_ = false;
        } else if (n == "c") {
            // A closing c with no pending cell, such as one outside sheetData, does nothing.
            if (pending_) return finish_cell();
        } else if (n == "f") {
            if (pending_) {
                formula_text_.assign(formula_buf_);
                set_formula_record();
            }
            in_f_ = false;
        } else if (n == "is") {
            if (pending_) {
                inline_text_.assign(inline_buf_);
                cell_.has_inline = true;
            }
            in_is_ = false;
        } else if (n == "sheetData") {
            in_sheet_data_ = false;
        }
        return {};
    }

    // Sizes the cell store from the dimension up front, so that a big sheet is
    // not copied over and over as it grows. The part's size bounds the guess,
    // so a dimension that lies costs little.
    void reserve_cells() {
        // The guess is made once only, before any cell is stored.
        if (!sheet.dimension || !sheet.cells.empty()) return;
        const CellRange& d = *sheet.dimension;
        // Each side is widened before multiplying so a grid-sized range cannot overflow. For
        // example, A1:C10 claims 30 cells; a 320-byte part allows only 20, so 20 are reserved.
        uint64_t claimed = uint64_t(d.last_row - d.first_row + 1) * uint64_t(d.last_col - d.first_col + 1);
        uint64_t plausible = part_bytes_ / kMinBytesPerCell;
        sheet.cells.reserve(size_t(std::min({claimed, plausible, uint64_t(limits_.max_cells_per_sheet)})));
    }

    // The formula an empty <f t="dataTable"/> stands for, as the application
    // shows it: TABLE(row input, column input) with the unused one left out.
    static std::string data_table_formula(const XmlEvent& e) {
        // A missing r1 or r2 becomes empty text.
        std::string r1(e.attribute("r1").value_or("")), r2(e.attribute("r2").value_or(""));
        auto flag = [&](std::string_view name) {
            auto v = e.attribute(name);
            return v && (*v == "1" || *v == "true");
        };
        // For example, r1="B1" and r2="A2" give TABLE(B1,A2) with dt2D, TABLE(B1,) with dtr, and
        // TABLE(,B1) otherwise.
        if (flag("dt2D")) return "TABLE(" + r1 + "," + r2 + ")";
        if (flag("dtr")) return "TABLE(" + r1 + ",)";
        return "TABLE(," + r1 + ")";
    }

    void set_formula_record() {
        // The derived TABLE text is used only when the f element's own text is blank.
        if (f_type_ == FormulaType::DataTable && trim_ws(formula_text_).empty()) formula_text_ = data_table_text_;
        cell_.has_formula = true;
        cell_.formula_type = f_type_;
        cell_.si = f_si_;
    }

    void start_cell(const XmlEvent& e) {
        pending_ = true;
        cell_ = PendingCell{};
        cell_.type = cell_type(e.attribute("t"), ValueRules::Worksheet);
        auto r = e.attribute("r");
        if (!r) {
            // Without r the cell takes the next column, but the counter stops just past kMaxCol so
            // finish_cell rejects the cell. With r both counters follow it, so C5 followed by an
            // r-less cell gives D5.
            if (col_ <= kMaxCol) ++col_;
        } else if (auto addr = parse_cell_ref(*r)) {
            row_ = addr->row;
            col_ = addr->col;
        } else {
            // The counters keep their last good position, so later r-less cells continue from
            // there.
            cell_.addressable = false;
        }
    }

    Result<void> finish_cell() {
        // Cleared first so that every return below ends the pending cell.
        pending_ = false;
        // Positions outside the grid come from row numbers or runs of cells
        // without `r`; the model never holds such a cell.
        if (!cell_.addressable || row_ == 0 || col_ == 0 || row_ > kMaxRow || col_ > kMaxCol) {
            warnings_.push_back("sheet " + sheet.name + ": cell with unparsable reference ignored");
            return {};
        }
        // The cap fails the whole read; a cell that replaces another at the same address does not
        // grow the count.
        if (sheet.cells.size() >= limits_.max_cells_per_sheet)
            return Error{"sheet " + sheet.name + " has more than " + std::to_string(limits_.max_cells_per_sheet) +
                         " cells"};
        CellAddr addr{row_, col_};
        Cell cell;
        cell.value = cached_value(addr);
        if (cell_.has_formula) attach_formula(addr, cell);
        // A repeated address replaces the earlier cell; the flag lets resolve_shared_children tell
        // apart children stored at the same address.
        if (!sheet.cells.insert_or_assign(addr, std::move(cell))) replaced_cells_ = true;
        return {};
    }

    CellValue cached_value(CellAddr addr) {
        // Inline strings skip decode_cell_value: their text is unescaped and stored as the value.
        if (cell_.type == CellType::InlineStr)
            return cell_.has_inline ? CellValue::make_text(sheet.texts->add(decode_ooxml_escapes(inline_text_)))
                                    : CellValue::empty();
        CellValueText text{cell_.type, std::nullopt};
        // Without a v element, raw stays empty and the decoder sees no value.
        if (cell_.has_value) text.raw = value_text_;
        DecodedValue decoded = decode_cell_value(text, ValueRules::Worksheet, strings_, *sheet.texts, date_system_);
        // A decoding problem only warns; the cell is kept with whatever value was decoded.
        if (!decoded.problem.empty()) warn_cell(addr, decoded.problem);
        return std::move(decoded.value);
    }

    void attach_formula(CellAddr addr, Cell& cell) {
        switch (cell_.formula_type) {
            case FormulaType::Array: cell.formula_kind = FormulaKind::Array; break;
            case FormulaType::DataTable: cell.formula_kind = FormulaKind::DataTable; break;
            case FormulaType::Shared:
                // A shared f with text is its group's master; one with no text is a child that
                // gets its text in resolve_shared_children.
                cell.formula_kind = formula_text_.empty() ? FormulaKind::SharedChild : FormulaKind::SharedMaster;
                break;
            case FormulaType::Other: break;
        }
        std::string_view text = trim_ws(formula_text_);
        // count_chars runs only when the byte length alone is over the cap, since a text holds no
        // more characters than bytes. An over-long formula is kept.
        if (text.size() > limits_.max_formula_chars && count_chars(text) > limits_.max_formula_chars)
            warn_cell(addr, "formula over the " + std::to_string(limits_.max_formula_chars) +
                                "-char cap, kept but flagged");
        // A formula that is blank after trimming leaves cell.formula unset.
        if (!text.empty()) cell.formula = sheet.texts->add(text);
        // A shared cell without a usable si keeps its kind but joins no group.
        if (cell_.si) {
            if (cell.formula_kind == FormulaKind::SharedMaster)
                masters_.insert_or_assign(*cell_.si, Master{addr, *cell.formula, std::nullopt});
            else if (cell.formula_kind == FormulaKind::SharedChild)
                children_.push_back(Child{addr, *cell_.si});
        }
    }

    void warn_cell(CellAddr addr, const std::string& what) {
        // For example: "sheet Data cell B2: shared formula group 3 has no master cell".
        warnings_.push_back("sheet " + sheet.name + " cell " + a1_text(addr) + ": " + what);
    }

    // A stored cell with a value takes at least this much XML: <c><v>1</v></c>.
    static constexpr uint64_t kMinBytesPerCell = 16;

    // Used only to bound the reservation in reserve_cells.
    size_t part_bytes_;
    const SharedStrings& strings_;
    std::vector<std::string>& warnings_;
    TextBudget& budget_;
    const LoadLimits& limits_;
    DateSystem date_system_;
    bool in_sheet_data_ = false;
    // 0 means no row or column yet, so the first row or cell without r becomes 1.
    uint32_t row_ = 0;
    uint32_t col_ = 0;
    // True from a c element's start until finish_cell.
    bool pending_ = false;
    PendingCell cell_;
    std::string value_text_, formula_text_, inline_text_;  // the pending cell's texts
    // Text collects here while v, f or is is open; the matching pending text is set from it on
    // close.
    std::string value_buf_, formula_buf_, inline_buf_;
    std::string data_table_text_;  // the pending <f t="dataTable">'s formula
    bool in_v_ = false, in_f_ = false, in_is_ = false;
    FormulaType f_type_ = FormulaType::Other;
    // Taken from the f element's start tag and copied into cell_ by set_formula_record.
    std::optional<uint32_t> f_si_;
    std::unordered_map<uint32_t, Master> masters_;
    std::vector<Child> children_;
    bool replaced_cells_ = false;
};

}  // namespace

Result<Sheet> read_worksheet(std::string_view bytes, std::string name, bool hidden, const SharedStrings& strings,
                             std::vector<std::string>& warnings, TextBudget& budget, DateSystem date_system,
                             const LoadLimits& limits) {
    // Any XML or handler error from scan_xml, or a budget error from the resolution step, returns
    // no sheet at all.
    WorksheetReader reader(bytes.size(), std::move(name), hidden, strings, warnings, budget, date_system, limits);
    Result<void> r = scan_xml(bytes, reader);
    if (!r) return Error{r.error()};
    r = reader.resolve_shared_children();
    if (!r) return Error{r.error()};
    std::vector<uint32_t>& hidden_rows = reader.sheet.hidden_rows;
    // A row may be listed twice or out of order; for example 5, 3, 5 becomes 3, 5.
    std::sort(hidden_rows.begin(), hidden_rows.end());
    hidden_rows.erase(std::unique(hidden_rows.begin(), hidden_rows.end()), hidden_rows.end());
    return std::move(reader.sheet);
}

}  // namespace cellvet
