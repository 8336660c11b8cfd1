// The body of the program once the command line and the product are accepted.
#pragma once

#include "DownloaderOptions.h"
#include "KeypadList.h"

// Finds the keypad, records its settings and switches it into its loader,
// downloads the firmware file (up to retry_count attempts, recovering the
// keypad between them), reconnects to the restarted keypad and writes the
// recorded settings back. In version-only mode it stops once the settings
// are shown. Returns the program's exit code: kExitSuccess or kExitFailure.
// The run keeps to the keypad that choice names (KeypadTarget.h).
int RunUpdate(const DownloaderOptions& options, const vexo::KeypadChoice& choice);
