// Windows: a console control handler; it runs on a thread of its own.
#include <windows.h>

#include <atomic>

#include "StopRequests.h"

namespace vexo::downloader {

namespace {

std::atomic<int> requests{0};

BOOL WINAPI Count(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    ++requests;
    return TRUE;
}

}  // namespace

void CountStopRequests() { ::SetConsoleCtrlHandler(Count, TRUE); }

int StopRequests() { return requests; }

}  // namespace vexo::downloader
