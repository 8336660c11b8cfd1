// The body of the program once the command line and the product are accepted.
#pragma once

#include "DownloaderOptions.h"

// Finds the keypad, records its settings and switches it into its loader,
// downloads the firmware file (up to retry_count attempts, recovering the
// keypad between them), reconnects to the restarted keypad and writes the
// recorded settings back. In version-only mode it stops once the settings
// are shown. Returns the program's exit code: kExitSuccess or kExitFailure.
int RunUpdate(const DownloaderOptions& options);
