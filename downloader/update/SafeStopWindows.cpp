// Windows: the console's control handler, which the system calls on a
// thread of its own; Windows has no SIGPIPE (a write to a closed pipe fails).
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

#include "SafeStop.h"

namespace vexo::downloader {

namespace {

std::atomic<int> requests{0};
std::mutex passing;
std::function<void(int)> passOn;  // under passing

BOOL WINAPI TakeRequest(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    const int count = ++requests;
    {
        const std::lock_guard<std::mutex> lock(passing);
        if (passOn) {
            passOn(SIGINT);
            return TRUE;
        }
    }
    // The second: the system's default, which ends the process.
    if (count > 1) return FALSE;
    std::fputs(
        "ZintalDownloaderUtility: stopping once the keypad is safe: the update goes on until then (a second request "
        "stops it at once and leaves it marked interrupted)\n",
        stderr);
    std::fflush(stderr);
    return TRUE;
}

}  // namespace

void DeferStopRequests() {
    // The console keeps every handler it is given, the same one as often.
    static std::once_flag deferred;
    std::call_once(deferred, [] { SetConsoleCtrlHandler(TakeRequest, TRUE); });
}

bool StopRequested() { return requests.load() > 0; }

void PassStopRequestsTo(std::function<void(int)> pass) {
    const std::lock_guard<std::mutex> lock(passing);
    passOn = std::move(pass);
}

}  // namespace vexo::downloader
