// The command line: declaration, dispatch and exit statuses.
#pragma once

namespace cellvet {

// Parses the arguments, runs one job and returns the process exit status
// (0 success, 1 problems found, 2 any error or usage error).
int run_cli(int argc, char** argv);

}  // namespace cellvet
