/*
 * Declares the output-format, exit-rule and batch flags on a CLI11 subcommand, then turns the raw
 * strings they filled into typed BatchArgs. declare must run before parsing. apply and
 * chosen_format run after parsing and use count() on the stored option pointers to tell a given
 * flag from one left at its default. A subcommand declared without BatchArgs gets only --json and
 * --format, and its other option pointers stay null.
 */
#include "cli/batch_flags.h"

namespace cellvet {

void BatchFlags::declare(CLI::App* cmd, BatchArgs* batch) {
    // --format excludes this flag below, so CLI11 rejects a command line that gives both.
    auto* json_opt = cmd->add_flag("--json", json, "Emit machine-readable JSON instead of the human summary");
    format_opt = cmd->add_option("--format", format,
                                 "Report format: text (the default), json, jsonl (one compact record per workbook) "
                                 "or sarif (SARIF 2.1.0, for code-scanning dashboards)")
                     ->type_name("FORMAT")
                     ->check(CLI::IsMember({"text", "json", "jsonl", "sarif"}))
                     ->excludes(json_opt);
    // Without batch arguments fail_on_opt and shard_opt stay null; apply tests them before reading
    // count().
    if (!batch) return;
    fail_on_opt = cmd->add_option("--fail-on", fail_on,
                                  "Exit with status 1 when a finding of this severity or worse is left after the "
                                  "filters and the baseline: error (the default), warning, info or never")
                      ->type_name("SEVERITY")
                      ->check(CLI::IsMember({"error", "warning", "info", "never"}));
    cmd->add_option("--jobs", batch->jobs,
                    "Workbooks checked at once in a batch (default 1); reports still come in input order")
        ->type_name("N")
        ->check(CLI::Range(1u, 256u));
    shard_opt = cmd->add_option("--shard", shard,
                                "Take only the inputs that fall to share I of N (by a hash of the path), so N "
                                "machines split a batch without talking to each other")
                    ->type_name("I/N")
                    ->check([](const std::string& text) {
                        Result<Shard> parsed = parse_shard(text);
                        return parsed ? std::string() : parsed.error();
                    });
    cmd->add_flag("--quiet", batch->quiet, "No progress line on standard error");
}

ReportFormat BatchFlags::chosen_format() const {
    if (json) return ReportFormat::Json;
    // If parse_report_format yields nothing, the format falls back to Text.
    if (format_opt && format_opt->count()) return parse_report_format(format).value_or(ReportFormat::Text);
    return ReportFormat::Text;
}

void BatchFlags::apply(BatchArgs& batch) const {
    batch.format = chosen_format();
    // When --fail-on was not given, batch.fail_on keeps its default of Error.
    if (fail_on_opt && fail_on_opt->count()) batch.fail_on = parse_fail_on(fail_on).value_or(FailOn::Error);
    if (shard_opt && shard_opt->count()) {
        // The text is parsed again here because only the string was stored; if this parse fails,
        // batch.shard stays unset.
        Result<Shard> parsed = parse_shard(shard);
        if (parsed) batch.shard = *parsed;
    }
}

}  // namespace cellvet
