// A wait for a state that can be watched, bounded by the fixed time it
// stands in for.
#pragma once

#include <chrono>
#include <functional>

namespace vexo::downloader {

// Asks reached() at once and then every interval until it holds or limit has
// passed since the call; sleeps between the questions and never past the
// deadline. Returns whether reached() held.
bool WaitUntil(std::chrono::milliseconds limit, std::chrono::milliseconds interval,
               const std::function<bool()>& reached);

}  // namespace vexo::downloader
