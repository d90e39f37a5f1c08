/*
 * Measures one workbook for the bench subcommand. run_bench times three loads and three standard
 * audits, then loads and audits once more to keep the result. It estimates tokens for a full text
 * dump, the compact sorted JSON report and the command that would produce it. Grouped and budgeted
 * report shapes are measured through shaped_estimate against the same dump count. Executable size
 * and peak resident memory are read from /proc and become 0 when unreadable. bench_text or
 * bench_json renders the filled BenchReport.
 */
#include "cli/bench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <numeric>
#include <sstream>

#include <fmt/format.h>

#include "audit/run_audit.h"
#include "audit/report.h"
#include "cli/jobs.h"
#include "cli/terminal_safe.h"
#include "report/report_views.h"
#include "util/text.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

timespec monotonic_now() {
    timespec t{};
    // The monotonic clock does not jump when the wall clock is set, so timings stay consistent.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

double elapsed_ms(const timespec& start, const timespec& end) {
    // An end before the start gives 0 instead of a negative duration.
    if (end.tv_sec < start.tv_sec || (end.tv_sec == start.tv_sec && end.tv_nsec < start.tv_nsec)) return 0;
    time_t sec = end.tv_sec - start.tv_sec;
    long nsec = end.tv_nsec - start.tv_nsec;
    // Borrow a second. Start 1.9 s and end 3.1 s give sec 2 and nsec -800000000, which become 1
    // and 200000000, so the result is 1200 ms.
    if (nsec < 0) {
        --sec;
        nsec += 1000000000L;
    }
    return (double(sec) + double(nsec) / 1e9) * 1000;
}

uint64_t executable_bytes() {
    char path[4096];
    // readlink does not terminate the text, so one byte is kept for the terminator added below. A
    // failure or empty result gives 0.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    struct stat st{};
    if (stat(path, &st) != 0) return 0;
    return uint64_t(st.st_size);
}

uint64_t peak_rss_kb() {
    std::ifstream in("/proc/self/status", std::ios::binary);
    if (!in) return 0;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parse_vmhwm_kb(buffer.str());
}

// An empty list gives 0 instead of dividing by zero.
double mean(const std::vector<double>& xs) {
    if (xs.empty()) return 0;
    return std::accumulate(xs.begin(), xs.end(), 0.0) / double(xs.size());
}

}  // namespace

// Cells come in the container's iteration order. A formula cell shows its formula and its cached
// value, and other cells show only the value.
std::string full_text_dump(const Workbook& workbook) {
    std::string out;
    for (const Sheet& sheet : workbook.sheets) {
        for (const auto& [addr, cell] : sheet.cells) {
            out += sheet.name;
            out += '!';
            out += a1_text(addr);
            out += " = ";
            if (cell.formula) {
                out += '=';
                out += *cell.formula;
                out += " [cached: ";
                out += display_text(cell.value);
                out += ']';
            } else {
                out += display_text(cell.value);
            }
            out += '\n';
        }
    }
    for (const DefinedName& name : workbook.defined_names) {
        out += "defined name ";
        out += name.name;
        out += " = ";
        out += name.refers_to;
        out += '\n';
    }
    return out;
}

std::pair<uint64_t, uint64_t> estimate_tokens(std::string_view text) {
    uint64_t chars = count_chars(text);
    // (chars + 3) / 4 is the ceiling of chars / 4. 10 characters give 3 tokens and 0 give 0.
    return {chars, (chars + 3) / 4};
}

double savings_ratio(uint64_t dump_tokens, uint64_t report_tokens, uint64_t command_tokens) {
    uint64_t denominator = report_tokens + command_tokens;
    // With no report or command tokens the ratio is 0.
    if (denominator == 0) return 0.0;
    double r = double(dump_tokens) / double(denominator);
    // Example: 1000 / 73 = 13.698…, times 10 rounds to 137, giving 13.7.
    return std::round(r * 10) / 10;  // std::round rounds halves away from zero
}

uint64_t parse_vmhwm_kb(std::string_view status) {
    // A status text that is not valid UTF-8 gives 0.
    if (!is_valid_utf8(status)) return 0;
    size_t pos = 0;
    // The text is read line by line, and a trailing carriage return is dropped. The <= bound also
    // covers a last line with no newline.
    while (pos <= status.size()) {
        size_t end = status.find('\n', pos);
        if (end == std::string_view::npos) end = status.size();
        std::string_view line = status.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("VmHWM:")) {
            uint64_t value = 0;
            bool any = false;
            // After the six-character "VmHWM:" prefix every digit is taken and spaces and the unit
            // are skipped, so "VmHWM:   5120 kB" gives 5120.
            for (char c : line.substr(6)) {
                if (c < '0' || c > '9') continue;
                any = true;
                uint64_t digit = uint64_t(c - '0');
                // A value that would overflow uint64_t gives 0 instead of a wrapped number.
                if (value > (UINT64_MAX - digit) / 10) return 0;
                value = value * 10 + digit;
            }
            // The first VmHWM line decides the result; one without digits gives 0.
            return any ? value : 0;
        }
        if (end == status.size()) break;
        pos = end + 1;
    }
    return 0;
}

std::string bench_text(const BenchReport& r) {
    const TokenEstimate& t = r.token_estimate;
    std::string out;
    out += fmt::format("{}: {} sheet(s), {} cells, {} formulas\n", terminal_safe(r.file), r.sheets, r.cells,
                       r.formulas);
    out += fmt::format("  load: {:.2f} ms (mean of {})\n", mean(r.load_ms), r.load_ms.size());
    out += fmt::format("  audit: {:.2f} ms (mean of {})\n", mean(r.audit_ms), r.audit_ms.size());
    out += fmt::format("  binary: {} B; peak RSS: {} KiB\n", r.binary_bytes, r.peak_rss_kb);
    out += fmt::format("  tokens ({}): full dump {} tokens vs audit report + command {} tokens -> {:.1f}x fewer tokens\n",
                       t.method, t.dump_tokens, t.report_tokens + t.command_tokens, t.savings_ratio);
    // The grouped and budgeted lines appear only when run_bench measured them.
    if (r.grouped)
        out += fmt::format("  grouped report + command: {} tokens -> {:.1f}x fewer tokens\n",
                           r.grouped->report_tokens + r.grouped->command_tokens, r.grouped->savings_ratio);
    if (r.budgeted)
        out += fmt::format("  report cut to {} tokens + command: {} tokens -> {:.1f}x fewer tokens\n", *r.budget_tokens,
                           r.budgeted->report_tokens + r.budgeted->command_tokens, r.budgeted->savings_ratio);
    return out;
}

std::string bench_json(const BenchReport& r) {
    return json_text(JsonStyle::Pretty, [&r](JsonWriter& out) {
        const TokenEstimate& t = r.token_estimate;
        out.begin_object();
        out.member("file", r.file);
        out.member("sheets", r.sheets);
        out.member("cells", r.cells);
        out.member("formulas", r.formulas);
        // Both timing lists are written as arrays of numbers through one loop over name and list
        // pairs.
        for (const auto& [name, times] : {std::pair{"load_ms", &r.load_ms}, std::pair{"audit_ms", &r.audit_ms}}) {
            out.key(name);
            out.begin_array();
            for (double ms : *times) out.number(ms);
            out.end_array();
        }
        out.member("binary_bytes", r.binary_bytes);
        out.member("peak_rss_kb", r.peak_rss_kb);
        out.key("token_estimate");
        out.begin_object();
        out.member("method", t.method);
        out.member("dump_chars", t.dump_chars);
        out.member("dump_tokens", t.dump_tokens);
        out.member("report_chars", t.report_chars);
        out.member("report_tokens", t.report_tokens);
        out.member("command_tokens", t.command_tokens);
        out.member("savings_ratio", t.savings_ratio);
        // The grouped and budget members are written only when measured, so a default run's JSON
        // has neither.
        if (r.grouped) {
            out.member("grouped_report_chars", r.grouped->report_chars);
            out.member("grouped_report_tokens", r.grouped->report_tokens);
            out.member("grouped_command_tokens", r.grouped->command_tokens);
            out.member("grouped_savings_ratio", r.grouped->savings_ratio);
        }
        if (r.budgeted) {
            out.member("budget_tokens", *r.budget_tokens);
            out.member("budget_report_chars", r.budgeted->report_chars);
            out.member("budget_report_tokens", r.budgeted->report_tokens);
            out.member("budget_command_tokens", r.budgeted->command_tokens);
            out.member("budget_savings_ratio", r.budgeted->savings_ratio);
        }
        out.end_object();
        out.end_object();
    });
}

namespace {

ShapedEstimate shaped_estimate(const AuditReport& audit, const Workbook& workbook, const ShapeOptions& shape,
                               const std::string& command, uint64_t dump_tokens) {
    // The shaped page is sized as compact sorted JSON, the same style as the full report, so its
    // ratio compares with the main one.
    ShapedEstimate e;
    std::tie(e.report_chars, e.report_tokens) =
        estimate_tokens(audit_json_page(audit, workbook, shape, JsonStyle::CompactSorted));
    e.command_tokens = estimate_tokens(command).second;
    e.savings_ratio = savings_ratio(dump_tokens, e.report_tokens, e.command_tokens);
    return e;
}

}  // namespace

Result<std::string> run_bench(const std::string& path, bool json, const ShapeOptions& shape,
                              const RunLimits& limits) {
    BenchReport report;
    report.file = display_name(path);

    // The first load that fails ends the run with its error. Each loaded workbook is destroyed
    // inside its block, before the timer stops, so freeing it counts in the load time.
    for (int i = 0; i < 3; ++i) {
        timespec start = monotonic_now();
        {
            auto loaded = load_workbook(path, limits.load);
            if (!loaded) return AppError{loaded.error()};
        }
        report.load_ms.push_back(elapsed_ms(start, monotonic_now()));
    }
    // This untimed load is the workbook every audit below works on.
    auto loaded = load_workbook(path, limits.load);
    if (!loaded) return AppError{loaded.error()};
    const Workbook& workbook = loaded.value();
    const AuditParallelism parallelism{.threads = limits.load.threads};

    for (int i = 0; i < 3; ++i) {
        timespec start = monotonic_now();
        {
            // The discarded report is destroyed inside the timed block as well.
            AuditReport dropped = run_audit(workbook, report.file, AuditDepth::Standard, limits.work_units, parallelism);
        }
        report.audit_ms.push_back(elapsed_ms(start, monotonic_now()));
    }
    // The kept audit runs once more outside the timing; only its report feeds the token estimates.
    AuditReport audit = run_audit(workbook, report.file, AuditDepth::Standard, limits.work_units, parallelism);

    // Keys in byte order give the same length as in declared order.
    std::string report_text = audit_report_json(audit, JsonStyle::CompactSorted);
    std::string dump = full_text_dump(workbook);
    // The command uses the display name, which is also the name the report carries.
    std::string command = "cellvet audit " + report.file + " --json";

    TokenEstimate& t = report.token_estimate;
    std::tie(t.dump_chars, t.dump_tokens) = estimate_tokens(dump);
    std::tie(t.report_chars, t.report_tokens) = estimate_tokens(report_text);
    t.command_tokens = estimate_tokens(command).second;
    t.savings_ratio = savings_ratio(t.dump_tokens, t.report_tokens, t.command_tokens);

    // The grouped command is built outside the branch because the budgeted command also starts
    // from it.
    const std::string grouped_command = command + " --group";
    if (shape.group) {
        ShapeOptions grouped;
        // The grouped estimate sets only group, so any budget is left out of it.
        grouped.group = true;
        report.grouped = shaped_estimate(audit, workbook, grouped, grouped_command, t.dump_tokens);
    }
    if (shape.budget_tokens) {
        ShapeOptions budgeted;
        // The budgeted shape keeps the caller's group setting, and its command gains --group to
        // match.
        budgeted.group = shape.group;
        budgeted.budget_tokens = shape.budget_tokens;
        report.budget_tokens = shape.budget_tokens;
        report.budgeted = shaped_estimate(audit, workbook, budgeted,
                                          fmt::format("{} --budget-tokens {}", shape.group ? grouped_command : command,
                                                      *shape.budget_tokens),
                                          t.dump_tokens);
    }

    report.binary_bytes = executable_bytes();
    report.sheets = workbook.sheets.size();
    for (const Sheet& sheet : workbook.sheets) {
        report.cells += sheet.cells.size();
        for (const auto& entry : sheet.cells)
            if (entry.second.formula) ++report.formulas;
    }
    // Read last, so the peak covers every load and audit above.
    report.peak_rss_kb = peak_rss_kb();
    return json ? bench_json(report) : bench_text(report);
}

}  // namespace cellvet
