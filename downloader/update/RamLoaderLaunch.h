#pragma once

#include "RunContext.h"

namespace vexo::downloader {

// Brings the keypad from its built-in USB loader to the RAM loader that the
// program carries and leaves the run's connection to it open: password, image,
// start at 0x2504, reconnect, version check, reset-vector erase. Sets
// passwordRejected when the built-in password is refused (never clears it).
// True when the RAM loader runs, reports the expected version and accepted
// the password.
bool LaunchRamBSL(RunContext& run, bool& passwordRejected);

}  // namespace vexo::downloader
