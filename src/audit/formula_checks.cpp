// Checks of each parsed formula on its own: references, volatile functions,
// cached errors, storage kind, length and arithmetic on blank cells.
#include <algorithm>
#include <array>
#include <type_traits>

#include <fmt/format.h>

#include "audit/formula_checks.h"
#include "audit/security_checks.h"
#include "formula/expr_walk.h"
#include "formula/parser.h"
#include "bind/structured_ref.h"
#include "util/saturating.h"
#include "util/text.h"

namespace cellvet::audit {
namespace {

constexpr size_t kLongFormulaChars = 1000;
// Volatile functions whose value changes with time or chance: a cached value
// is only the value of the last recalculation.
constexpr std::array<std::string_view, 5> kChangingVolatile = {"NOW", "RAND", "TODAY", "RANDARRAY", "RANDBETWEEN"};
// Volatile functions whose value follows the workbook: recalculated on every
// change, so they cost time, but their cached value is what they compute.
constexpr std::array<std::string_view, 4> kCostlyVolatile = {"CELL", "INFO", "OFFSET", "INDIRECT"};


class FormulaChecker {
public:
    FormulaChecker(const AuditRun& run, FormulaCheckResults& out, const FormulaEntry& entry)
        : run_(run), out_(out), entry_(entry) {}

    void add(Severity severity, const char* category, std::string message) {
        out_.findings.push_back(run_.at(severity, category, entry_, std::move(message)));
    }

    // Each kind of broken reference once, however often the formula holds
    // it: a formula with eight #REF! tokens has one cause to fix.
    void check_references(const Expr& expr) {
        walk_references(expr);
        for (const auto& [message, count] : broken_)
            add(Severity::Error, "broken_ref", count == 1 ? message : fmt::format("{} ({} times)", message, count));
    }

    bool has_broken_ref() const { return !broken_.empty(); }

    // Arithmetic operands that are blank cells: flagged only where the blank
    // is plainly the wrong cell. Blank inputs of unfilled rows, templates and
    // sparse sums are how real models look, and the application reads them as 0.
    void check_blank_operands(const Expr& expr) { check_blank_operands_in(expr); }

private:
    void check_blank_operands_in(const Expr& expr) {
        const Expr e = through_signs(expr);
        if (const auto call = e.get<Expr::Call>()) {
            for (const Expr& arg : call->args) check_blank_operands_in(arg);
        } else if (const auto bin = e.get<Expr::Binary>()) {
            if (is_arithmetic(bin->op)) {
                check_operand(bin->left);
                check_operand(bin->right);
            }
            check_blank_operands_in(bin->left);
            check_blank_operands_in(bin->right);
        }
    }

    void walk_references(const Expr& expr) {
        expr.visit([&](const auto& node) { reference(node); });
    }

    void broken(std::string message) {
        auto it = std::find_if(broken_.begin(), broken_.end(), [&](const auto& b) { return b.first == message; });
        if (it == broken_.end())
            broken_.emplace_back(std::move(message), 1);
        else
            ++it->second;
    }

    template <class T>
    void reference(const T& node) {
        if constexpr (std::is_same_v<T, Expr::Error>) {
            if (node.code == "#REF!") broken("formula contains #REF! (a reference was deleted)");
        } else if constexpr (std::is_same_v<T, Expr::CellRef> || std::is_same_v<T, Expr::Range>) {
            if (node.sheet && !run_.binding.find_sheet(*node.sheet))
                broken(fmt::format("formula refers to missing sheet '{}'", *node.sheet));
        } else if constexpr (std::is_same_v<T, Expr::SheetRange>) {
            if (!run_.binding.find_sheet(node.sheet1))
                broken(fmt::format("3-D reference starts at missing sheet '{}'", node.sheet1));
            if (!run_.binding.find_sheet(node.sheet2))
                broken(fmt::format("3-D reference ends at missing sheet '{}'", node.sheet2));
        } else if constexpr (std::is_same_v<T, Expr::Name>) {
            out_.used_names.insert(ascii_upper(node.name));
            if (!run_.binding.find_name(node.name, entry_.sheet, node.sheet))
                broken(fmt::format("formula refers to undefined name '{}'", node.name));
        } else if constexpr (std::is_same_v<T, Expr::ExternalCell>) {
            external(node.book, node.sheet, CellAddr{node.row, node.col});
        } else if constexpr (std::is_same_v<T, Expr::ExternalRange>) {
            external(node.book, node.sheet, std::nullopt);
        } else if constexpr (std::is_same_v<T, Expr::ExternalName>) {
            if (node.book == "0" && !node.sheet) {
                // [0]!Name: a name of this very book.
                reference(Expr::Name{node.name, std::nullopt});
            } else if (node.sheet) {
                external(node.book, node.sheet, std::nullopt);
            } else {
                external_book(node.book);
            }
        } else if constexpr (std::is_same_v<T, Expr::StructRef>) {
            auto area = resolve_struct_ref(run_.binding, node, entry_.sheet, entry_.addr);
            if (!area) broken(area.error());
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
            if (size_t bang = node.name.find("]!"); !node.name.empty() && node.name[0] == '[' &&
                                                    bang != std::string::npos && !node.name.starts_with("[0]!"))
                external_book(node.name.substr(1, bang - 1));
            for (const Expr& arg : node.args) walk_references(arg);
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
            walk_references(node.left);
            walk_references(node.right);
        } else if constexpr (std::is_same_v<T, Expr::Unary> || std::is_same_v<T, Expr::Percent>) {
            walk_references(node.operand);
        }
    }

    // The cached link of an external book, or a warning that there is none.
    const ExternalLink* external_book(std::string_view book) {
        const ExternalLink* link = run_.binding.find_external_link(book);
        if (!link)
            add(Severity::Warning, "external_link",
                fmt::format("formula refers to external book '{}' with no cached external link in this file", book));
        return link;
    }

    // `cell` is the referenced cell of an external cell reference, absent for a range.
    void external(std::string_view book, const std::optional<std::string_view>& sheet, std::optional<CellAddr> cell) {
        const ExternalLink* found_link = external_book(book);
        if (!found_link) return;
        const ExternalLink& link = *found_link;
        std::string_view sheet_name = sheet ? std::string_view(*sheet) : std::string_view();
        const std::optional<uint32_t> found = WorkbookBinding::find_external_sheet(link, sheet_name);
        if (!found) {
            add(Severity::Warning, "external_link",
                fmt::format("external book '{}' has no sheet '{}' in its cached link", book, sheet_name));
            return;
        }
        if (!cell) return;
        // The application leaves blank source cells out of a sheet's cached
        // values: a cell missing from a sheet with cached values was blank.
        auto cached = link.cached.find(*found);
        if (cached != link.cached.end() && !cached->second.empty()) return;
        add(Severity::Warning, "external_link",
            fmt::format("no cached value for '{}'!{} in external book '{}' \u2014 the value cannot be verified "
                        "offline",
                        sheet_name, a1_text(*cell), book));
    }

    static Expr through_signs(Expr e) {
        while (true) {
            if (const auto u = e.get<Expr::Unary>())
                e = u->operand;
            else if (const auto p = e.get<Expr::Percent>())
                e = p->operand;
            else
                return e;
        }
    }

    static bool is_arithmetic(BinaryOp op) {
        return op == BinaryOp::Add || op == BinaryOp::Sub || op == BinaryOp::Mul || op == BinaryOp::Div ||
               op == BinaryOp::Pow;
    }

    static bool blank(const Cell* cell) { return !cell || (cell->value.is_empty() && !cell->formula); }

    // The text label of a header row: a row holding text and neither numbers
    // nor formulas, as a section title such as "CASH OUTFLOWS" does. A pivot
    // table's "(blank)" item is a data row whose values are absent, not a title.
    static std::optional<std::string_view> header_label(const CellMap& cells, uint32_t row) {
        constexpr size_t kMaxScanned = 256;
        std::optional<std::string_view> label;
        size_t scanned = 0;
        for (auto it = cells.lower_bound(CellAddr{row, 1}); it != cells.end() && it->first.row == row; ++it) {
            if (++scanned > kMaxScanned || it->second.formula) return std::nullopt;
            const CellValue& v = it->second.value;
            if (v.is_text()) {
                if (v.text.view() == "(blank)") return std::nullopt;
                if (!label && !trim_ws(v.text.view()).empty()) label = v.text.view();
            } else if (!v.is_empty()) {
                return std::nullopt;
            }
        }
        return label;
    }

    // A blank in a header row: the formula reads a section title's row, not
    // the total below it.
    void check_operand(const Expr& operand) {
        const auto ref = operand.get<Expr::CellRef>();
        if (!ref) return;
        // A reference to a missing sheet is already a broken reference.
        std::optional<uint32_t> sheet = ref->sheet ? run_.binding.find_sheet(*ref->sheet) : entry_.sheet;
        if (!sheet) return;
        CellAddr addr{ref->row, ref->col};
        const CellMap& cells = run_.workbook.sheets[*sheet].cells;
        if (!blank(cells.find(addr))) return;
        const auto label = header_label(cells, addr.row);
        if (!label) return;
        std::string where = ref->sheet ? std::string(*ref->sheet) + "!" + a1_text(addr) : a1_text(addr);
        add(Severity::Warning, "empty_ref",
            fmt::format("arithmetic on blank cell {}{}\"{}\" (Excel treats it as 0 \u2014 the row with "
                        "the values is probably meant)",
                        where, kHeaderRowMark, *label));
        out_.findings.back().referenced = std::pair{run_.sheet_name(*sheet), a1_text(addr)};
    }

    const AuditRun& run_;
    FormulaCheckResults& out_;
    const FormulaEntry& entry_;
    std::vector<std::pair<std::string, size_t>> broken_;  // message, occurrences
};

template <size_t N>
std::vector<std::string> calls_among(const std::vector<std::string>& names, const std::array<std::string_view, N>& set) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (std::find(set.begin(), set.end(), n) != set.end()) out.push_back(n);
    return out;
}

void check_volatile(FormulaCheckResults& out, FormulaChecker& checker, const Expr& tree) {
    std::vector<std::string> names = call_names(tree);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::vector<std::string> changing = calls_among(names, kChangingVolatile);
    const std::vector<std::string> costly = calls_among(names, kCostlyVolatile);
    if (changing.empty() && costly.empty()) return;
    if (!changing.empty())
        checker.add(Severity::Warning, "volatile_function",
                    fmt::format("uses volatile function(s) {} \u2014 recalculates on every pass, cached value goes "
                                "stale silently",
                                fmt::join(changing, ", ")));
    if (!costly.empty())
        checker.add(Severity::Info, "volatile_function",
                    fmt::format("uses volatile function(s) {} \u2014 recomputed on every recalculation, which slows "
                                "large workbooks",
                                fmt::join(costly, ", ")));
    ++out.volatile_formulas;
}

}  // namespace

void FormulaChecks::check(const FormulaEntry& entry, const Expr& tree) {
    const Cell& cell = *entry.cell;
    FormulaChecker checker(run_, out_, entry);
    checker.check_references(tree);
    check_volatile(out_, checker, tree);
    // A #REF! or #NAME? that the formula's own broken reference explains is
    // that finding, not a second one.
    // Only an error value holds text: a number's bits are no text to read.
    const bool explained = cell.value.is_error() && checker.has_broken_ref() &&
                           (cell.value.text.view() == "#REF!" || cell.value.text.view() == "#NAME?");
    if (cell.value.is_error() && !explained)
        checker.add(Severity::Error, "cached_error", fmt::format("formula's cached value is the error {}", cell.value.text.view()));
    if (cell.formula_kind == FormulaKind::Array)
        checker.add(Severity::Info, "unsupported_formula", "array formula \u2014 recalculated at its top-left cell only");
    else if (cell.formula_kind == FormulaKind::DataTable)
        checker.add(Severity::Info, "unsupported_formula",
                    "data-table formula \u2014 not evaluated by the limited recalc engine");
    size_t chars = count_chars(*cell.formula);
    if (chars > kLongFormulaChars)
        checker.add(Severity::Info, "long_formula",
                    fmt::format("formula is {} chars \u2014 long formulas are hard to review", chars));
    checker.check_blank_operands(tree);
    check_formula_security(run_, entry, tree, out_.findings);
    uint64_t refs = external_refs_.count(tree, entry.sheet);
    out_.external_references = saturating_add(out_.external_references, refs);
}

}  // namespace cellvet::audit
