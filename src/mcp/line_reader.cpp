/*
 * Reads lines from a descriptor through a 64 KiB buffer. When the buffer is used up, next()
 * refills it with read, finds the newline with memchr, and appends at most kLineCap + 1 bytes of
 * the line. pos_ is left just past the newline so the following call resumes there. eof_ is set
 * once read returns 0 or fails with EBADF.
 */
#include "mcp/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cellvet {

LineReader::LineReader(int fd) : fd_(fd), buffer_(64 * 1024) {}

LineReader::Status LineReader::next(std::string& line) {
    line.clear();
    for (;;) {
        if (pos_ == len_) {
            // A partial last line is returned as Line, and the next call, having cleared `line`,
            // returns End.
            if (eof_) return line.empty() ? Status::End : Status::Line;
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0) {
                // A closed standard input is an ordinary end; anything else,
                // an interrupted read included, is an input error.
                if (errno == EBADF) {
                    eof_ = true;
                    continue;
                }
                int code = errno;
                error_ = std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
                return Status::Error;
            }
            pos_ = 0;
            len_ = size_t(n);
            if (n == 0) eof_ = true;
            continue;
        }
        const char* start = buffer_.data() + pos_;
        const char* end = buffer_.data() + len_;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        const char* stop = newline ? newline : end;
        // Every append is capped, so line.size() never exceeds kLineCap + 1 and this cannot
        // underflow. Once the line holds kLineCap + 1 bytes, room is 0 and the rest of the line is
        // consumed and dropped up to its newline.
        size_t room = kLineCap + 1 - line.size();
        line.append(start, std::min(size_t(stop - start), room));
        pos_ = size_t(stop - buffer_.data());
        if (newline) {
            ++pos_;
            return Status::Line;
        }
    }
}

}  // namespace cellvet
