// Checks of the workbook as a whole: reader warnings, calculation settings,
// sheet statistics, formula parsing, defined names and external links.

#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "audit/audit_run.h"
#include "audit/sheet_info.h"
#include "formula/expr_walk.h"
#include "formula/parser.h"
#include "util/text.h"

namespace cellvet::audit {

// Reader warnings become findings first, then the two calculation settings.
void check_workbook_settings(AuditRun& run) {
    // One finding per distinct warning: a cell problem met on many rows is
    // one thing to look at.
    const auto& warnings = run.workbook.parse_warnings;
    // Keyed by views into `warnings`, which must not change while the map is in use. The second
    // pass adds a finding at the first appearance of each text and zeroes its count to mark it
    // done: ["A", "B", "A"] gives "A (2 times)" and then "B".
    std::unordered_map<std::string_view, size_t> repeats;
    for (const std::string& warning : warnings) ++repeats[warning];
    for (const std::string& warning : warnings) {
        auto it = repeats.find(warning);
        if (it->second == 0) continue;
        run.add(Severity::Warning, "parse_warning",
                it->second == 1 ? warning : fmt::format("{} ({} times)", warning, it->second));
        it->second = 0;
    }
    if (run.workbook.full_calc_on_load)
        run.add(Severity::Info, "structure",
                "workbook requests a full recalculation on load (calcPr fullCalcOnLoad) \u2014 cached values may "
                "be stale");
    // Manual mode is a warning and fullCalcOnLoad only info; both can be reported together.
    if (run.workbook.calc_mode_manual)
        run.add(Severity::Warning, "structure",
                "workbook is in manual calculation mode \u2014 cached values may be stale until someone "
                "recalculates");
}

std::vector<SheetInfo> sheet_statistics(AuditRun& run) {
    std::vector<SheetInfo> infos;
    for (const Sheet& sheet : run.workbook.sheets) {
        SheetInfo info = sheet_info(sheet);
        // Placed at the sheet only, with no cell, because it speaks of the whole sheet.
        if (sheet.hidden && info.formulas > 0) {
            Finding f;
            f.category = "structure";
            f.message = fmt::format(
                "hidden sheet contains {} formulas \u2014 check nothing important hides here", info.formulas);
            f.sheet = sheet.name;
            f.severity = Severity::Info;
            run.findings.push_back(std::move(f));
        }
        // Totals accumulate over every sheet, hidden ones included.
        run.counts.cells += info.cells;
        run.counts.formulas += info.formulas;
        run.counts.cached_errors += info.cached_errors;
        infos.push_back(std::move(info));
    }
    return infos;
}

namespace {

// 'Name', or 'Name' (scope Sheet1) for a name of one sheet: sheet-scoped
// copies of one name are different names.
std::string name_label(const DefinedName& name) {
    // Example: 'Rate', or 'Rate' (scope Sheet1).
    if (!name.scope) return fmt::format("'{}'", name.name);
    return fmt::format("'{}' (scope {})", name.name, *name.scope);
}

// Removes every leading and trailing `c`, but none inside: "'My Sheet'" with '\'' gives "My
// Sheet", and "$A$1" with '$' gives "A$1".
std::string_view strip(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

}  // namespace

namespace {

// What a defined name's target refers to, judged like a cell formula.
class NameTargetJudge {
public:
    NameTargetJudge(AuditRun& run, std::string label) : run_(run), name_(std::move(label)) {}

    // Reference nodes are judged by their sheet or book and not descended into; every other node
    // recurses into its children. An external name in book "0" with no sheet is not judged.
    void walk(const Expr& e) {
        if (const auto c = e.get<Expr::CellRef>()) {
            sheet(c->sheet);
        } else if (const auto r = e.get<Expr::Range>()) {
            sheet(r->sheet);
        } else if (const auto n = e.get<Expr::Name>()) {
            sheet(n->sheet);
        } else if (const auto s = e.get<Expr::SheetRange>()) {
            sheet(s->sheet1);
            sheet(s->sheet2);
        } else if (const auto x = e.get<Expr::ExternalCell>()) {
            external(x->book, x->sheet);
        } else if (const auto xr = e.get<Expr::ExternalRange>()) {
            external(xr->book, xr->sheet);
        } else if (const auto xn = e.get<Expr::ExternalName>()) {
            if (xn->book != "0" || xn->sheet) external(xn->book, xn->sheet);
        } else {
            for_each_child(e, [&](const Expr& child) { walk(child); });
        }
    }

    bool found_any() const { return found_; }

private:
    // Unqualified references pass. Each missing sheet met adds a finding of its own.
    void sheet(const std::optional<std::string_view>& sheet) {
        if (sheet && !run_.binding.find_sheet(*sheet)) {
            run_.add(Severity::Error, "defined_name",
                     fmt::format("defined name {} refers to missing sheet '{}'", name_, *sheet));
            found_ = true;
        }
    }

    // A target in another book is an external reference: its sheet is looked
    // for among the sheets the link part lists, when it lists any.
    void external(std::string_view book, const std::optional<std::string_view>& sheet) {
        const ExternalLink* link = run_.binding.find_external_link(book);
        if (!link) {
            // With no link found, book "0" is passed over silently.
            if (book == "0") return;
            run_.add(Severity::Warning, "defined_name",
                     fmt::format("defined name {} refers to external book '{}' with no cached external link in "
                                 "this file",
                                 name_, book));
            found_ = true;
            return;
        }
        // The sheet is checked only when the reference names one and the link lists sheets; a link
        // with no sheet list accepts any sheet.
        if (!sheet || link->sheet_names.empty() || WorkbookBinding::find_external_sheet(*link, *sheet)) return;
        run_.add(Severity::Warning, "defined_name",
                 fmt::format("defined name {} refers to sheet '{}' that external book '{}' does not list", name_,
                             *sheet, book));
        found_ = true;
    }

    AuditRun& run_;
    const std::string name_;  // as name_label gives it
    bool found_ = false;
};

// A target such as Sheet1!$A$1:$B$2,Sheet1!$D$1 is a union without the
// parentheses a cell formula would need.
Result<ParsedFormula> parse_name_target(std::string_view target) {
    // A plain parse comes first; only when it fails and the text has a comma is the text retried
    // in parentheses. Example: "Sheet1!$A$1,Sheet1!$D$1" is retried as
    // "(Sheet1!$A$1,Sheet1!$D$1)". When both fail, the first error is returned, so it describes
    // the text as written.
    Result<ParsedFormula> tree = parse_formula(target);
    if (tree || target.find(',') == std::string_view::npos) return tree;
    std::string wrapped;
    wrapped.reserve(target.size() + 2);
    wrapped += '(';
    wrapped += target;
    wrapped += ')';
    Result<ParsedFormula> joined = parse_formula(wrapped);
    return joined ? std::move(joined) : std::move(tree);
}

}  // namespace

// Walks the binding's names by index into defined_names as well, so the two lists must match in
// order. used_names is looked up with the upper-cased name, so use is matched without regard to
// case. At most one branch below reports on a name, and #REF! is tested first.
std::vector<NameInfo> check_defined_names(AuditRun& run) {
    std::vector<NameInfo> infos;
    for (uint32_t i = 0; i < run.binding.name_count(); ++i) {
        const DefinedName& name = run.workbook.defined_names[i];
        bool used = run.used_names.count(ascii_upper(name.name)) > 0;
        const std::string label = name_label(name);
        std::string_view target = run.binding.name(i).text;

        size_t bang = target.find('!');
        if (target.find("#REF!") != std::string_view::npos) {
            // A deleted reference only breaks something when a formula uses
            // the name; unused ones are leftovers (__123Graph_A and the like).
            run.add(used ? Severity::Error : Severity::Info, "defined_name",
                    fmt::format("defined name {} refers to a deleted reference (#REF!){}", label,
                                used ? "" : "; no formula uses it"));
        } else if (bang != std::string_view::npos) {
            // The text before the first '!' with its quotes removed: "'My Sheet'!A1" gives "My
            // Sheet". It is used only when the target fails to parse and for the unusual-target
            // test.
            std::string_view sheet = strip(target.substr(0, bang), '\'');
            Result<ParsedFormula> tree = parse_name_target(target);
            bool judged = false;
            if (tree) {
                NameTargetJudge judge(run, label);
                judge.walk(*tree);
                judged = judge.found_any();
            } else if (!run.binding.find_sheet(sheet)) {
                run.add(Severity::Error, "defined_name",
                        fmt::format("defined name {} refers to missing sheet '{}'", label, sheet));
                judged = true;
            }
            // A target is called unusual only when nothing above reported it, its sheet exists,
            // the part after the '!' with '$' stripped from both ends is not a single cell
            // reference, and the target has no ':'.
            if (!judged && run.binding.find_sheet(sheet) && !parse_cell_ref(strip(target.substr(bang + 1), '$')) &&
                target.find(':') == std::string_view::npos) {
                run.add(Severity::Warning, "defined_name",
                        fmt::format("defined name {} has an unusual target '{}'", label, target));
            }
        } else if (!target.empty() && !used && parse_cell_ref(strip(target, '$'))) {
            // The never-used note is given only for unqualified targets that parse as a single
            // cell; names that point into a sheet are not reported as unused.
            run.add(Severity::Info, "defined_name",
                    fmt::format("defined name {} is never used by any formula", label));
        }
        // Every name is listed, whatever was reported about it.
        infos.push_back(NameInfo{name.name, name.scope, name.refers_to, used});
    }
    return infos;
}

// Each link's cached cells are summed over its sheets. A single info finding covers all the links
// together.
std::vector<LinkInfo> check_external_links(AuditRun& run) {
    std::vector<LinkInfo> infos;
    for (const ExternalLink& link : run.workbook.external_links) {
        LinkInfo info{link.target, link.sheet_names, 0};
        for (const auto& [sheet, cells] : link.cached) info.cached_cells += cells.size();
        infos.push_back(std::move(info));
    }
    if (!infos.empty())
        run.add(Severity::Info, "external_link",
                fmt::format("workbook links to {} external book(s); only cached values were read \u2014 linked "
                            "files were never opened",
                            infos.size()));
    return infos;
}

}  // namespace cellvet::audit
