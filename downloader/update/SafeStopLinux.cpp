// Linux: the three signals are blocked in every thread (the library's
// worker included, so that no system call of the update is interrupted) and
// taken by one thread of their own with sigwait.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "SafeStop.h"

namespace vexo::downloader {

namespace {

std::atomic<int> requests{0};
std::mutex passing;
std::function<void(int)> passOn;  // under passing

constexpr const char* kFirstRequest =
    "ZintalDownloaderUtility: stopping once the keypad is safe: the update goes on until then (a second request "
    "stops it at once and leaves it marked interrupted)\n";

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    return signals;
}

void Say(const char* text) {
    // Standard error may be closed as well: nothing to do then.
    if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
}

// The second request: the signal's default, at once.
[[noreturn]] void StopAtOnce(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);
}

void TakeRequests(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) continue;
        const int count = ++requests;
        std::unique_lock<std::mutex> lock(passing);
        if (passOn) {
            passOn(signal);
            continue;
        }
        lock.unlock();
        if (count > 1) StopAtOnce(signal);
        Say(kFirstRequest);
    }
}

}  // namespace

void DeferStopRequests() {
    static std::once_flag deferred;
    std::call_once(deferred, [] {
        std::signal(SIGPIPE, SIG_IGN);
        const sigset_t signals = StopSignals();
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        // Blocked in its sigwait until the process ends: one per process.
        std::thread(TakeRequests, signals).detach();
    });
}

bool StopRequested() { return requests.load() > 0; }

void PassStopRequestsTo(std::function<void(int)> pass) {
    const std::lock_guard<std::mutex> lock(passing);
    passOn = std::move(pass);
}

}  // namespace vexo::downloader
