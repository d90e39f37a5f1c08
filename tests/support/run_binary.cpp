/*
 * Runs the cellvet binary as a child process over three pipes. It writes the given input to the
 * child's stdin, collects stdout and stderr until both reach end-of-file, then waits for the exit
 * status. One poll loop serves all three pipes at once, so a child that fills an output pipe while
 * input is still being written cannot stall both sides.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace cellvet {

RunResult run_cellvet(const std::vector<std::string>& args, const std::string& input) {
    int in[2], out[2], err[2];
    // If a pipe cannot be made, no child starts and the default result, with status -1 and empty
    // streams, comes back.
    if (pipe(in) || pipe(out) || pipe(err)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep the stdin write end open, or its stdin would never reach
        // end-of-file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char*> argv;
        std::string binary = CELLVET_BINARY;
        argv.push_back(binary.data());
        // execv takes mutable char pointers, so the arguments are copied first.
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Exit code 127 reports that execv failed; _exit leaves the parent's stdio buffers and
        // exit handlers untouched.
        _exit(127);
    }
    // The parent drops the child's ends, so its reads see end-of-file once the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Writing to a stdin the child has already closed then fails with EPIPE instead of ending the
    // test process.
    std::signal(SIGPIPE, SIG_IGN);

    RunResult result;
    size_t written = 0;
    // With no input, stdin is closed at once; otherwise the pipe is made non-blocking, so a write
    // takes only what fits.
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    } else {
        fcntl(in[1], F_SETFL, O_NONBLOCK);
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out[0], POLLIN, 0};
        if (err_open) fds[n++] = {err[0], POLLIN, 0};
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        if (poll(fds, nfds_t(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in[1]) {
                ssize_t w = write(in[1], input.data() + written, input.size() - written);
                if (w > 0) written += size_t(w);
                // On an error or once everything is written, stdin is closed, which gives the
                // child end-of-file.
                if (w < 0 || written == input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            // A zero read means end-of-file; an error likewise stops reading from that stream.
            if (r <= 0) {
                if (fds[i].fd == out[0]) out_open = false;
                else err_open = false;
                continue;
            }
            (fds[i].fd == out[0] ? result.out : result.err).append(buf, size_t(r));
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace cellvet
