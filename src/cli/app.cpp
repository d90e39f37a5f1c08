#include "cli/app.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/subcommands.h"
#include "cli/terminal_safe.h"
#include "cli/version.h"
#include "util/out_of_memory.h"

namespace cellvet {
namespace {

// Writes the one error line of a failed run; returns its exit status.
int fail_with(const std::string& message) {
    std::string line = "cellvet: error: " + terminal_safe(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 2;
}

// A job's outcome as the exit status; an AppError becomes one line on stderr.
// Running out of memory anywhere in the job is such an error too.
template <class Job>
int finish(Job&& job) {
    const Result<int> result = catch_out_of_memory(job);
    if (result) return result.value();
    return fail_with(result.error());
}

// `cellvet help [SUBCOMMAND...]`: the help of the app or of a subcommand.
int print_help(CLI::App& app, const CLI::App* help_cmd, const std::vector<std::string>& topics) {
    CLI::App* target = &app;
    for (const std::string& topic : topics) {
        CLI::App* sub = nullptr;
        try {
            sub = target->get_subcommand(topic);
        } catch (const CLI::OptionNotFound&) {
        }
        if (!sub || sub == help_cmd) return fail_with("unrecognized subcommand '" + topic + "'");
        target = sub;
    }
    std::cout << target->help();
    return 0;
}

}  // namespace

int run_cli(int argc, char** argv) {
    // A closed reader of stdout must surface as a write error, not kill us.
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"Excel audit & diff CLI for AI agents", "cellvet"};
    app.set_version_flag("-V,--version", std::string("cellvet ") + kCellvetVersion);
    app.require_subcommand(1);

    const Subcommand subcommands[] = {declare_audit(app), declare_diff(app), declare_recalc(app),
                                      declare_bench(app), declare_mcp(app),
                                      declare_textconv(app), declare_git_diff(app)};
    std::vector<std::string> help_topics;
    auto* help_cmd = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help_cmd->add_option("SUBCOMMAND", help_topics, "The subcommand whose help to print");

    if (argc <= 1) return fail_with("a subcommand is required (cellvet --help lists them)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A usage error is one line like any other failure; help comes only
        // when asked for. The parser quotes the offending argument as given,
        // which fail_with makes safe for the terminal.
        if (e.get_exit_code() != 0) return fail_with(e.what());
        std::ostringstream out, err;
        app.exit(e, out, err);
        std::cout << terminal_safe_lines(out.str());
        std::cerr << terminal_safe_lines(err.str());
        return 0;
    }

    if (help_cmd->parsed()) return print_help(app, help_cmd, help_topics);
    for (const Subcommand& subcommand : subcommands)
        if (subcommand.cmd->parsed()) return finish(subcommand.run);
    return 2;
}

}  // namespace cellvet
