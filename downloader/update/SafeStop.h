// Requests to stop the program (Ctrl-C, SIGTERM, SIGHUP; on Windows the
// console's Ctrl-C and close events) while it may be changing a keypad: the
// first asks the run to stop where the keypad is safe (it says so once on
// standard error), the second stops it at once. A closed standard output
// never stops it (SIGPIPE is ignored; the write fails instead). One
// implementation per platform.
#pragma once

#include <functional>

namespace vexo::downloader {

// Takes the requests over from the system's default, once per process:
// later calls do nothing. Call it first in a run, before the run starts a
// thread (the signals stay blocked in the threads made after it).
void DeferStopRequests();

// Whether a request has come.
bool StopRequested();

// From then on every request is handed to pass, with its signal's number,
// on a thread of its own, and none stops the program: the parent of many
// keypads passes them on to its children and waits for them.
void PassStopRequestsTo(std::function<void(int)> pass);

}  // namespace vexo::downloader
