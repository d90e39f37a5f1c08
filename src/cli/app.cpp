#include "cli/app.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "cli/jobs.h"
#include "cli/terminal_safe.h"
#include "util/out_of_memory.h"
#include "util/text.h"

namespace cellvet {
namespace {

constexpr const char* kJsonHelp = "Emit machine-readable JSON instead of the human summary";
constexpr const char* kOutputHelp = "Write the JSON report to this file instead of stdout";
constexpr const char* kFileHelp = "Path to the .xlsx workbook";
constexpr const char* kLargeHelp =
    "Raise the reader's caps 8-fold for a trusted big workbook (files of 400 MiB, 8388608 cells a sheet, "
    "16777216 a workbook) and the work budget with them; a hostile file can then cost 8 times the memory and "
    "time";

// The command-line form of the report-shaping options of one subcommand;
// `apply` copies what was given into the job's ShapeOptions.
struct ShapeFlags {
    bool group = false;
    std::string min_severity;
    std::string categories;
    uint64_t budget_tokens = 0;
    CLI::Option* min_severity_opt = nullptr;
    CLI::Option* categories_opt = nullptr;
    CLI::Option* budget_opt = nullptr;

    // `items` names what the subcommand lists ("findings", "cell changes",
    // "cells") and `kinds` its categories; without `kinds` there are no
    // filters. `prefix` starts each help text (the MCP server's are defaults).
    void declare(CLI::App* cmd, const std::string& items, const std::string& kinds, const std::string& prefix = "") {
        auto help = [&](std::string text) {
            if (prefix.empty()) text[0] = char(text[0] - 'a' + 'A');
            return prefix + text;
        };
        cmd->add_flag("--group", group,
                      help("merge " + items + " that repeat along a contiguous column or row run into one, with its "
                           "range and cell count"));
        if (!kinds.empty()) {
            min_severity_opt = cmd->add_option("--min-severity", min_severity,
                                               help("show only " + items + " of this severity or worse: error, "
                                                    "warning or info (counts stay those of the whole report)"))
                                   ->type_name("SEVERITY")
                                   ->check(CLI::IsMember({"error", "warning", "info"}));
            categories_opt = cmd->add_option("--category", categories,
                                             help("show only " + items + " of these categories, comma-separated (" +
                                                  kinds + ")"))
                                 ->type_name("NAME[,NAME...]");
        }
        budget_opt = cmd->add_option("--budget-tokens", budget_tokens,
                                     help("fit the output into N tokens (characters / 4): errors first, then "
                                          "warnings, then infos; what is cut is counted in a closing notice"))
                         ->type_name("N")
                         ->check(CLI::NonNegativeNumber);
    }

    void apply(ShapeOptions& shape) const {
        shape.group = group;
        if (min_severity_opt && min_severity_opt->count()) shape.min_severity = parse_severity(min_severity);
        if (categories_opt && categories_opt->count()) shape.categories = split_categories(categories);
        if (budget_opt->count()) shape.budget_tokens = budget_tokens;
    }
};

// A job's outcome as the exit status; an AppError becomes one line on stderr.
// Running out of memory anywhere in the job is such an error too.
template <class Job>
int finish(Job&& job) {
    const Result<int> result = catch_out_of_memory(job);
    if (result) return result.value();
    std::string line = "cellvet: error: " + terminal_safe(result.error()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 2;
}

}  // namespace

std::string display_name(const std::string& path) {
    return utf8_lossy(path);
}

int run_cli(int argc, char** argv) {
    // A closed reader of stdout must surface as a write error, not kill us.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"Excel audit & diff CLI for AI agents", "cellvet"};
    app.set_version_flag("-V,--version", "cellvet 0.1.0");
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::help);

    AuditArgs audit;
    DiffArgs diff;
    RecalcArgs recalc;
    BenchArgs bench;
    std::vector<std::string> help_topics;
    uint64_t max_findings = 0;
    std::string output_audit, output_diff, output_recalc;
    ShapeFlags audit_shape, diff_shape, recalc_shape, bench_shape, mcp_shape;

    auto* audit_cmd = app.add_subcommand(
        "audit",
        "Audit one workbook: broken refs, circular refs, volatile functions, cached errors, "
        "inconsistent formulas, external links, stale values");
    audit_cmd->add_option("FILE", audit.file, kFileHelp)->required();
    audit_cmd->add_flag("--json", audit.json, kJsonHelp);
    audit_cmd->add_flag("--deep", audit.deep,
                        "Also run the deep checks: a formula that reads other cells than the block filled around "
                        "it (region_outlier) or breaks its row (inconsistent_formula_row), a number typed over "
                        "copied formulas (hardcoded_in_formulas), a SUM/AVERAGE/MIN/MAX/COUNT range one cell "
                        "short of what its neighbours take in (range_omits_adjacent), and, as infos, numbers "
                        "stored as text in a column of numbers (number_as_text)");
    auto* audit_output = audit_cmd->add_option("--output", output_audit, kOutputHelp)->type_name("OUTPUT");
    auto* audit_max = audit_cmd
                          ->add_option("--max-findings", max_findings,
                                       "Maximum findings to print in human mode (default: all)")
                          ->type_name("MAX_FINDINGS");
    audit_shape.declare(audit_cmd, "findings", "such as broken_ref,cached_error");
    audit_cmd->add_flag("--large", audit.large, kLargeHelp);

    auto* diff_cmd = app.add_subcommand("diff", "Diff two workbooks cell by cell (values, formulas, sheets, names)");
    diff_cmd->add_option("FILE_A", diff.file_a, "First workbook (the \"before\")")->required();
    diff_cmd->add_option("FILE_B", diff.file_b, "Second workbook (the \"after\")")->required();
    diff_cmd->add_flag("--json", diff.json, kJsonHelp);
    diff_cmd->add_flag("--align", diff.align,
                       "Match rows and columns first: report inserted, deleted and moved rows and columns, then "
                       "compare cells through them and class each change as input (a constant), formula (a "
                       "rewritten formula) or knock_on (same formula, new value, with the changes it follows "
                       "from); cells that only moved are counted");
    auto* diff_output = diff_cmd->add_option("--output", output_diff, kOutputHelp)->type_name("OUTPUT");
    diff_shape.declare(diff_cmd, "cell changes",
                       "added, removed, value, formula, value+formula; with --align: input, formula, knock_on");
    diff_cmd->add_flag("--large", diff.large, kLargeHelp);

    auto* recalc_cmd =
        app.add_subcommand("recalc", "Limited recalculation of simple formulas, compared with cached values");
    recalc_cmd->add_option("FILE", recalc.file, kFileHelp)->required();
    recalc_cmd->add_flag("--json", recalc.json, kJsonHelp);
    auto* recalc_output = recalc_cmd->add_option("--output", output_recalc, kOutputHelp)->type_name("OUTPUT");
    recalc_cmd
        ->add_option("--tolerance", recalc.tolerance, "Relative tolerance for numeric agreement (default 1e-9)")
        ->type_name("TOLERANCE")
        ->default_str("1e-9")
        ->default_val("1e-9");
    recalc_shape.declare(recalc_cmd, "cells", "ok, mismatch, error, unsupported, circular");
    recalc_cmd->add_flag("--large", recalc.large, kLargeHelp);

    auto* bench_cmd = app.add_subcommand(
        "bench",
        "Benchmark: load + audit timing, peak RSS, token saving vs the full text dump an agent would "
        "otherwise have to read");
    bench_cmd->add_option("FILE", bench.file, kFileHelp)->required();
    bench_cmd->add_flag("--json", bench.json, kJsonHelp);
    bench_shape.declare(bench_cmd, "findings", "", "Also measure the audit report with this option: ");
    bench_cmd->add_flag("--large", bench.large, kLargeHelp);

    auto* mcp_cmd = app.add_subcommand(
        "mcp", "Run the MCP server on stdio (tools: audit_workbook, diff_workbooks, recalc_workbook, list_sheets)");
    McpArgs mcp;
    std::string mcp_root;
    auto* mcp_root_opt =
        mcp_cmd
            ->add_option("--root", mcp_root,
                         "Only open workbooks that lie inside this directory once links are followed")
            ->type_name("DIR");
    mcp_cmd
        ->add_option("--max-reply-bytes", mcp.max_reply_bytes,
                     "Largest tool reply in bytes; a larger one becomes an error asking for less (default 8388608)")
        ->type_name("BYTES")
        ->check(CLI::PositiveNumber);
    mcp_shape.declare(mcp_cmd, "findings, changes or cells", "",
                      "Default for tool calls that do not say otherwise: ");
    mcp_cmd->add_flag("--large", mcp.large, kLargeHelp);

    auto* help_cmd = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help_cmd->add_option("SUBCOMMAND", help_topics, "The subcommand whose help to print");

    if (argc <= 1) {
        std::cerr << app.help();
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // The parser quotes the offending argument as given; it must not
        // reach the terminal raw (an ESC in a bad --tolerance value would).
        std::ostringstream out, err;
        int code = app.exit(e, out, err);
        std::cout << terminal_safe_lines(out.str());
        std::cerr << terminal_safe_lines(err.str());
        return code == 0 ? 0 : 2;
    }

    if (help_cmd->parsed()) {
        CLI::App* target = &app;
        for (const std::string& topic : help_topics) {
            CLI::App* sub = nullptr;
            try {
                sub = target->get_subcommand(topic);
            } catch (const CLI::OptionNotFound&) {
            }
            if (!sub || sub == help_cmd) {
                std::cerr << "error: unrecognized subcommand '" << terminal_safe(topic) << "'\n";
                return 2;
            }
            target = sub;
        }
        std::cout << target->help();
        return 0;
    }

    if (audit_cmd->parsed()) {
        if (audit_output->count()) audit.output = output_audit;
        if (audit_max->count()) audit.max_findings = max_findings;
        audit_shape.apply(audit.shape);
        return finish([&] { return run_audit_job(audit); });
    }
    if (diff_cmd->parsed()) {
        if (diff_output->count()) diff.output = output_diff;
        diff_shape.apply(diff.shape);
        return finish([&] { return run_diff_job(diff); });
    }
    if (recalc_cmd->parsed()) {
        if (recalc_output->count()) recalc.output = output_recalc;
        recalc_shape.apply(recalc.shape);
        return finish([&] { return run_recalc_job(recalc); });
    }
    if (bench_cmd->parsed()) {
        bench_shape.apply(bench.shape);
        return finish([&] { return run_bench_job(bench); });
    }
    if (mcp_cmd->parsed()) {
        if (mcp_root_opt->count()) mcp.root = mcp_root;
        mcp_shape.apply(mcp.shape);
        return finish([&] { return run_mcp_job(mcp); });
    }
    return 2;
}

}  // namespace cellvet
