// One function per subcommand. Each returns the exit status (0 or 1) of a job
// that succeeded, or the AppError of one that failed.
#pragma once

#include <cstdint>
#include <optional>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "report/shape_options.h"
#include "util/file_identity.h"
#include "util/result.h"
#include "model/model.h"
#include "workbook/load.h"

namespace cellvet {

struct AuditArgs {
    BatchArgs batch;
    std::optional<std::string> baseline;        // report only findings not in this report
    std::optional<std::string> write_baseline;  // write every finding here as SARIF
    bool deep = false;  // also run the deep check pack
    std::vector<std::string> expect;         // --expect, each an assertion on a value
    std::vector<std::string> expect_files;   // --expect-file, one assertion a line
    std::optional<std::string> since;        // --since: report only what this older version lacked
    bool context = false;  // --context: each JSON finding with its formula and labels
    std::optional<std::string> output;
    std::optional<uint64_t> max_findings;
    ShapeOptions shape;  // grouping, filters and budget; inactive by default
    bool large = false;  // --large: the raised caps of RunLimits::large()
    unsigned threads = 0;  // --threads; 0: one per core
};

struct DiffArgs {
    std::string file_a;
    std::string file_b;
    ReportFormat format = ReportFormat::Text;  // --json is Json
    bool align = false;  // structure edits first, classified changes
    std::optional<std::string> output;
    ShapeOptions shape;  // grouping, filters and budget; inactive by default
    bool large = false;  // --large: the raised caps of RunLimits::large()
    unsigned threads = 0;  // --threads; 0: one per core
};

struct RecalcArgs {
    BatchArgs batch;
    std::optional<std::string> output;
    double tolerance = 1e-9;
    ShapeOptions shape;  // grouping, filters and budget; inactive by default
    bool large = false;  // --large: the raised caps of RunLimits::large()
    unsigned threads = 0;  // --threads; 0: one per core
};

struct McpArgs {
    std::optional<std::string> root;  // confine tool paths to this directory
    uint64_t max_reply_bytes = 0;     // 0: the server's default
    // Defaults for tool calls that do not set these arguments themselves.
    ShapeOptions shape;
    bool large = false;  // --large: the raised caps of RunLimits::large()
    unsigned threads = 0;  // --threads; 0: one per core
};

struct BenchArgs {
    std::string file;
    bool json = false;
    // With group or budget_tokens, also measure the report shaped so.
    ShapeOptions shape;
    bool large = false;  // --large: the raised caps of RunLimits::large()
    unsigned threads = 0;  // --threads; 0: one per core
};

Result<int> run_audit_job(const AuditArgs& args);
Result<int> run_diff_job(const DiffArgs& args);
Result<int> run_recalc_job(const RecalcArgs& args);
Result<int> run_bench_job(const BenchArgs& args);
Result<int> run_mcp_job(const McpArgs& args);

// The files the job's workbooks were read from, which its report must never overwrite.
inline std::vector<FileIdentity> opened_inputs(std::initializer_list<const Workbook*> books) {
    std::vector<FileIdentity> out;
    for (const Workbook* book : books)
        if (book->source_file) out.push_back(*book->source_file);
    return out;
}

// run_limits() for one workbook of a batch: one thread each by default
// when several workbooks are checked at once.
RunLimits batch_limits(const BatchArgs& batch, bool large, unsigned threads);

// The limits of a job run with or without --large, on `threads` threads
// (0: one per core).
RunLimits run_limits(bool large, unsigned threads);

// The display name of a path: its bytes as text, invalid UTF-8 replaced by U+FFFD.
std::string display_name(const std::string& path);

}  // namespace cellvet
