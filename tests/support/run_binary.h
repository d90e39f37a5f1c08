// Runs the built cellvet binary with arguments and captures both streams.
#pragma once

#include <string>
#include <vector>

namespace cellvet {

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// `input` is written to the child's stdin, which is then closed.
RunResult run_cellvet(const std::vector<std::string>& args, const std::string& input = "");

}  // namespace cellvet
