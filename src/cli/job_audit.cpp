/*
 * Runs the audit subcommand. Expectations are read first; then either one workbook is audited and
 * its report streamed, or each workbook of a batch is audited and turned into a FileOutcome that
 * run_batch combines. Both paths go through audit_workbook, which calls gated_audit and can add
 * finding context, and through fail_status, which takes the exit status from the findings the
 * shape filters keep. In a batch, fingerprints are computed only for SARIF or baselines, and known
 * findings are dropped before the counts, the SARIF results and the status are taken.
 */
#include <fmt/format.h>

#include "audit/assertions.h"
#include "cli/audit_summary.h"
#include "cli/baseline.h"
#include "cli/batch.h"
#include "cli/fingerprint.h"
#include "cli/jobs.h"
#include "cli/truncation_notice.h"
#include "report/finding_context.h"
#include "report/gated_audit.h"
#include "report/report_views.h"
#include "util/report_output.h"
#include "util/small_file.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

// The report is taken by value so the page functions can consume it. JSON pages come from
// audit_json_page; text pages are audit_summary of each page, with a notice appended when the
// budget cut findings off.
std::string shaped_text(AuditReport report, const Workbook& workbook, const AuditArgs& args, bool json,
                        JsonStyle style = JsonStyle::Pretty) {
    if (json) return audit_json_page(std::move(report), workbook, args.shape, style);
    return audit_text_page(std::move(report), workbook, args.shape,
                           [&](const AuditReport& page, const Truncation* truncation) {
                               std::string text = audit_summary(page, args.max_findings);
                               if (truncation) text += truncation_notice(*truncation, "finding(s)");
                               return text;
                           });
}

// 1 when a finding the filters keep is one --fail-on fails on.
int fail_status(const std::vector<Finding>& findings, const AuditArgs& args) {
    // Returns at the first match, so it does not matter how many findings fail. A finding the
    // shape filters drop never fails the run, whatever its severity.
    for (const Finding& finding : findings)
        if (selects(args.shape, finding.severity, finding.category) && fails_on(args.batch.fail_on, finding.severity))
            return 1;
    return 0;
}

// Expectation files are written by hand or by an agent: a few hundred lines.
constexpr uint64_t kMaxExpectationFileBytes = 16 * 1024 * 1024;
// The limit is checked after all sources are read, so it applies to --expect and every
// --expect-file together.
constexpr size_t kMaxExpectations = 100000;

// Every --expect and --expect-file line, read before any workbook so that
// a typo fails the run at once.
Result<std::vector<Expectation>> read_expectations(const AuditArgs& args) {
    std::vector<Expectation> expectations;
    for (const std::string& text : args.expect) {
        Result<Expectation> e = parse_expectation(text);
        // The first --expect that does not parse ends the run with its own error, before any
        // expectation file is read.
        if (!e) return Error{e.error()};
        expectations.push_back(std::move(*e));
    }
    for (const std::string& path : args.expect_files) {
        Result<std::string> text = read_small_file(path, kMaxExpectationFileBytes, "expectation file");
        if (!text) return Error{text.error()};
        Result<std::vector<Expectation>> lines = parse_expectation_lines(*text);
        // File errors are prefixed with the path, so a bad line can be traced to its file; inline
        // --expect errors carry no prefix.
        if (!lines) return Error{fmt::format("{}: {}", path, lines.error())};
        for (Expectation& e : *lines) expectations.push_back(std::move(e));
    }
    if (expectations.size() > kMaxExpectations)
        return Error{fmt::format("{} expectations are more than the {} one run checks", expectations.size(),
                                 kMaxExpectations)};
    return expectations;
}

AuditReport audit_workbook(const Workbook& workbook, const std::string& path, const AuditArgs& args,
                           const RunLimits& limits, const std::vector<Expectation>& expectations,
                           const OlderVersion* older = nullptr) {
    // A non-null older limits the report to what the older version lacked; the same expectations
    // are checked for every workbook.
    AuditReport report = gated_audit(workbook, display_name(path),
                                     {.depth = args.deep ? AuditDepth::Deep : AuditDepth::Standard,
                                      .work_units = limits.work_units,
                                      .parallelism = {.threads = limits.load.threads},
                                      .expectations = expectations,
                                      .since = older});
    // Context is attached only with --context, after gated_audit has chosen the findings.
    if (args.context) add_finding_context(report.findings, workbook);
    return report;
}

// One workbook named as a file, reported as text or one JSON object: the
// report streams to its output as it always has.
Result<int> run_single(const AuditArgs& args, const RunLimits& limits, const std::vector<Expectation>& expectations) {
    // files.front() is the one file that run_audit_job confirmed with names_one_file before
    // calling here.
    const std::string& file = args.batch.files.front();
    const bool json = args.batch.format == ReportFormat::Json;
    auto workbook = load_workbook(file, limits.load);
    if (!workbook) return AppError{workbook.error()};
    std::optional<Workbook> old_workbook;
    if (args.since) {
        // The older version is loaded with the same limits; if it fails to load, the run ends
        // before any report is written.
        auto loaded = load_workbook(*args.since, limits.load);
        if (!loaded) return AppError{loaded.error()};
        old_workbook = std::move(*loaded);
    }
    std::optional<OlderVersion> older;
    // older refers into old_workbook, so old_workbook must stay alive until the audit below has
    // finished.
    if (old_workbook) older.emplace(OlderVersion{*old_workbook, display_name(*args.since)});
    AuditReport report = audit_workbook(*workbook, file, args, limits, expectations, older ? &*older : nullptr);
    // The status is taken here because report may be moved into shaped_text below.
    const int status = fail_status(report.findings, args);
    std::vector<std::string> inputs{file};
    if (args.since) inputs.push_back(*args.since);
    // Both opened files are passed so that write_report can refuse to put its output over either
    // of them.
    const std::vector<FileIdentity> opened =
        old_workbook ? opened_inputs({&*workbook, &*old_workbook}) : opened_inputs({&*workbook});
    Result<void> written;
    // Shaped output builds the whole text first. Unshaped JSON is written through a JsonWriter
    // callback, and unshaped text uses audit_summary with the --max-findings cap.
    if (args.shape.active())
        written = write_report(shaped_text(std::move(report), *workbook, args, json), args.output, inputs, opened);
    else if (json)
        written = write_json_report([&](JsonWriter& out) { write_audit_report(out, report); }, args.output, inputs, opened);
    else
        written = write_report(audit_summary(report, args.max_findings), args.output, inputs, opened);
    if (!written) return AppError{written.error()};
    return status;
}

// Copies the finding's fields into a SarifResult tied to the file path; the fingerprint is moved
// in.
SarifResult sarif_result(const std::string& path, const Finding& finding, std::string fingerprint) {
    return {finding.category, finding.severity, finding.message, path, finding.sheet, finding.cell,
            std::move(fingerprint)};
}

// One workbook of a batch: fingerprints when something needs them, known
// findings dropped, then the report in the batch's format.
FileOutcome audit_in_batch(const std::string& path, const Workbook& workbook, const AuditArgs& args,
                           const RunLimits& limits, const Baseline* baseline,
                           const std::vector<Expectation>& expectations) {
    AuditReport report = audit_workbook(workbook, path, args, limits, expectations);
    FileOutcome outcome;
    const ReportFormat format = args.batch.format;
    // Fingerprints cost a formula lookup per finding, so they are computed only for SARIF output,
    // a baseline to compare against, or a baseline to write.
    const bool fingerprinted = format == ReportFormat::Sarif || baseline || args.write_baseline;
    if (fingerprinted) {
        std::vector<Finding> fresh;
        std::vector<std::string> prints;
        for (Finding& finding : report.findings) {
            std::string print = finding_fingerprint(finding.category, finding.sheet, finding.cell, workbook);
            // The written baseline gets every finding, including those the read baseline already
            // knows and those the shape filters would hide.
            if (args.write_baseline) outcome.baseline.push_back(sarif_result(path, finding, print));
            // Known findings are skipped before they reach prints and fresh, which keeps prints[i]
            // the fingerprint of fresh[i].
            if (baseline && baseline->contains(path, finding, print)) continue;
            prints.push_back(std::move(print));
            fresh.push_back(std::move(finding));
        }
        // Without a baseline nothing was dropped, so the counts from gated_audit stand.
        if (baseline) {
            // The counts describe the findings that are new.
            report.summary.errors = report.summary.warnings = report.summary.infos = 0;
            // For example, three errors of which two are in the baseline leave errors at 1.
            for (const Finding& finding : fresh) count_severity(report.summary, finding.severity);
        }
        report.findings = std::move(fresh);
        // After the move, prints lines up with report.findings, so index i picks the matching
        // fingerprint; the shape filters apply here just as in fail_status.
        if (format == ReportFormat::Sarif)
            for (size_t i = 0; i < report.findings.size(); ++i)
                if (selects(args.shape, report.findings[i].severity, report.findings[i].category))
                    outcome.results.push_back(sarif_result(path, report.findings[i], prints[i]));
    }
    // The status is computed on the fresh findings, so with a baseline only new findings can fail
    // the run.
    outcome.status = fail_status(report.findings, args);
    switch (format) {
        case ReportFormat::Text:
            outcome.record = shaped_text(std::move(report), workbook, args, false);
            break;
        case ReportFormat::Json:
            outcome.record = shaped_text(std::move(report), workbook, args, true);
            // Only a single trailing newline is removed, and an empty record is left as it is.
            if (!outcome.record.empty() && outcome.record.back() == '\n') outcome.record.pop_back();
            break;
        case ReportFormat::Jsonl:
            // Each JSONL record is a compact object with sorted keys, and with_path_member adds
            // the workbook's path to it.
            outcome.record = with_path_member(path, shaped_text(std::move(report), workbook, args, true,
                                                                JsonStyle::CompactSorted));
            break;
        // For SARIF the record stays empty; the output is only the results gathered above.
        case ReportFormat::Sarif:
            break;
    }
    return outcome;
}

}  // namespace

Result<int> run_audit_job(const AuditArgs& args) {
    // With several jobs and no --threads, each workbook gets one thread.
    const RunLimits limits = batch_limits(args.batch, args.large, args.threads);
    Result<std::vector<Expectation>> expectations = read_expectations(args);
    if (!expectations) return AppError{expectations.error()};
    const bool plain = args.batch.format == ReportFormat::Text || args.batch.format == ReportFormat::Json;
    // The single path streams one report. SARIF, JSONL, shards, several files and baselines all go
    // through run_batch instead.
    const bool single = plain && names_one_file(args.batch) && !args.batch.shard && !args.baseline && !args.write_baseline;
    // --since is accepted only on the single path; any other combination fails before a workbook
    // is opened.
    if (args.since && !single)
        return AppError{"--since compares one workbook with its older version: give one FILE, as text or --json, "
                        "without --baseline or --shard"};
    if (single) return run_single(args, limits, *expectations);

    std::optional<Baseline> baseline;
    if (args.baseline) {
        // The baseline is read once and shared through a const pointer by every workbook of the
        // batch.
        Result<Baseline> read = Baseline::read(*args.baseline);
        if (!read) return AppError{read.error()};
        baseline = std::move(*read);
    }
    BatchSettings settings = batch_settings(args.batch, args.output);
    settings.rules = SarifRules::Audit;
    settings.write_baseline = args.write_baseline;
    // The lambda captures args, limits, baseline and expectations by reference, and all of them
    // live until run_batch returns.
    return run_batch(batch_inputs(args.batch), settings, limits.load, [&](const std::string& path, const Workbook& workbook) {
        return audit_in_batch(path, workbook, args, limits, baseline ? &*baseline : nullptr, *expectations);
    });
}

}  // namespace cellvet
