// The workbooks a batch run reads: paths and directories from the command
// line expanded, and a stable share of them taken for one of N machines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace cellvet {

struct BatchInput {
    std::string path;  // "-" for standard input
    // Set when a directory could not be listed; the batch reports it and goes on.
    std::optional<std::string> error;
};

// Each argument as given (a file, a missing path or "-"), or, for a directory,
// the .xlsx, .xlsm, .xltx and .xltm files under it (any letter case), found
// recursively without following symbolic links, in byte order of their paths.
std::vector<BatchInput> expand_inputs(const std::vector<std::string>& args);

struct Shard {
    uint64_t index = 0;
    uint64_t count = 1;
};

// "I/N" with 0 <= I < N; the error names what is wrong.
Result<Shard> parse_shard(std::string_view text);

// Whether `path` falls to `shard`: by a hash of the path as given, so every
// machine that lists the same paths agrees without talking to the others.
bool in_shard(std::string_view path, const Shard& shard);

}  // namespace cellvet
