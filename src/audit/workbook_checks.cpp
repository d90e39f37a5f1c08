// Checks of the workbook as a whole: reader warnings, calculation settings,
// sheet statistics, formula parsing, defined names and external links.
#include <algorithm>

#include <fmt/format.h>

#include "audit/audit_run.h"
#include "util/text.h"

namespace cellvet::audit {

void check_workbook_settings(AuditRun& run) {
    for (const std::string& warning : run.workbook.parse_warnings)
        run.add(Severity::Warning, "parse_warning", warning);
    if (run.workbook.full_calc_on_load)
        run.add(Severity::Info, "structure",
                "workbook requests a full recalculation on load (calcPr fullCalcOnLoad) \u2014 cached values may "
                "be stale");
    if (run.workbook.calc_mode_manual)
        run.add(Severity::Warning, "structure",
                "workbook is in manual calculation mode \u2014 cached values may be stale until someone "
                "recalculates");
}

std::vector<SheetInfo> sheet_statistics(AuditRun& run) {
    std::vector<SheetInfo> infos;
    for (const Sheet& sheet : run.workbook.sheets) {
        SheetInfo info;
        info.name = sheet.name;
        info.hidden = sheet.hidden;
        for (const auto& [addr, cell] : sheet.cells) {
            ++info.cells;
            if (cell.formula) ++info.formulas;
            if (cell.value.is_error()) ++info.cached_errors;
            info.max_row = std::max(info.max_row, addr.row);
            info.max_col = std::max(info.max_col, addr.col);
        }
        info.values = info.cells - info.formulas;
        info.merges = sheet.merges.size();
        info.data_validations = sheet.data_validations;
        if (sheet.hidden && info.formulas > 0) {
            Finding f;
            f.category = "structure";
            f.message = fmt::format(
                "hidden sheet contains {} formulas \u2014 check nothing important hides here", info.formulas);
            f.sheet = sheet.name;
            f.severity = Severity::Info;
            run.findings.push_back(std::move(f));
        }
        run.counts.cells += info.cells;
        run.counts.formulas += info.formulas;
        run.counts.cached_errors += info.cached_errors;
        infos.push_back(std::move(info));
    }
    return infos;
}

namespace {

std::string_view strip(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<NameInfo> check_defined_names(AuditRun& run) {
    std::vector<NameInfo> infos;
    for (const DefinedName& name : run.workbook.defined_names) {
        bool used = run.used_names.count(ascii_upper(name.name)) > 0;
        std::string_view target = trim_ws(name.refers_to);
        if (!target.empty() && target.front() == '=') target.remove_prefix(1);

        size_t bang = target.find('!');
        if (bang != std::string_view::npos) {
            std::string_view sheet = strip(target.substr(0, bang), '\'');
            if (!run.index.find_sheet(sheet)) {
                run.add(Severity::Error, "defined_name",
                        fmt::format("defined name '{}' refers to missing sheet '{}'", name.name, sheet));
            } else if (!parse_cell_ref(strip(target.substr(bang + 1), '$')) &&
                       target.find(':') == std::string_view::npos) {
                run.add(Severity::Warning, "defined_name",
                        fmt::format("defined name '{}' has an unusual target '{}'", name.name, target));
            }
        } else if (!target.empty() && !used && parse_cell_ref(strip(target, '$'))) {
            run.add(Severity::Info, "defined_name",
                    fmt::format("defined name '{}' is never used by any formula", name.name));
        }
        infos.push_back(NameInfo{name.name, name.scope, name.refers_to, used});
    }
    return infos;
}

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
