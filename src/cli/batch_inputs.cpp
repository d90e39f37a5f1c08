/*
 * Turns command-line arguments into BatchInput entries and selects one machine's share of them.
 * expand_inputs keeps each non-directory argument as given. For a directory, add_directory walks
 * it recursively, collects regular files with workbook extensions, and records listing failures as
 * error entries instead of stopping. parse_shard validates "I/N" text, and in_shard assigns a path
 * by its stable hash modulo N.
 */
#include "cli/batch_inputs.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "cli/fingerprint.h"

namespace cellvet {
namespace {

namespace fs = std::filesystem;

bool is_workbook_name(const fs::path& path) {
    std::string ext = path.extension().string();
    // The extension is lowercased so ".XLSX" matches. The cast to unsigned char keeps negative
    // char values away from tolower.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".xlsx" || ext == ".xlsm" || ext == ".xltx" || ext == ".xltm";
}

// The workbooks under `dir`, sorted; an unreadable subdirectory becomes an
// error entry in its place.
void add_directory(const std::string& dir, std::vector<BatchInput>& out) {
    std::vector<BatchInput> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec);
    if (ec) {
        out.push_back({dir, fmt::format("cannot list directory {}: {}", dir, ec.message())});
        return;
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A failed step becomes an error entry at the current path. Clearing ec and dropping
        // pending recursion lets the walk go on past that subdirectory.
        if (ec) {
            found.push_back({it->path().string(), fmt::format("cannot list directory {}: {}", it->path().string(),
                                                              ec.message())});
            ec.clear();
            it.disable_recursion_pending();
            continue;
        }
        // symlink_status: a link to a workbook or a directory is not followed.
        const fs::file_status status = it->symlink_status(ec);
        // Entries whose status cannot be read, non-regular files and other extensions are skipped
        // without an entry.
        if (ec || !fs::is_regular_file(status) || !is_workbook_name(it->path())) continue;
        found.push_back({it->path().string(), std::nullopt});
    }
    // A failure still held in ec when the walk ends is reported against the top directory.
    if (ec) found.push_back({dir, fmt::format("cannot list directory {}: {}", dir, ec.message())});
    // Sorting after the walk makes the order independent of listing order; error entries are
    // sorted in with the files.
    std::sort(found.begin(), found.end(), [](const BatchInput& a, const BatchInput& b) { return a.path < b.path; });
    for (BatchInput& input : found) out.push_back(std::move(input));
}

}  // namespace

std::vector<BatchInput> expand_inputs(const std::vector<std::string>& args) {
    std::vector<BatchInput> out;
    for (const std::string& arg : args) {
        std::error_code ec;
        // "-" is never tested as a directory. A failed check keeps the argument as given, so a
        // missing path fails later when it is loaded.
        if (arg != "-" && fs::is_directory(arg, ec))
            add_directory(arg, out);
        else
            out.push_back({arg, std::nullopt});
    }
    return out;
}

Result<Shard> parse_shard(std::string_view text) {
    const size_t slash = text.find('/');
    Shard shard;
    auto number = [](std::string_view digits, uint64_t& value) {
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole text must be non-empty digits, so "/3", "1x/3" and "-1/3" are rejected.
        return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
    };
    // "1/3" gives index 1 and count 3, while "3/3", "0/0" and "3" fail.
    if (slash == std::string_view::npos || !number(text.substr(0, slash), shard.index) ||
        !number(text.substr(slash + 1), shard.count) || shard.count == 0 || shard.index >= shard.count)
        return Error{"--shard takes I/N with 0 <= I < N, such as 0/3"};
    return shard;
}

bool in_shard(std::string_view path, const Shard& shard) {
    // parse_shard and the default Shard both keep count at least 1, so the modulo never divides by
    // zero. A hash of 10 with count 3 falls to share 1.
    return stable_hash(path) % shard.count == shard.index;
}

}  // namespace cellvet
