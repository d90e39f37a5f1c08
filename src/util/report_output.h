// Delivers a finished report: to standard output, or defensively to a file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_identity.h"
#include "util/json_writer.h"
#include "util/result.h"

namespace cellvet {

// Produces a report's text piece by piece, handing each piece to `emit`, so
// that a long report is written as it is made.
using ReportText = std::function<void(const std::function<void(std::string_view)>& emit)>;

// Writes all of `text` to standard output and flushes. A vanished reader
// (broken pipe) counts as success.
Result<void> write_stdout(std::string_view text);
Result<void> stream_stdout(const ReportText& produce);

// Writes `text` to standard output when `output` is absent; otherwise to the
// file `output`, refusing symbolic links, hard-linked files, non-regular files
// and any of the `inputs`: by path, and by the identities of the files that
// were actually read (`opened_inputs`), checked on the opened output itself so
// that no renaming in between can slip a workbook under the report.
Result<void> write_report(std::string_view text, const std::optional<std::string>& output,
                          const std::vector<std::string>& inputs,
                          const std::vector<FileIdentity>& opened_inputs = {});
// The same for a text made piece by piece. The output is opened, checked and
// truncated before `produce` runs.
Result<void> stream_report(const ReportText& produce, const std::optional<std::string>& output,
                           const std::vector<std::string>& inputs, const std::vector<FileIdentity>& opened_inputs = {});
// A pretty JSON report, written as `write` produces it.
Result<void> write_json_report(const std::function<void(JsonWriter&)>& write, const std::optional<std::string>& output,
                               const std::vector<std::string>& inputs,
                               const std::vector<FileIdentity>& opened_inputs = {});

}  // namespace cellvet
