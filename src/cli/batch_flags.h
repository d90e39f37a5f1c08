// The command-line form of the output format, the exit rule and the batch
// options (BatchArgs) of one subcommand.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "cli/batch.h"

namespace cellvet {

struct BatchFlags {
    bool json = false;
    std::string format;
    std::string fail_on;
    std::string shard;
    CLI::Option* format_opt = nullptr;
    CLI::Option* fail_on_opt = nullptr;
    CLI::Option* shard_opt = nullptr;

    // --format and --json on every subcommand that has them; with `batch`
    // (audit, recalc) also --fail-on, --jobs, --shard and --quiet.
    void declare(CLI::App* cmd, BatchArgs* batch);
    // Copies what was given into `batch` (or the format alone).
    void apply(BatchArgs& batch) const;
    ReportFormat chosen_format() const;
};

}  // namespace cellvet
