#include "util/report_output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace cellvet {

Result<void> write_stdout(std::string_view text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) return {};
            return Error{std::string("cannot write to stdout: ") + std::strerror(errno)};
        }
        done += size_t(n);
    }
    return {};
}

Result<void> write_report(std::string_view text, const std::optional<std::string>& output,
                          const std::vector<std::string>&) {
    if (!output) return write_stdout(text);
    return Error{"cannot open " + *output + ": report files are not supported yet"};
}

}  // namespace cellvet
