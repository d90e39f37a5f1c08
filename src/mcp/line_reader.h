// Reads newline-terminated lines from a file descriptor with a cap on what is
// kept: bytes past the cap are read and dropped, so an endless line costs no
// more memory than a long one.
#pragma once

#include <string>
#include <vector>

namespace cellvet {

// Longest request line accepted, in bytes (without its newline).
inline constexpr size_t kLineCap = 1048576;

class LineReader {
public:
    enum class Status { Line, End, Error };

    explicit LineReader(int fd);

    // Reads the next line into `line` without its newline, keeping at most
    // kLineCap + 1 bytes (so an over-long line is recognisable by its size).
    // A non-empty last line without newline is still a Line; an empty one is
    // End. On Error, error() describes the failed read.
    Status next(std::string& line);
    const std::string& error() const { return error_; }

private:
    int fd_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool eof_ = false;
    std::string error_;
};

}  // namespace cellvet
