// Runs a connection's requests one at a time, in the order they came, on a
// thread of its own, so that the reader stays free to answer pings and take
// cancellations while a long tool call runs.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mcp/json_value.h"
#include "mcp/server.h"

namespace cellvet {

class RequestWorker {
public:
    // `reply` must be safe to call from another thread than the caller's.
    RequestWorker(const ServerOptions& options, ReplySink reply);
    ~RequestWorker();
    RequestWorker(const RequestWorker&) = delete;
    RequestWorker& operator=(const RequestWorker&) = delete;

    // Queues a request line; `call_id` is the id of a tools/call, which a
    // cancellation can name. Waits while many lines are queued, so a client
    // that floods the server holds no more than a bounded backlog.
    void submit(std::string line, std::optional<SortedJson> call_id);
    // A client's notifications/cancelled: a queued call is dropped, a running
    // one stopped at its next budget check; neither gets a reply.
    void cancel(const SortedJson& request_id);
    // Whether a tools/call is queued or running: only then does a ping go
    // ahead of the lines before it.
    bool call_in_flight();
    // Runs what is queued, then stops the thread.
    void finish();

private:
    struct Pending {
        std::string line;
        std::optional<SortedJson> call_id;
    };
    void run();
    void handle(const Pending& request);

    const ServerOptions& options_;
    ReplySink reply_;
    Session session_;  // touched by the handling thread only
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Pending> queue_;
    std::optional<SortedJson> running_;  // the id of the call being run
    bool running_cancelled_ = false;
    size_t calls_ = 0;  // tools/calls queued or running
    bool closing_ = false;
    std::thread thread_;  // not joinable when no thread could be started
};

}  // namespace cellvet
