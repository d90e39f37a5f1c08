/*
 * Runs the diff subcommand: both workbooks are loaded, run_diff compares them, and the report is
 * written as SARIF, JSONL, a shaped page, plain JSON or a text summary. The exit status is 1
 * whenever any change is found, whatever the format or the filters.
 */
#include "cli/diff_summary.h"
#include "cli/fingerprint.h"
#include "cli/sarif.h"
#include "cli/jobs.h"
#include "cli/truncation_notice.h"
#include "diff/run_diff.h"
#include "report/report_views.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

// Only Json and Text reach here, because JSONL and SARIF are handled in run_diff_job before the
// shape check.
std::string shaped_text(DiffReport report, const DiffArgs& args) {
    if (args.format == ReportFormat::Json) return diff_json_page(std::move(report), args.shape, JsonStyle::Pretty);
    return diff_text_page(std::move(report), args.shape, [](const DiffReport& page, const Truncation* truncation) {
        std::string text = diff_summary(page);
        if (truncation) text += truncation_notice(*truncation, "cell change(s)");
        return text;
    });
}

// Each cell change the filters keep as a result about the second workbook.
std::string diff_sarif(const DiffReport& report, const DiffArgs& args, const Workbook& after) {
    std::vector<SarifResult> results;
    for (const CellChange& change : report.cell_changes) {
        // An aligned change uses its change class as its category and any other change uses its
        // kind, so the category names the filters see depend on --align.
        const std::string category = change.aligned ? change.aligned->change_class : change.kind;
        // Knock-on changes are info and all others are warnings; a change the filters drop is left
        // out of the SARIF log.
        const Severity severity = change.is_knock_on() ? Severity::Info : Severity::Warning;
        if (!selects(args.shape, severity, category)) continue;
        std::string message = "cell " + change.kind;
        // Values appear only when at least one side has one, and a missing side reads (empty), as
        // in "cell <kind>: (empty) -> 5".
        if (change.old_value || change.new_value)
            message += ": " + change.old_value.value_or("(empty)") + " -> " + change.new_value.value_or("(empty)");
        // The fingerprint is taken against the second workbook, so its pattern is that of the
        // formula now in the cell.
        results.push_back({category, severity, std::move(message), args.file_b, change.sheet, change.cell,
                           finding_fingerprint(category, change.sheet, change.cell, after)});
    }
    return sarif_log(results, SarifRules::Diff);
}

}  // namespace

Result<int> run_diff_job(const DiffArgs& args) {
    // B is not opened when A fails: only the first failure is reported.
    const RunLimits limits = run_limits(args.large, args.threads);
    auto a = load_workbook(args.file_a, limits.load);
    if (!a) return AppError{a.error()};
    auto b = load_workbook(args.file_b, limits.load);
    if (!b) return AppError{b.error()};

    DiffReport report =
        run_diff(*a, display_name(args.file_a), *b, display_name(args.file_b), DiffOptions{.align = args.align});
    // The status ignores the shape filters, so a change hidden from the report still gives exit
    // status 1.
    const int status = report.summary.total_changes > 0 ? 1 : 0;
    const std::vector<std::string> inputs{args.file_a, args.file_b};
    const std::vector<FileIdentity> opened = opened_inputs({&*a, &*b});
    Result<void> written;
    // SARIF and JSONL are checked before args.shape.active(), so JSONL is shaped through
    // diff_json_page, while shaped pages are used only for Text and Json.
    if (args.format == ReportFormat::Sarif)
        written = write_report(diff_sarif(report, args, *b), args.output, inputs, opened);
    else if (args.format == ReportFormat::Jsonl)
        written = write_report(diff_json_page(std::move(report), args.shape, JsonStyle::CompactSorted) + "\n",
                               args.output, inputs, opened);
    else if (args.shape.active())
        written = write_report(shaped_text(std::move(report), args), args.output, inputs, opened);
    else if (args.format == ReportFormat::Json)
        written = write_json_report([&](JsonWriter& out) { write_diff_report(out, report); }, args.output, inputs, opened);
    else
        written = write_report(diff_summary(report), args.output, inputs, opened);
    if (!written) return AppError{written.error()};
    return status;
}

}  // namespace cellvet
