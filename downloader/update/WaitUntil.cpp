/*
 * Polls a condition until a steady-clock deadline, which changes to the system time cannot move.
 */
#include "WaitUntil.h"

#include <algorithm>
#include <thread>

namespace vexo::downloader {

bool WaitUntil(std::chrono::milliseconds limit, std::chrono::milliseconds interval,
               const std::function<bool()>& reached) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (reached()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // With 30 ms left and an interval of 100 ms it sleeps 30, then asks once more.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(interval, deadline - now));
    }
}

}  // namespace vexo::downloader
