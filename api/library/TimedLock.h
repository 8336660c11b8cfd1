#pragma once

#include <chrono>
#include <mutex>
#include <thread>

#include "VexoApi.h"

namespace vexo {

// Takes a mutex with up to 1001 tries 1 ms apart; throws MUTEX_TIMEOUT when
// every try failed.
class TimedLock {
public:
    explicit TimedLock(std::mutex& mutex) : held(mutex) {
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (held.try_lock()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        throw VexoApi::MUTEX_TIMEOUT;
    }
    ~TimedLock() { held.unlock(); }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;

private:
    static constexpr int kAttempts = 1001;
    std::mutex& held;
};

}  // namespace vexo
