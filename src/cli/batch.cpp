/*
 * Runs one job over many input files and writes their reports as one stream. run_batch reads
 * standard input once if any input is "-", and collects the input paths and device-inode pairs for
 * the writers. It then hands for_each_index_in_order two functions: a producer that loads and
 * processes files in parallel, and a consumer that takes their outcomes in input order. The
 * consumer writes records or error lines, moves progress forward and gathers SARIF results. The
 * exit status is 2 if any file failed, else the highest status of any file.
 */
#include "cli/batch.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <memory>

#include "cli/terminal_safe.h"
#include "util/json_writer.h"
#include "util/out_of_memory.h"
#include "util/parallel.h"
#include "util/report_output.h"

namespace cellvet {
namespace {

// Standard input read into memory, one byte past the file-size cap at most.
Result<std::string> read_stdin(uint64_t max_bytes) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // A raw read with no stdio buffering; a read cut short by a signal (EINTR) is simply
        // retried.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error{fmt::format("cannot read standard input: {}", std::strerror(errno))};
        }
        if (got == 0) break;
        bytes.append(buffer, size_t(got));
        // The check runs after each chunk is appended. Exactly max_bytes is accepted, and any byte
        // more fails.
        if (bytes.size() > max_bytes)
            return Error{fmt::format("standard input is over the {}-byte file size cap", max_bytes)};
    }
    return bytes;
}

std::string error_record(const std::string& path, const std::string& error) {
    // With the compact JSON style the record stays on one line, as a JSON Lines stream needs.
    return json_text(JsonStyle::CompactSorted, [&](JsonWriter& out) {
        out.begin_object();
        out.member("path", path);
        out.member("error", error);
        out.end_object();
    });
}

// "[12/392] 8.1 files/s, ETA 47 s" on one line of a terminal.
class Progress {
public:
    Progress(size_t total, bool shown) : total_(total), shown_(shown), start_(std::chrono::steady_clock::now()) {}
    void step(size_t done) {
        if (!shown_) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Before any time has passed, the rate and the ETA show 0. For example, 12 of 392 done
        // after 2 s gives 6.0 files/s and 380 / 6 ≈ 63 s.
        const double rate = seconds > 0 ? double(done) / seconds : 0;
        const double eta = rate > 0 ? double(total_ - done) / rate : 0;
        // '\r' returns to the start of the line, and ESC[K clears what a longer earlier line left
        // behind.
        const std::string line = fmt::format("\r[{}/{}] {:.1f} files/s, ETA {:.0f} s\x1b[K", done, total_, rate, eta);
        std::fwrite(line.data(), 1, line.size(), stderr);
        // After the last file a line feed ends the progress line, so later output starts on a
        // fresh line.
        if (done == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    size_t total_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

bool names_one_file(const BatchArgs& batch) {
    std::error_code ec;
    // "-" is standard input and a directory expands to many files, so only one other path counts
    // as naming one file.
    return batch.files.size() == 1 && batch.files[0] != "-" && !std::filesystem::is_directory(batch.files[0], ec);
}

std::vector<BatchInput> batch_inputs(const BatchArgs& batch) {
    std::vector<BatchInput> inputs = expand_inputs(batch.files);
    // With a shard, inputs that in_shard assigns to other shards are dropped before any work
    // begins.
    if (batch.shard) std::erase_if(inputs, [&](const BatchInput& input) { return !in_shard(input.path, *batch.shard); });
    return inputs;
}

BatchSettings batch_settings(const BatchArgs& batch, const std::optional<std::string>& output) {
    BatchSettings settings;
    settings.format = batch.format;
    std::error_code ec;
    // A directory or a shard counts as many even with one argument, which makes JSON output an
    // array.
    settings.many = batch.files.size() > 1 || std::filesystem::is_directory(batch.files.front(), ec) || batch.shard;
    settings.jobs = batch.jobs;
    settings.quiet = batch.quiet;
    settings.output = output;
    return settings;
}

std::string with_path_member(const std::string& path, std::string_view object_text) {
    // Trailing line feeds and spaces are dropped so the closing brace is last. For example, path
    // a.xlsx and {"x":1} give {"path":"a.xlsx","x":1}.
    while (!object_text.empty() && (object_text.back() == '\n' || object_text.back() == ' '))
        object_text.remove_suffix(1);
    std::string out = "{\"path\":";
    append_json_string(out, path);
    // An empty object "{}" has size 2 and gets no comma, which yields {"path":"a.xlsx"}.
    if (object_text.size() > 2) out += ',';
    out += object_text.substr(1);
    return out;
}

Result<int> run_batch(const std::vector<BatchInput>& inputs, const BatchSettings& settings, const LoadLimits& limits,
                      const BatchWork& work) {
    std::optional<Result<std::string>> stdin_bytes;
    for (const BatchInput& input : inputs)
        if (input.path == "-" && !stdin_bytes) stdin_bytes = read_stdin(limits.max_file_bytes);

    // The output may be none of the inputs, by path or by the file read.
    std::vector<std::string> paths;
    std::vector<FileIdentity> identities;
    for (const BatchInput& input : inputs) {
        if (input.path == "-") continue;
        paths.push_back(input.path);
        struct stat st;
        // A path that cannot be stat'ed is still listed by name but has no identity.
        if (::stat(input.path.c_str(), &st) == 0) identities.push_back({uint64_t(st.st_dev), uint64_t(st.st_ino)});
    }

    const bool single_object = settings.format == ReportFormat::Json && !settings.many;
    std::vector<std::unique_ptr<FileOutcome>> outcomes(inputs.size());
    std::vector<SarifResult> sarif_results;
    std::vector<SarifResult> baseline_results;
    bool any_failed = false;
    int status = 0;
    // Progress shows only when not quiet, with more than one input, and when stderr is a terminal.
    Progress progress(inputs.size(), !settings.quiet && inputs.size() > 1 && ::isatty(STDERR_FILENO));

    auto produce = [&](size_t index) {
        const BatchInput& input = inputs[index];
        auto outcome = std::make_unique<FileOutcome>();
        // A placeholder: every branch below assigns a real value.
        Result<Workbook> workbook = Error{""};
        if (input.error) {
            workbook = Error{*input.error};
        } else if (input.path == "-") {
            // A failed read of standard input becomes the error of each "-" input.
            workbook = *stdin_bytes ? load_workbook_bytes(**stdin_bytes, "-", limits) : Result<Workbook>(Error{stdin_bytes->error()});
        } else {
            workbook = load_workbook(input.path, limits);
        }
        if (workbook) {
            // A workbook that needs more memory than there is fails alone.
            Result<FileOutcome> done = catch_out_of_memory([&]() -> Result<FileOutcome> { return work(input.path, *workbook); });
            if (done)
                *outcome = std::move(*done);
            else
                outcome->error = done.error();
        } else {
            outcome->error = workbook.error();
        }
        // produce fills this slot and consume moves it out, so each outcome is released once
        // written.
        outcomes[index] = std::move(outcome);
    };

    const ReportText text = [&](const std::function<void(std::string_view)>& emit) {
        size_t written = 0;
        auto consume = [&](size_t index) {
            std::unique_ptr<FileOutcome> outcome = std::move(outcomes[index]);
            const std::string& path = inputs[index].path;
            if (outcome->error) {
                any_failed = true;
                // In JSON Lines or a JSON array the error becomes a record in the stream;
                // otherwise it is a line on stderr.
                const bool as_record = settings.format == ReportFormat::Jsonl ||
                                       (settings.format == ReportFormat::Json && !single_object);
                if (as_record) {
                    outcome->record = error_record(path, *outcome->error);
                } else {
                    const std::string line = "cellvet: error: " + terminal_safe(*outcome->error) + "\n";
                    std::fwrite(line.data(), 1, line.size(), stderr);
                }
            }
            status = std::max(status, outcome->status);
            for (SarifResult& result : outcome->results) sarif_results.push_back(std::move(result));
            for (SarifResult& result : outcome->baseline) baseline_results.push_back(std::move(result));
            if (!outcome->record.empty()) {
                // The first record opens the array with "[\n", and later ones are preceded by
                // ",\n".
                if (settings.format == ReportFormat::Json && !single_object) emit(written == 0 ? "[\n" : ",\n");
                emit(outcome->record);
                if (settings.format == ReportFormat::Jsonl) emit("\n");
                ++written;
            }
            // Counting by index + 1 works because consume runs in input order.
            progress.step(index + 1);
        };
        const unsigned jobs = std::max(1u, settings.jobs);
        // Finished reports wait for their turn; at most two per job do.
        for_each_index_in_order(inputs.size(), jobs, size_t(jobs) * 2, produce, consume);
        // Zero records still yield a valid empty array "[]".
        if (settings.format == ReportFormat::Json && !single_object) emit(written == 0 ? "[]\n" : "\n]\n");
        // SARIF is one log written after all files, so its results are gathered across the whole
        // run.
        if (settings.format == ReportFormat::Sarif) emit(sarif_log(sarif_results, settings.rules));
    };

    // With --output the file is checked and opened first, so a refused output
    // costs no work.
    if (Result<void> written = stream_report(text, settings.output, paths, identities); !written)
        return AppError{written.error()};
    // The baseline log is built from each outcome's baseline results and passes the same input
    // checks as the report.
    if (settings.write_baseline) {
        Result<void> written =
            write_report(sarif_log(baseline_results, settings.rules), settings.write_baseline, paths, identities);
        if (!written) return AppError{written.error()};
    }
    // Any failed file makes the status 2, above the highest status any file returned.
    return any_failed ? 2 : status;
}

}  // namespace cellvet
