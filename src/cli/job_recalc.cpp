/*
 * Runs the recalc subcommand, which recalculates formula cells and checks them against their
 * cached values. One named file with text or JSON output goes to run_single, which streams the
 * results when nothing is shaped or filtered; every other case goes through run_batch with
 * recalc_in_batch per workbook. The exit status comes from the counts when the default rule
 * applies, and otherwise from fail_status over the cells the filters keep.
 */
#include <cmath>

#include "cli/batch.h"
#include "cli/fingerprint.h"
#include "cli/jobs.h"
#include "cli/recalc_summary.h"
#include "cli/truncation_notice.h"
#include "recalc/recalc_check.h"
#include "recalc/recalc_json.h"
#include "report/report_views.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

std::string shaped_text(RecalcReport report, const RecalcArgs& args, bool json, JsonStyle style = JsonStyle::Pretty) {
    if (json) return recalc_json_page(std::move(report), args.shape, style);
    // The summary never lists ok cells, so neither shows nor counts them.
    ShapeOptions shape = args.shape;
    // With no category filter, text shows every status except ok; an explicit list only loses ok.
    if (shape.categories.empty()) shape.categories = {"mismatch", "error", "unsupported", "circular", "no_cached_value"};
    std::erase(shape.categories, "ok");
    // If ok was the only category asked for, the list would now be empty, which the default above
    // treats as every status; "none" is a name none of those statuses carries.
    if (shape.categories.empty()) shape.categories = {"none"};
    return recalc_text_page(std::move(report), shape, [](const RecalcReport& page, const Truncation* truncation) {
        std::string text = recalc_summary(page);
        if (truncation) text += truncation_notice(*truncation, "cell(s)");
        return text;
    });
}

// 1 when a cell the filters keep has a status --fail-on fails on.
int fail_status(const RecalcReport& report, const RecalcArgs& args) {
    for (const RecalcEntry& entry : report.entries) {
        // Severity comes from the status, and the category is the status text, so --category takes
        // names such as mismatch.
        const Severity severity = recalc_severity(entry.status);
        if (selects(args.shape, severity, recalc_status_text(entry.status)) && fails_on(args.batch.fail_on, severity))
            return 1;
    }
    return 0;
}

// Counts alone decide when nothing is filtered and the rule is the usual one.
int count_status(const RecalcReport& report) {
    // unsupported and no_cached_value never set this status; for example, 0 mismatch, 2 error and
    // 0 circular give 1.
    return report.mismatch + report.error + report.circular > 0 ? 1 : 0;
}

bool counts_decide(const RecalcArgs& args) {
    // The counts are used instead of a per-cell check only with --fail-on error and no severity or
    // category filter.
    return args.batch.fail_on == FailOn::Error && !args.shape.min_severity && args.shape.categories.empty();
}

// One workbook named as a file, reported as text or one JSON object.
Result<int> run_single(const RecalcArgs& args, const RunLimits& limits) {
    const std::string& file = args.batch.files.front();
    const bool json = args.batch.format == ReportFormat::Json;
    auto workbook = load_workbook(file, limits.load);
    if (!workbook) return AppError{workbook.error()};
    const std::vector<std::string> inputs{file};
    const std::vector<FileIdentity> opened = opened_inputs({&*workbook});
    Result<void> written;
    int status = 0;
    // Shaping a report or filtering its status needs the full report; otherwise one of the
    // streaming branches below runs.
    if (args.shape.active() || !counts_decide(args)) {
        RecalcReport report = run_recalc(*workbook, display_name(file), args.tolerance, limits.work_units);
        // On this branch counts_decide holds only when the shape is active but sets no filters.
        status = counts_decide(args) ? count_status(report) : fail_status(report, args);
        written = write_report(shaped_text(std::move(report), args, json), args.output, inputs, opened);
    } else if (json) {
        // Written as the cells are checked: a report of every formula cell
        // can be far larger than the workbook.
        RecalcReport report = recalc_report_head(display_name(file), args.tolerance);
        written = write_json_report(
            [&](JsonWriter& out) {
                // Begin, each entry and end must run in this order inside the one writer callback;
                // count_status later reads the counts that recalc_each accumulated in report.
                begin_recalc_report(out, report);
                recalc_each(*workbook, report, limits.work_units,
                            [&out](RecalcEntry&& entry) { write_recalc_entry(out, entry); });
                end_recalc_report(out, report);
            },
            args.output, inputs, opened);
        status = count_status(report);
    } else {
        // The summary lists only the cells that are not ok.
        RecalcReport report = recalc_report_head(display_name(file), args.tolerance);
        recalc_each(*workbook, report, limits.work_units, [&report](RecalcEntry&& entry) {
            // Only cells that are not ok are stored, so memory grows with the problems found
            // rather than with the number of formulas.
            if (entry.status != RecalcStatus::Ok) report.entries.push_back(std::move(entry));
        });
        written = write_report(recalc_summary(report), args.output, inputs, opened);
        status = count_status(report);
    }
    if (!written) return AppError{written.error()};
    return status;
}

FileOutcome recalc_in_batch(const std::string& path, const Workbook& workbook, const RecalcArgs& args,
                            const RunLimits& limits) {
    // The batch path always builds the whole report, even when the counts decide the status.
    RecalcReport report = run_recalc(workbook, display_name(path), args.tolerance, limits.work_units);
    FileOutcome outcome;
    outcome.status = counts_decide(args) ? count_status(report) : fail_status(report, args);
    switch (args.batch.format) {
        case ReportFormat::Text:
            outcome.record = shaped_text(std::move(report), args, false);
            break;
        case ReportFormat::Json:
            outcome.record = shaped_text(std::move(report), args, true);
            if (!outcome.record.empty() && outcome.record.back() == '\n') outcome.record.pop_back();
            break;
        case ReportFormat::Jsonl:
            outcome.record = with_path_member(path, shaped_text(std::move(report), args, true, JsonStyle::CompactSorted));
            break;
        case ReportFormat::Sarif:
            // Cells that agree are no result.
            for (const RecalcEntry& entry : report.entries) {
                const Severity severity = recalc_severity(entry.status);
                const char* status = recalc_status_text(entry.status);
                // The shape filters apply to SARIF results too.
                if (entry.status == RecalcStatus::Ok || !selects(args.shape, severity, status)) continue;
                // The message is the detail when there is one and the status name, such as
                // mismatch, when there is not.
                std::string message = entry.detail ? *entry.detail : std::string(status);
                outcome.results.push_back({status, severity, std::move(message), path, entry.sheet, entry.cell,
                                           finding_fingerprint(status, entry.sheet, entry.cell, workbook)});
            }
            break;
    }
    return outcome;
}

}  // namespace

Result<int> run_recalc_job(const RecalcArgs& args) {
    // Checked before anything is opened; -0 compares equal to 0 and passes.
    if (!std::isfinite(args.tolerance) || args.tolerance < 0 || args.tolerance > 1)
        return AppError{"tolerance must be a finite number in [0, 1]"};
    const RunLimits limits = batch_limits(args.batch, args.large, args.threads);
    const bool plain = args.batch.format == ReportFormat::Text || args.batch.format == ReportFormat::Json;
    // Recalc has no baseline, so only the format, the file count and sharding decide the single
    // path.
    if (plain && names_one_file(args.batch) && !args.batch.shard) return run_single(args, limits);
    BatchSettings settings = batch_settings(args.batch, args.output);
    settings.rules = SarifRules::Recalc;
    return run_batch(batch_inputs(args.batch), settings, limits.load,
                     [&](const std::string& path, const Workbook& workbook) {
                         return recalc_in_batch(path, workbook, args, limits);
                     });
}

}  // namespace cellvet
