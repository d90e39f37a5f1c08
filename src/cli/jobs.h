// One function per subcommand. Each returns the exit status (0 or 1) of a job
// that succeeded, or the AppError of one that failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/result.h"

namespace cellvet {

struct AuditArgs {
    std::string file;
    bool json = false;
    std::optional<std::string> output;
    std::optional<uint64_t> max_findings;
};

struct DiffArgs {
    std::string file_a;
    std::string file_b;
    bool json = false;
    std::optional<std::string> output;
};

struct RecalcArgs {
    std::string file;
    bool json = false;
    std::optional<std::string> output;
    double tolerance = 1e-9;
};

struct McpArgs {
    std::optional<std::string> root;  // confine tool paths to this directory
    uint64_t max_reply_bytes = 0;     // 0: the server's default
};

struct BenchArgs {
    std::string file;
    bool json = false;
};

Result<int> run_audit_job(const AuditArgs& args);
Result<int> run_diff_job(const DiffArgs& args);
Result<int> run_recalc_job(const RecalcArgs& args);
Result<int> run_bench_job(const BenchArgs& args);
Result<int> run_mcp_job(const McpArgs& args);

// The display name of a path: its bytes as text, invalid UTF-8 replaced by U+FFFD.
std::string display_name(const std::string& path);

}  // namespace cellvet
