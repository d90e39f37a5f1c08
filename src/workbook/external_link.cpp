/*
 * Turns one external link part into an ExternalLink by feeding XML events to ExternalLinkReader.
 * The reader tracks the current sheet, row and column: sheetData sets the sheet index, and rows
 * and cells take their numbers from r or step on from the last. A cell's <v> text is gathered,
 * then decoded under link rules when the cell closes and stored by sheet and address. definedName
 * elements inside definedNames gather their text and are kept trimmed.
 */
#include "workbook/external_link.h"

#include <optional>

#include "util/text.h"
#include "workbook/cell_value_text.h"
#include "xml/xml_reader.h"

namespace cellvet {
namespace {

class ExternalLinkReader {
public:
    ExternalLinkReader(std::string target, const SharedStrings& strings, std::vector<std::string>& warnings)
        : strings_(strings), warnings_(warnings) {
        link.target = std::move(target);
        link.shared_texts = strings.store();
    }

    Result<void> operator()(const XmlEvent& e, const XmlReader&) {
        switch (e.kind) {
            case XmlEventKind::Start:
            case XmlEventKind::Empty:
                on_open(e);
                break;
            case XmlEventKind::End:
                on_close(e);
                break;
            case XmlEventKind::Text:
                // Text counts toward a cell only inside <v>; otherwise it feeds a pending name's
                // formula, and text anywhere else is dropped.
                if (in_v_) value_ += e.text;
                else if (pending_name_) pending_name_->refers_to += e.text;
                break;
            case XmlEventKind::EndOfDocument: break;
        }
        return {};
    }

    ExternalLink link;

private:
    struct PendingCell {
        CellType type = CellType::Number;
        bool addressable = true;
    };

    void on_open(const XmlEvent& e) {
        bool empty = e.kind == XmlEventKind::Empty;
        if (e.name == "sheetName") {
            if (auto val = e.attribute("val")) link.sheet_names.emplace_back(*val);
        } else if (e.name == "sheetData") {
            // A sheetId that does not parse leaves no index, so finish_cell drops every cell of
            // this sheetData.
            sheet_index_ = parse_u32(e.attribute("sheetId").value_or(""));
            row_ = 0;
        } else if (e.name == "row") {
            // A row without a number follows the previous one.
            if (auto r = e.attribute("r"))
                row_ = parse_u32(*r).value_or(0);
            else if (row_ <= kMaxRow)
                ++row_;
            // Each row restarts the column count, so cells without r count from column 1.
            col_ = 0;
        } else if (e.name == "cell") {
            start_cell(e);
            // An empty <cell/> finishes at once with no raw text, which a Bool cell reads as
            // FALSE.
            if (empty) finish_cell(std::nullopt);
        } else if (e.name == "v") {
            if (!empty) {
                value_.clear();
                in_v_ = true;
            }
        } else if (e.name == "definedNames") {
            if (!empty) in_defined_names_ = true;
        } else if (e.name == "definedName" && in_defined_names_) {
            pending_name_ = DefinedName{std::string(e.attribute("name").value_or("")), "", std::nullopt};
            if (empty) finish_defined_name();
        }
    }

    void on_close(const XmlEvent& e) {
        if (e.name == "v") {
            in_v_ = false;
        } else if (e.name == "cell") {
            // A </cell> without a pending cell is ignored. A cell with no <v> passes "", since
            // start_cell cleared value_.
            if (cell_) finish_cell(std::string_view(value_));
        } else if (e.name == "definedNames") {
            in_defined_names_ = false;
        } else if (e.name == "definedName" && pending_name_) {
            finish_defined_name();
        }
    }

    void start_cell(const XmlEvent& e) {
        cell_ = PendingCell{};
        value_.clear();
        cell_->type = cell_type(e.attribute("t"), ValueRules::ExternalLink);
        auto r = e.attribute("r");
        if (!r) {
            // col_ stops at kMaxCol + 1, so it cannot wrap; finish_cell rejects that column.
            if (col_ < kMaxCol + 1) ++col_;
        } else if (auto addr = parse_cell_ref(*r)) {
            row_ = addr->row;
            col_ = addr->col;
        } else {
            // A reference that does not parse drops this cell but leaves the position, so the next
            // cell without r continues from the previous one.
            cell_->addressable = false;
        }
    }

    // `raw` is the collected <v> text ("" without a <v>), or nothing for an empty <cell/>.
    void finish_cell(std::optional<std::string_view> raw) {
        // The cell is taken before any return, so a dropped cell leaves no state behind for the
        // next one.
        PendingCell cell = std::move(*cell_);
        cell_.reset();
        in_v_ = false;
        // Cells with no sheet index, a bad reference, or a position outside 1..kMaxRow and
        // 1..kMaxCol are skipped without a warning.
        if (!sheet_index_ || !cell.addressable || row_ == 0 || col_ == 0 || row_ > kMaxRow || col_ > kMaxCol)
            return;
        DecodedValue decoded =
            decode_cell_value({cell.type, raw}, ValueRules::ExternalLink, strings_, *link.texts, DateSystem::From1900);
        if (!decoded.problem.empty()) warnings_.push_back("external link " + link.target + ": " + decoded.problem);
        // A repeated address overwrites the earlier value.
        link.cached[*sheet_index_][CellAddr{row_, col_}] = std::move(decoded.value);
    }

    void finish_defined_name() {
        pending_name_->refers_to = std::string(trim_ws(pending_name_->refers_to));
        link.defined_names.push_back(std::move(*pending_name_));
        pending_name_.reset();
    }

    const SharedStrings& strings_;
    std::vector<std::string>& warnings_;
    std::optional<uint32_t> sheet_index_;
    uint32_t row_ = 0;
    uint32_t col_ = 0;
    std::optional<PendingCell> cell_;
    bool in_v_ = false;
    std::string value_;
    bool in_defined_names_ = false;
    std::optional<DefinedName> pending_name_;
};

}  // namespace

Result<ExternalLink> parse_external_link(std::string_view bytes, std::string target, const SharedStrings& strings,
                                         std::vector<std::string>& warnings) {
    ExternalLinkReader reader(std::move(target), strings, warnings);
    Result<void> r = read_xml(bytes, reader);
    if (!r) return Error{r.error()};
    return std::move(reader.link);
}

}  // namespace cellvet
