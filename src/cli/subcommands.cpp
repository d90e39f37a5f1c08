/*
 * Declares the audit, diff, recalc, bench, mcp, textconv and git-diff subcommands on a CLI11 app.
 * Each declare_ function puts a State on the heap, binds options to its fields, and returns the
 * subcommand with a closure that owns the State through a shared_ptr. The closure checks which
 * options were given and copies only those into the job's args, so the rest keep the args' own
 * defaults; then it starts the job. Because it relies on count(), it must run after parsing.
 * ShapeFlags holds the report-shaping options several subcommands share, and kDecimal guards their
 * counts.
 */
#include "cli/subcommands.h"

#include <memory>

#include "cli/batch_flags.h"
#include "cli/jobs.h"
#include "cli/textconv.h"
#include "mcp/tools.h"
#include "report/category_names.h"

namespace cellvet {
namespace {

// Help texts shared by several subcommands.
constexpr const char* kJsonHelp = "Emit machine-readable JSON instead of the human summary";
constexpr const char* kFilesHelp = "Workbooks (.xlsx), directories to search for them, or - for standard input";
constexpr const char* kOutputHelp = "Write the JSON report to this file instead of stdout";
constexpr const char* kFileHelp = "Path to the .xlsx workbook";
// The figures are help text only; this file does nothing with --large but store the flag in each
// job's args.
constexpr const char* kLargeHelp =
    "Raise the reader's caps 8-fold for a trusted big workbook (files of 400 MiB, 8388608 cells a sheet, "
    "16777216 a workbook) and the work budget with them; a hostile file can then cost 8 times the memory and "
    "time";

// Counts are written in decimal: the parser would also take 0x10, 0b101 and
// 1'000, which a reader of the command line would take for something else.
const CLI::Validator kDecimal(
    [](const std::string& text) -> std::string {
        // An empty return tells CLI11 the text is valid. Only non-empty runs of ASCII digits pass:
        // 12 and 007 do, while 0x10, -1, 1e3, +5 and an empty argument do not. Only the characters
        // are checked; a number too large for the target is not caught here.
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return "";
        return "a decimal whole number is expected, not " + text;
    },
    "");

// --threads N: how many sheets are read, and chunks of formulas audited, at once.
void add_threads_option(CLI::App* cmd, unsigned& threads) {
    // The range check refuses 0 and anything above 256; when the option is left out, threads keeps
    // the value the job's args start with.
    cmd->add_option("--threads", threads,
                    "Threads that read sheets and audit formulas side by side (default: one per core); the report "
                    "is the same with any number, and 1 does everything on one thread")
        ->type_name("N")
        ->check(kDecimal)
        ->check(CLI::Range(1u, 256u));
}

// The command-line form of the report-shaping options of one subcommand;
// `apply` copies what was given into the job's ShapeOptions.
struct ShapeFlags {
    bool group = false;
    // Kept as text and converted in apply, after IsMember has limited it to three words.
    std::string min_severity;
    std::string categories;
    uint64_t budget_tokens = 0;
    // The option pointers are set by declare and let apply tell a given option from one left out;
    // the first two stay null when declare gets no kinds.
    CLI::Option* min_severity_opt = nullptr;
    CLI::Option* categories_opt = nullptr;
    CLI::Option* budget_opt = nullptr;

    // `items` names what the subcommand lists ("findings", "cell changes",
    // "cells") and `kinds` its categories; without `kinds` there are no
    // filters. `prefix` starts each help text (the MCP server's are defaults).
    // `known` are the category names --category accepts.
    void declare(CLI::App* cmd, const std::string& items, const std::string& kinds, const std::string& prefix = "",
                 std::vector<std::string> known = {}) {
        // With no prefix, the first letter of the text is made upper-case by ASCII arithmetic,
        // which assumes it is a lower-case letter, as each text passed here is. With a prefix the
        // text stays lower-case after it, e.g. "Default for tool calls that do not say otherwise:
        // merge findings, ...".
        auto help = [&](std::string text) {
            if (prefix.empty()) text[0] = char(text[0] - 'a' + 'A');
            return prefix + text;
        };
        cmd->add_flag("--group", group,
                      help("merge " + items + " that say the same thing about a run, a block or repeated blocks of "
                           "cells into one, with its range (areas joined by commas) and cell count"));
        // Bench and mcp pass no kinds, so they get only --group and --budget-tokens.
        if (!kinds.empty()) {
            min_severity_opt = cmd->add_option("--min-severity", min_severity,
                                               help("show only " + items + " of this severity or worse: error, "
                                                    "warning or info (counts stay those of the whole report)"))
                                   ->type_name("SEVERITY")
                                   ->check(CLI::IsMember({"error", "warning", "info"}));
            categories_opt = cmd->add_option("--category", categories,
                                             help("show only " + items + " of these categories, comma-separated (" +
                                                  kinds + ")"))
                                 ->type_name("NAME[,NAME...]")
                                 // A name no item carries would select nothing, silently.
                                 ->check(CLI::Validator(
                                     [known = std::move(known)](std::string& text) {
                                         // Each comma-separated name is checked against `known`,
                                         // which was moved into the validator so it lives as long
                                         // as the option. The returned message is what CLI11
                                         // reports, an empty one letting the value through.
                                         return unknown_category_message(split_categories(text), known);
                                     },
                                     ""));
        }
        // Only kDecimal guards this option, so 0 is accepted; mcp reads 0 as no budget, while
        // apply copies it as given.
        budget_opt = cmd->add_option("--budget-tokens", budget_tokens,
                                     help("fit the output into N tokens (characters / 4): errors first, then "
                                          "warnings, then infos; what is cut is counted in a closing notice"))
                         ->type_name("N")
                         ->check(kDecimal);
    }

    // group is copied every time; the other three only when their option was given. budget_opt is
    // dereferenced without a check, so declare must have run first.
    void apply(ShapeOptions& shape) const {
        shape.group = group;
        // The word is one of the three IsMember allowed, so parse_severity only ever sees those.
        if (min_severity_opt && min_severity_opt->count()) shape.min_severity = parse_severity(min_severity);
        if (categories_opt && categories_opt->count()) shape.categories = split_categories(categories);
        if (budget_opt->count()) shape.budget_tokens = budget_tokens;
    }
};

}  // namespace

Subcommand declare_audit(CLI::App& app) {
    struct State {
        AuditArgs args;
        std::string output;
        uint64_t max_findings = 0;
        ShapeFlags shape;
        BatchFlags batch;
        std::string baseline, write_baseline;
        CLI::Option* baseline_opt = nullptr;
        CLI::Option* write_baseline_opt = nullptr;
        CLI::Option* output_opt = nullptr;
        CLI::Option* max_opt = nullptr;
        std::string since;
        CLI::Option* since_opt = nullptr;
    };
    // CLI11 writes into the State's fields through references taken when options are declared, so
    // the State must outlive parsing; the copy of `s` in the returned closure keeps it alive as
    // long as the closure.
    auto s = std::make_shared<State>();
    auto* cmd = app.add_subcommand(
        "audit",
        "Audit one workbook: broken refs, circular refs, volatile functions, cached errors, "
        "inconsistent formulas, external links, stale values");
    // The positional values are collected into the batch's file list; required() makes parsing
    // fail when none is given.
    cmd->add_option("FILE", s->args.batch.files, kFilesHelp)->required();
    s->batch.declare(cmd, &s->args.batch);
    s->baseline_opt = cmd->add_option("--baseline", s->baseline,
                                      "Report only findings not in this earlier JSON, JSON Lines or SARIF report")
                          ->type_name("FILE");
    s->write_baseline_opt = cmd->add_option("--write-baseline", s->write_baseline,
                                            "Also write every finding of this run to FILE as SARIF, a baseline "
                                            "for later runs")
                                ->type_name("FILE");
    cmd->add_flag("--deep", s->args.deep,
                  "Also run the deep checks: a formula that reads other cells than the block filled around "
                  "it (region_outlier) or breaks its row (inconsistent_formula_row), a number typed over "
                  "copied formulas (hardcoded_in_formulas), a SUM/AVERAGE/MIN/MAX/COUNT range one cell "
                  "short of what its neighbours take in (range_omits_adjacent), and, as infos, numbers "
                  "stored as text in a column of numbers (number_as_text)");
    s->since_opt = cmd->add_option("--since", s->since,
                                   "Audit OLD too and report only the findings this version introduced, or "
                                   "changed on a cell the edit touched, each with the edit it follows from "
                                   "(rows and columns matched as diff --align matches them); the summary counts "
                                   "findings introduced, changed, kept and fixed")
                       ->type_name("OLD");
    // Each occurrence appends one more expectation to args.expect.
    cmd->add_option("--expect", s->args.expect,
                    "Check a value: 'Summary!B20=12345.67', also <>, <, <=, >, >= and ~ with a tolerance "
                    "('Total~100+-0.5', 'Total~100+-1%'); the value may be a text (in double quotes), TRUE, "
                    "FALSE, an error such as #N/A, or nothing (an empty cell), the target a defined name. Each "
                    "is checked against the cached and the recomputed value and reported as an assertion "
                    "finding, an error when it fails (repeatable)")
        ->type_name("EXPECTATION");
    cmd->add_option("--expect-file", s->args.expect_files,
                    "Check the expectations in FILE, one a line as for --expect; blank lines and lines "
                    "starting with # are skipped (repeatable)")
        ->type_name("FILE");
    cmd->add_flag("--context", s->args.context,
                  "With --json, give each finding its cell's formula and \"context\": the nearest text label "
                  "left in its row and above in its column, and for a finding about another cell (a blank cell "
                  "read) that cell's address, value and labels");
    s->output_opt = cmd->add_option("--output", s->output, kOutputHelp)->type_name("OUTPUT");
    // The value lands in State and reaches the args only when the option was given, so otherwise
    // the args keep their own default.
    s->max_opt = cmd->add_option("--max-findings", s->max_findings,
                                 "Maximum findings to print in human mode (default: all)")
                     ->type_name("MAX_FINDINGS")
                     ->check(kDecimal);
    // The known audit category names let --category refuse a name no finding can carry.
    s->shape.declare(cmd, "findings", "such as broken_ref,cached_error", "", audit_category_names());
    cmd->add_flag("--large", s->args.large, kLargeHelp);
    add_threads_option(cmd, s->args.threads);
    // Runs after parsing: each optional value is copied only if its option appeared, then the
    // batch and shape flags are applied, and the job's result is returned.
    return {cmd, [s] {
                if (s->output_opt->count()) s->args.output = s->output;
                if (s->max_opt->count()) s->args.max_findings = s->max_findings;
                if (s->baseline_opt->count()) s->args.baseline = s->baseline;
                if (s->write_baseline_opt->count()) s->args.write_baseline = s->write_baseline;
                if (s->since_opt->count()) s->args.since = s->since;
                s->batch.apply(s->args.batch);
                s->shape.apply(s->args.shape);
                return run_audit_job(s->args);
            }};
}

Subcommand declare_diff(CLI::App& app) {
    struct State {
        DiffArgs args;
        std::string output;
        ShapeFlags shape;
        BatchFlags format;
        CLI::Option* output_opt = nullptr;
    };
    auto s = std::make_shared<State>();
    auto* cmd = app.add_subcommand("diff", "Diff two workbooks cell by cell (values, formulas, sheets, names)");
    cmd->add_option("FILE_A", s->args.file_a, "First workbook (the \"before\")")->required();
    cmd->add_option("FILE_B", s->args.file_b, "Second workbook (the \"after\")")->required();
    // The format flags are declared without a batch target, since diff takes exactly two files;
    // only chosen_format() is read back.
    s->format.declare(cmd, nullptr);
    cmd->add_flag("--align", s->args.align,
                  "Match rows and columns first: report inserted, deleted and moved rows and columns, then "
                  "compare cells through them and class each change as input (a constant), formula (a "
                  "rewritten formula) or knock_on (same formula, new value, with the changes it follows "
                  "from); cells that only moved are counted");
    s->output_opt = cmd->add_option("--output", s->output, kOutputHelp)->type_name("OUTPUT");
    s->shape.declare(cmd, "cell changes",
                     "added, removed, value, formula, value+formula; with --align: input, formula, knock_on", "",
                     diff_category_names());
    cmd->add_flag("--large", s->args.large, kLargeHelp);
    add_threads_option(cmd, s->args.threads);
    return {cmd, [s] {
                if (s->output_opt->count()) s->args.output = s->output;
                s->args.format = s->format.chosen_format();
                s->shape.apply(s->args.shape);
                return run_diff_job(s->args);
            }};
}

Subcommand declare_recalc(CLI::App& app) {
    struct State {
        RecalcArgs args;
        std::string output;
        ShapeFlags shape;
        BatchFlags batch;
        CLI::Option* output_opt = nullptr;
    };
    auto s = std::make_shared<State>();
    auto* cmd =
        app.add_subcommand("recalc", "Limited recalculation of simple formulas, compared with cached values");
    cmd->add_option("FILE", s->args.batch.files, kFilesHelp)->required();
    s->batch.declare(cmd, &s->args.batch);
    s->output_opt = cmd->add_option("--output", s->output, kOutputHelp)->type_name("OUTPUT");
    // The tolerance is a real number rather than a count, so it has no kDecimal check; default_str
    // sets the default shown in help, and default_val also stores 1e-9 in the args.
    cmd
        ->add_option("--tolerance", s->args.tolerance, "Relative tolerance for numeric agreement (default 1e-9)")
        ->type_name("TOLERANCE")
        ->default_str("1e-9")
        ->default_val("1e-9");
    s->shape.declare(cmd, "cells", "ok, mismatch, error, unsupported, circular", "", recalc_category_names());
    cmd->add_flag("--large", s->args.large, kLargeHelp);
    add_threads_option(cmd, s->args.threads);
    return {cmd, [s] {
                if (s->output_opt->count()) s->args.output = s->output;
                s->batch.apply(s->args.batch);
                s->shape.apply(s->args.shape);
                return run_recalc_job(s->args);
            }};
}

Subcommand declare_bench(CLI::App& app) {
    struct State {
        BenchArgs args;
        ShapeFlags shape;
    };
    auto s = std::make_shared<State>();
    auto* cmd = app.add_subcommand(
        "bench",
        "Benchmark: load + audit timing, peak RSS, token saving vs the full text dump an agent would "
        "otherwise have to read");
    cmd->add_option("FILE", s->args.file, kFileHelp)->required();
    cmd->add_flag("--json", s->args.json, kJsonHelp);
    // With no kinds, bench gets only --group and --budget-tokens, whose help texts start with this
    // prefix.
    s->shape.declare(cmd, "findings", "", "Also measure the audit report with this option: ");
    cmd->add_flag("--large", s->args.large, kLargeHelp);
    add_threads_option(cmd, s->args.threads);
    return {cmd, [s] {
                s->shape.apply(s->args.shape);
                return run_bench_job(s->args);
            }};
}

Subcommand declare_mcp(CLI::App& app) {
    struct State {
        McpArgs args;
        std::string root;
        ShapeFlags shape;
        bool no_group = false;
        CLI::Option* root_opt = nullptr;
    };
    auto s = std::make_shared<State>();
    auto* cmd = app.add_subcommand(
        "mcp", "Run the MCP server on stdio (tools: audit_workbook, diff_workbooks, recalc_workbook, list_sheets)");
    s->root_opt =
        cmd->add_option("--root", s->root, "Only open workbooks that lie inside this directory once links are followed")
            ->type_name("DIR");
    // PositiveNumber refuses 0 on top of kDecimal, so a reply limit of zero cannot be set.
    cmd
        ->add_option("--max-reply-bytes", s->args.max_reply_bytes,
                     "Largest tool reply in bytes; a larger one becomes an error asking for less (default 8388608)")
        ->type_name("BYTES")
        ->check(kDecimal)
        ->check(CLI::PositiveNumber);
    s->shape.declare(cmd, "findings, changes or cells", "", "Default for tool calls that do not say otherwise: ");
    // Tool results are grouped and budgeted unless the server is told not to.
    s->shape.budget_opt->description(
        "Default for tool calls that do not say otherwise: fit each result into N tokens (bytes / 4 of the reply; "
        "default 20000, 0 for no budget)");
    cmd->add_flag("--no-group", s->no_group, "Default for tool calls that do not say otherwise: do not group (the "
                                             "default is --group)");
    cmd->add_flag("--large", s->args.large, kLargeHelp);
    add_threads_option(cmd, s->args.threads);
    // Builds the tool defaults in order: default_tool_shape() first, then grouping from
    // --no-group, then the budget if given. A given budget replaces the default: 5000 sets 5000,
    // while 0 resets it to none. Without the option, the default shape's budget stays.
    return {cmd, [s] {
                if (s->root_opt->count()) s->args.root = s->root;
                s->args.shape = default_tool_shape();
                s->args.shape.group = !s->no_group;
                if (s->shape.budget_opt->count()) {
                    s->args.shape.budget_tokens = s->shape.budget_tokens;
                    if (s->shape.budget_tokens == 0) s->args.shape.budget_tokens.reset();
                }
                return run_mcp_job(s->args);
            }};
}

Subcommand declare_textconv(CLI::App& app) {
    struct State {
        std::string file;
        bool large = false;
    };
    auto s = std::make_shared<State>();
    auto* cmd = app.add_subcommand(
        "textconv", "Print the workbook as stable lines of text, one per cell (for git's diff.<driver>.textconv)");
    cmd->add_option("FILE", s->file, kFileHelp)->required();
    cmd->add_flag("--large", s->large, kLargeHelp);
    // textconv takes only a file and --large: no threads option and no shape flags, and the
    // closure passes both values straight to the job.
    return {cmd, [s] { return run_textconv_job(s->file, s->large); }};
}

Subcommand declare_git_diff(CLI::App& app) {
    struct State {
        std::vector<std::string> args;
        bool large = false;
    };
    auto s = std::make_shared<State>();
    auto* cmd = app.add_subcommand(
        "git-diff",
        "Print the aligned diff of a workbook's two versions as git's diff.<driver>.command (always exits 0)");
    // The ARGS values are passed whole to the job; required() only insists on at least one value,
    // and their count is not checked here.
    cmd->add_option("ARGS", s->args, "path old-file old-hex old-mode new-file new-hex new-mode, as git gives them")
        ->required();
    cmd->add_flag("--large", s->large, kLargeHelp);
    return {cmd, [s] { return run_git_diff_job(s->args, s->large); }};
}

}  // namespace cellvet
