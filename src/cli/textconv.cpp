/*
 * Renders a workbook as stable, line-based text and drives the two git entry points.
 * run_textconv_job loads one file and prints workbook_text. run_git_diff_job loads the old and new
 * sides git names, runs an aligned diff and prints its summary. Load limits come from run_limits.
 * Each job returns status 0 once its output is written. textconv fails on a load error, while
 * git-diff prints load errors into its output.
 */
#include "cli/textconv.h"

#include <fmt/format.h>

#include "cli/diff_summary.h"
#include "cli/jobs.h"
#include "cli/terminal_safe.h"
#include "diff/run_diff.h"
#include "util/report_output.h"
#include "workbook/load.h"

namespace cellvet {
namespace {

// The text with line breaks, other control characters, '"' and '\' escaped.
void append_escaped(std::string& out, std::string_view text) {
    // Walks bytes, not code points: bytes of 0x80 and above pass through, so UTF-8 stays intact.
    // Only ASCII controls and DEL get a \x escape; for example, byte 0x01 becomes \x01.
    for (unsigned char c : text) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\x{:02x}", c);
                else
                    out += char(c);
        }
    }
}

void append_value(std::string& out, const CellValue& value) {
    // Texts are quoted so that a text "12.5" reads differently from the number 12.5; other kinds
    // use their display text unquoted, still escaped.
    if (value.kind == CellValue::Kind::Text) {
        out += '"';
        append_escaped(out, value.text.view());
        out += '"';
    } else {
        append_escaped(out, display_text(value));
    }
}

}  // namespace

std::string workbook_text(const Workbook& workbook) {
    std::string out;
    for (const Sheet& sheet : workbook.sheets) {
        out += "== ";
        append_escaped(out, sheet.name);
        out += sheet.hidden ? " (hidden) ==\n" : " ==\n";
        for (const auto& [addr, cell] : sheet.cells) {
            const bool has_value = cell.value.kind != CellValue::Kind::Empty;
            // Cells carrying only formatting are skipped, so they add no lines.
            if (!cell.formula && !has_value) continue;
            out += a1_text(addr);
            out += ' ';
            if (cell.formula) {
                out += '=';
                append_escaped(out, cell.formula.view());
                // A formula with no cached value prints alone, as `B7 =SUM(B1:B6)`.
                if (has_value) {
                    out += " -> ";
                    append_value(out, cell.value);
                }
            } else {
                append_value(out, cell.value);
            }
            out += '\n';
        }
    }
    return out;
}

Result<int> run_textconv_job(const std::string& file, bool large) {
    const RunLimits limits = run_limits(large, 0);
    auto workbook = load_workbook(file, limits.load);
    if (!workbook) return AppError{workbook.error()};
    if (Result<void> written = write_stdout(workbook_text(*workbook)); !written) return AppError{written.error()};
    return 0;
}

Result<int> run_git_diff_job(const std::vector<std::string>& args, bool large) {
    // The count must match exactly. Of git's seven arguments (path, old file, old hex, old mode,
    // new file, new hex, new mode), only 0, 1 and 4 are read.
    if (args.size() != 7)
        return AppError{fmt::format("git-diff takes the 7 arguments git gives an external diff, not {}", args.size())};
    const std::string& path = args[0];
    const std::string& old_file = args[1];
    const std::string& new_file = args[4];
    std::string out = fmt::format("cellvet diff a/{} b/{}\n", terminal_safe(path), terminal_safe(path));
    const RunLimits limits = run_limits(large, 0);
    // A file git says is absent (added or deleted) is an empty workbook.
    auto load_side = [&](const std::string& file) -> Result<Workbook> {
        // An added or deleted file is thus compared against a workbook with no sheets.
        if (file == "/dev/null") return Workbook{};
        return load_workbook(file, limits.load);
    };
    Result<Workbook> before = load_side(old_file);
    Result<Workbook> after = load_side(new_file);
    // A side that fails to load still yields status 0; the output names the old side's error if it
    // failed, else the new side's.
    if (!before || !after) {
        out += "cannot compare: " + terminal_safe(!before ? before.error() : after.error()) + "\n";
    } else {
        // Both sides carry the same display name, since git passes one path for the pair.
        const DiffReport report = run_diff(*before, display_name(path), *after, display_name(path),
                                           DiffOptions{.align = true});
        out += diff_summary(report);
    }
    if (Result<void> written = write_stdout(out); !written) return AppError{written.error()};
    return 0;
}

}  // namespace cellvet
