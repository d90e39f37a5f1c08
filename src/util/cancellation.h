// Cancellation of the one request a server is running: once set, every work
// budget runs out at its next check, so a cancelled call ends within moments
// and its partial result is dropped by the server.
#pragma once

#include <atomic>

namespace cellvet {

inline std::atomic<bool>& cancel_requested() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace cellvet
