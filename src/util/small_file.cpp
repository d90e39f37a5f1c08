/*
 * Reads a file in 64 KiB chunks and fails as soon as the gathered text passes the cap, so at most
 * one chunk beyond the cap is ever held.
 */
#include "util/small_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

namespace cellvet {

Result<std::string> read_small_file(const std::string& path, uint64_t max_bytes, std::string_view what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{fmt::format("cannot read {} {}: {}", what, path, std::strerror(errno))};
    std::string text;
    char buffer[65536];
    // A short final read fails yet still delivers bytes, and the gcount test keeps them.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, size_t(in.gcount()));
        if (text.size() > max_bytes) return Error{fmt::format("{} {} is over the {}-byte cap", what, path, max_bytes)};
    }
    if (in.bad()) return Error{fmt::format("cannot read {} {}: {}", what, path, std::strerror(errno))};
    return text;
}

}  // namespace cellvet
