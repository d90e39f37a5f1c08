// Runs the real cellvet binary with bytes on its standard input and collects
// what it writes, so tests see exactly what an MCP client would.
#pragma once

#include <string>
#include <vector>

namespace cellvet::test {

struct ProcessOutput {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when killed by a signal
};

// Feeds `input` to the program through a pipe and closes it; reads stdout and
// stderr concurrently so neither side blocks on a full pipe.
ProcessOutput run_cellvet(const std::vector<std::string>& args, const std::string& input);

}  // namespace cellvet::test
