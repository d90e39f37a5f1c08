/*
 * Runs request lines one at a time, in arrival order, on a worker thread fed by a bounded queue.
 * When no thread can start, it runs them inline on the caller instead. submit, cancel,
 * call_in_flight and run share the queue, the running call's id, its cancelled flag and the call
 * count under one mutex. One condition variable signals queue space, new work and closing alike. A
 * cancelled running call still finishes its handle_line, but its reply is dropped.
 */
#include "mcp/request_worker.h"

#include <system_error>

#include "util/cancellation.h"

namespace cellvet {
namespace {

// Lines a client may queue behind a running call before the reader waits.
constexpr size_t kMaxQueued = 64;

}  // namespace

RequestWorker::RequestWorker(const ServerOptions& options, ReplySink reply)
    : options_(options), reply_(std::move(reply)) {
    // When no thread can start, thread_ stays not joinable: submit reads that as run inline, and
    // finish as nothing to join.
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: requests are handled as they are read.
    }
}

RequestWorker::~RequestWorker() { finish(); }

void RequestWorker::submit(std::string line, std::optional<SortedJson> call_id) {
    Pending request{std::move(line), std::move(call_id)};
    if (!thread_.joinable()) {
        handle(request);
        return;
    }
    std::unique_lock lock(mutex_);
    // Blocks while 64 lines wait; run notifies after each pop and cancel after each removal, so
    // the wait ends once there is room.
    changed_.wait(lock, [&] { return queue_.size() < kMaxQueued; });
    if (request.call_id) ++calls_;
    queue_.push_back(std::move(request));
    changed_.notify_all();
}

void RequestWorker::cancel(const SortedJson& request_id) {
    std::lock_guard lock(mutex_);
    if (running_ && *running_ == request_id) {
        running_cancelled_ = true;
        cancel_requested().store(true, std::memory_order_relaxed);
        return;
    }
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->call_id && *it->call_id == request_id) {
            queue_.erase(it);
            --calls_;
            changed_.notify_all();
            return;
        }
    }
}

bool RequestWorker::call_in_flight() {
    std::lock_guard lock(mutex_);
    return calls_ > 0;
}

void RequestWorker::finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    thread_.join();
}

void RequestWorker::run() {
    for (;;) {
        Pending request;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            // The queue is empty here only once closing is set, so lines queued before finish
            // still run.
            if (queue_.empty()) return;
            request = std::move(queue_.front());
            queue_.pop_front();
            running_ = request.call_id;
            running_cancelled_ = false;
            cancel_requested().store(false, std::memory_order_relaxed);
            changed_.notify_all();
        }
        handle(request);
        // The call count drops only after the reply has gone out, so pings keep jumping the queue
        // until then.
        std::lock_guard lock(mutex_);
        if (request.call_id) --calls_;
        running_.reset();
        cancel_requested().store(false, std::memory_order_relaxed);
    }
}

void RequestWorker::handle(const Pending& request) {
    std::optional<std::string> line = handle_line(request.line, options_, session_);
    if (!line) return;
    {
        std::lock_guard lock(mutex_);
        // A cancelled call's partial result is no answer.
        if (running_cancelled_ && request.call_id) return;
    }
    reply_(*line);
}

}  // namespace cellvet
