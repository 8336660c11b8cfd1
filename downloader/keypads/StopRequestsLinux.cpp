// Linux: SIGINT and SIGTERM caught without SA_RESTART, so that a wait in
// poll ends at once.
#include <csignal>

#include "StopRequests.h"

namespace vexo::downloader {

namespace {

volatile std::sig_atomic_t requests = 0;

void Count(int) { requests = requests + 1; }

}  // namespace

void CountStopRequests() {
    struct sigaction action{};
    action.sa_handler = Count;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int StopRequests() { return requests; }

}  // namespace vexo::downloader
