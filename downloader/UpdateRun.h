// The body of the program once the command line and the product are accepted.
#pragma once

#include "DownloaderOptions.h"

// Returns the program's exit code: kExitSuccess or kExitFailure.
//
// This build carries the version-only run: the probe, the settings capture and
// the device's settings. A run that asks for a firmware update says that the
// update is not available in this build, touches no device and fails.
int RunUpdate(const DownloaderOptions& options);
