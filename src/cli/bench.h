// The bench subcommand: load and audit timings, peak memory, and how many
// tokens the audit report saves against a full text dump of the workbook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model.h"
#include "report/shape_options.h"
#include "util/result.h"
#include "workbook/load.h"

namespace cellvet {

struct TokenEstimate {
    std::string method = "tokens \xE2\x89\x88 characters / 4 (standard approximation)";
    uint64_t dump_chars = 0;
    uint64_t dump_tokens = 0;
    uint64_t report_chars = 0;
    uint64_t report_tokens = 0;
    uint64_t command_tokens = 0;
    double savings_ratio = 0;
};

// The size of the audit report shaped by `bench --group` or `--budget-tokens`
// (compact JSON, as for the full report), with its command.
struct ShapedEstimate {
    uint64_t report_chars = 0;
    uint64_t report_tokens = 0;
    uint64_t command_tokens = 0;
    double savings_ratio = 0;
};

struct BenchReport {
    std::string file;
    uint64_t sheets = 0;
    uint64_t cells = 0;
    uint64_t formulas = 0;
    std::vector<double> load_ms;
    std::vector<double> audit_ms;
    uint64_t binary_bytes = 0;
    uint64_t peak_rss_kb = 0;
    TokenEstimate token_estimate;
    // Present only when bench was asked for them; the default report has neither.
    std::optional<ShapedEstimate> grouped;
    std::optional<uint64_t> budget_tokens;
    std::optional<ShapedEstimate> budgeted;
};

// Runs the benchmark on `path` and renders it as text or JSON. With
// `shape.group` or `shape.budget_tokens` it also measures the report as
// `audit --json` with those options would write it.
Result<std::string> run_bench(const std::string& path, bool json, const ShapeOptions& shape = {},
                              const RunLimits& limits = {});

// One line per stored cell and per defined name: what an agent would read
// without this tool.
std::string full_text_dump(const Workbook& workbook);
// (characters, tokens) with tokens = ceil(characters / 4).
std::pair<uint64_t, uint64_t> estimate_tokens(std::string_view text);
// dump / (report + command), rounded half away from zero to one decimal.
double savings_ratio(uint64_t dump_tokens, uint64_t report_tokens, uint64_t command_tokens);
// The VmHWM figure of a /proc/self/status text; 0 when absent or unreadable.
uint64_t parse_vmhwm_kb(std::string_view status);

std::string bench_text(const BenchReport& report);
std::string bench_json(const BenchReport& report);

}  // namespace cellvet
