// Runs one subcommand over many workbooks: each is read and checked on its
// own (a failing file is reported and the batch goes on), up to `jobs` at
// once, and the reports are written in input order whatever finished first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_inputs.h"
#include "cli/report_format.h"
#include "cli/sarif.h"
#include "model/model.h"
#include "util/result.h"
#include "workbook/load.h"

namespace cellvet {

// The output format, exit rule and batch options of audit and recalc.
struct BatchArgs {
    std::vector<std::string> files;  // files, directories, "-" for standard input
    ReportFormat format = ReportFormat::Text;  // --json is Json
    FailOn fail_on = FailOn::Error;
    unsigned jobs = 1;  // workbooks checked at once
    std::optional<Shard> shard;
    bool quiet = false;  // no progress line
};

// The workbooks a batch reads: its arguments expanded, then its shard taken.
std::vector<BatchInput> batch_inputs(const BatchArgs& batch);
// One workbook named as a file (not "-", not a directory).
bool names_one_file(const BatchArgs& batch);

// What one workbook gave.
struct FileOutcome {
    std::optional<std::string> error;  // the one-line error of a file that failed
    std::string record;                // its report in the run's format (all but SARIF)
    std::vector<SarifResult> results;  // its SARIF results
    std::vector<SarifResult> baseline;  // every finding, for --write-baseline
    int status = 0;                     // 1 when something left in the report fails the run
};

struct BatchSettings {
    ReportFormat format = ReportFormat::Text;
    // Several arguments or a directory: JSON becomes an array of reports and
    // a file that fails becomes an error record there.
    bool many = false;
    unsigned jobs = 1;
    bool quiet = false;  // no progress line even on a terminal
    SarifRules rules = SarifRules::Audit;
    std::optional<std::string> output;
    std::optional<std::string> write_baseline;
};

// Checks one workbook that loaded; `path` is as given ("-" for standard input).
using BatchWork = std::function<FileOutcome(const std::string& path, const Workbook& workbook)>;

// The settings that follow from the arguments; the caller adds the rest.
BatchSettings batch_settings(const BatchArgs& batch, const std::optional<std::string>& output);

// Reads every input under `limits`, hands each workbook to `work` and writes
// the reports. The status is 2 when any file failed, else 1 when any report
// fails the run, else 0; an error is returned only when nothing could be
// written (the output file, the baseline file, standard input too big).
Result<int> run_batch(const std::vector<BatchInput>& inputs, const BatchSettings& settings, const LoadLimits& limits,
                      const BatchWork& work);

// A compact JSON object text with "path" added as its first member.
std::string with_path_member(const std::string& path, std::string_view object_text);

}  // namespace cellvet
