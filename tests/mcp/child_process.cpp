/*
 * Runs the cellvet binary as a child with the given arguments, feeds it the input on stdin and
 * collects stdout and stderr until both close. It then returns the exit status. A single poll loop
 * writes and reads at once, so a child blocked on a full output pipe never stalls the parent's
 * writing.
 */
#include "mcp/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cellvet::test {

ProcessOutput run_cellvet(const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2], err[2];
    // If a pipe cannot be made, no child is started and the result is default-constructed.
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Closing all six originals leaves only fds 0, 1 and 2 in the child, so the parent sees
        // end-of-file once the child exits.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv;
        std::string binary = CELLVET_BINARY;
        argv.push_back(binary.data());
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Reached only if execv fails, giving the shell's "not found" status.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Non-blocking, so a full pipe returns EAGAIN instead of blocking the loop.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    // The child may exit before reading everything; don't die of SIGPIPE.
    signal(SIGPIPE, SIG_IGN);

    ProcessOutput result;
    size_t written = 0;
    int to_child = in[1];
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    int from_out = out[0], from_err = err[0];
    char buf[65536];
    while (from_out >= 0 || from_err >= 0) {
        // poll ignores entries whose fd is negative, so closed streams drop out.
        pollfd fds[3] = {{to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (to_child >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(to_child, input.data() + written, input.size() - written);
            if (n > 0) written += size_t(n);
            // Any other write error, such as EPIPE once the child exits, stops feeding.
            if (n < 0 && errno != EAGAIN) written = input.size();
            if (written == input.size()) {
                close(to_child);
                to_child = -1;
            }
        }
        for (int i : {1, 2}) {
            int& fd = i == 1 ? from_out : from_err;
            if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                (i == 1 ? result.out : result.err).append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fd);
                fd = -1;
            }
        }
    }
    if (to_child >= 0) close(to_child);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace cellvet::test
