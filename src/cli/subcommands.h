// The subcommands of the command line: each declares its arguments on the
// parser and hands back the job to run once they are parsed.
#pragma once

#include <functional>

#include <CLI/CLI.hpp>

#include "util/result.h"

namespace cellvet {

struct Subcommand {
    CLI::App* cmd = nullptr;
    // The job's exit status (0 or 1), or the AppError of a failed job.
    std::function<Result<int>()> run;
};

Subcommand declare_audit(CLI::App& app);
Subcommand declare_diff(CLI::App& app);
Subcommand declare_recalc(CLI::App& app);
Subcommand declare_bench(CLI::App& app);
Subcommand declare_mcp(CLI::App& app);
Subcommand declare_textconv(CLI::App& app);
Subcommand declare_git_diff(CLI::App& app);

}  // namespace cellvet
