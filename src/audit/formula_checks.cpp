// Checks of each parsed formula on its own: references, volatile functions,
// cached errors, storage kind, length and arithmetic on blank cells.
#include <algorithm>
#include <array>
#include <type_traits>

#include <fmt/format.h>

#include "audit/formula_checks.h"
#include "formula/parser.h"
#include "formula/structured_ref.h"
#include "util/integer_text.h"
#include "util/saturating.h"
#include "util/text.h"

namespace cellvet::audit {
namespace {

constexpr size_t kLongFormulaChars = 1000;
constexpr std::array<std::string_view, 9> kVolatile = {"NOW",    "RAND",     "CELL",      "INFO",       "TODAY",
                                                       "OFFSET", "INDIRECT", "RANDARRAY", "RANDBETWEEN"};


class FormulaChecker {
public:
    FormulaChecker(const AuditRun& run, FormulaCheckResults& out, const FormulaEntry& entry)
        : run_(run), out_(out), entry_(entry) {}

    void add(Severity severity, const char* category, std::string message) {
        out_.findings.push_back(run_.at(severity, category, entry_, std::move(message)));
    }

    void check_references(const Expr& expr) {
        expr.visit([&](const auto& node) { reference(node); });
    }

    void check_blank_operands(const Expr& expr) {
        const Expr e = through_signs(expr);
        if (const auto call = e.get<Expr::Call>()) {
            for (const Expr& arg : call->args) check_blank_operands(arg);
        } else if (const auto bin = e.get<Expr::Binary>()) {
            if (is_arithmetic(bin->op)) {
                check_operand(bin->left);
                check_operand(bin->right);
            }
            check_blank_operands(bin->left);
            check_blank_operands(bin->right);
        }
    }

private:
    template <class T>
    void reference(const T& node) {
        if constexpr (std::is_same_v<T, Expr::Error>) {
            if (node.code == "#REF!") add(Severity::Error, "broken_ref", "formula contains #REF! (a reference was deleted)");
        } else if constexpr (std::is_same_v<T, Expr::CellRef> || std::is_same_v<T, Expr::Range>) {
            if (node.sheet && !run_.index.find_sheet(*node.sheet))
                add(Severity::Error, "broken_ref", fmt::format("formula refers to missing sheet '{}'", *node.sheet));
        } else if constexpr (std::is_same_v<T, Expr::SheetRange>) {
            if (!run_.index.find_sheet(node.sheet1))
                add(Severity::Error, "broken_ref",
                    fmt::format("3-D reference starts at missing sheet '{}'", node.sheet1));
            if (!run_.index.find_sheet(node.sheet2))
                add(Severity::Error, "broken_ref", fmt::format("3-D reference ends at missing sheet '{}'", node.sheet2));
        } else if constexpr (std::is_same_v<T, Expr::Name>) {
            out_.used_names.insert(ascii_upper(node.name));
            if (!run_.index.find_name(node.name))
                add(Severity::Error, "broken_ref", fmt::format("formula refers to undefined name '{}'", node.name));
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
            auto area = resolve_struct_ref(run_.workbook, node, entry_.sheet, entry_.addr);
            if (!area) add(Severity::Error, "broken_ref", area.error());
        } else if constexpr (std::is_same_v<T, Expr::Call>) {
            if (size_t bang = node.name.find("]!"); !node.name.empty() && node.name[0] == '[' &&
                                                    bang != std::string::npos && !node.name.starts_with("[0]!"))
                external_book(node.name.substr(1, bang - 1));
            for (const Expr& arg : node.args) check_references(arg);
        } else if constexpr (std::is_same_v<T, Expr::Binary>) {
            check_references(node.left);
            check_references(node.right);
        } else if constexpr (std::is_same_v<T, Expr::Unary> || std::is_same_v<T, Expr::Percent>) {
            check_references(node.operand);
        }
    }

    // The cached link of an external book, or a warning that there is none.
    const ExternalLink* external_book(std::string_view book) {
        auto n = parse_u64(book);  // "1" or "+2" names the Nth external link
        const auto& links = run_.workbook.external_links;
        if (!n || *n < 1 || *n > links.size()) {
            add(Severity::Warning, "external_link",
                fmt::format("formula refers to external book '{}' with no cached external link in this file", book));
            return nullptr;
        }
        return &links[*n - 1];
    }

    // `cell` is the referenced cell of an external cell reference, absent for a range.
    void external(std::string_view book, const std::optional<std::string_view>& sheet, std::optional<CellAddr> cell) {
        const ExternalLink* found_link = external_book(book);
        if (!found_link) return;
        const ExternalLink& link = *found_link;
        std::string_view sheet_name = sheet ? std::string_view(*sheet) : std::string_view();
        auto found = std::find_if(link.sheet_names.begin(), link.sheet_names.end(),
                                  [&](const std::string& s) { return ascii_iequal(s, sheet_name); });
        if (found == link.sheet_names.end()) {
            add(Severity::Warning, "external_link",
                fmt::format("external book '{}' has no sheet '{}' in its cached link", book, sheet_name));
            return;
        }
        if (!cell) return;
        auto cached = link.cached.find(uint32_t(found - link.sheet_names.begin()));
        if (cached != link.cached.end() && cached->second.count(*cell)) return;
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

    void check_operand(const Expr& operand) {
        const auto ref = operand.get<Expr::CellRef>();
        if (!ref) return;
        // A reference to a missing sheet is already a broken reference.
        std::optional<uint32_t> sheet = ref->sheet ? run_.index.find_sheet(*ref->sheet) : entry_.sheet;
        if (!sheet) return;
        CellAddr addr{ref->row, ref->col};
        const Cell* cell = run_.workbook.sheets[*sheet].cells.find(addr);
        if (cell && (!cell->value.is_empty() || cell->formula)) return;
        std::string where = ref->sheet ? std::string(*ref->sheet) + "!" + a1_text(addr) : a1_text(addr);
        add(Severity::Warning, "empty_ref",
            fmt::format("arithmetic on blank cell {} (Excel treats it as 0 \u2014 usually a missing input)", where));
        out_.findings.back().referenced = std::pair{run_.sheet_name(*sheet), a1_text(addr)};
    }

    const AuditRun& run_;
    FormulaCheckResults& out_;
    const FormulaEntry& entry_;
};

void check_volatile(FormulaCheckResults& out, FormulaChecker& checker, const Expr& tree) {
    std::vector<std::string> names = call_names(tree);
    std::erase_if(names, [](const std::string& n) {
        return std::find(kVolatile.begin(), kVolatile.end(), n) == kVolatile.end();
    });
    if (names.empty()) return;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    checker.add(Severity::Warning, "volatile_function",
                fmt::format("uses volatile function(s) {} \u2014 recalculates on every pass, cached value goes stale "
                            "silently",
                            fmt::join(names, ", ")));
    ++out.volatile_formulas;
}

}  // namespace

void FormulaChecks::check(const FormulaEntry& entry, const Expr& tree) {
    const Cell& cell = *entry.cell;
    FormulaChecker checker(run_, out_, entry);
    checker.check_references(tree);
    check_volatile(out_, checker, tree);
    if (cell.value.is_error())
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
    uint64_t refs = external_refs_.count(tree);
    out_.external_references = saturating_add(out_.external_references, refs);
}

}  // namespace cellvet::audit
