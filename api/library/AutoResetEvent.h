#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vexo {

// Signalled by Signal, consumed by the one Wait that sees it: several
// signals before a wait count as one.
class AutoResetEvent {
public:
    void Signal() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            signalled = true;
        }
        wake.notify_one();
    }

    // True when the event was signalled within the time-out.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!wake.wait_for(lock, timeout, [this] { return signalled; })) return false;
        signalled = false;
        return true;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool signalled = false;
};

}  // namespace vexo
