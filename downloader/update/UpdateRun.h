// The body of the program once the command line and the product are accepted.
#pragma once

#include <optional>

#include "options/DownloaderOptions.h"
#include "device/KeypadList.h"
#include "KeypadReadings.h"
#include "bsl/TiTxt.h"

namespace vexo::downloader {

// Finds the keypad, records its settings and switches it into its loader,
// downloads the firmware file (up to retry_count attempts, recovering the
// keypad between them), reconnects to the restarted keypad and writes the
// recorded settings back. In version-only mode it stops once the settings
// are shown. Returns the program's exit code: kDownloaderSucceeded or kDownloaderFailed.
// The run keeps to the keypad that choice names (KeypadTarget.h); readings
// gets its port and what it said of itself before and after.
int RunUpdate(const DownloaderOptions& options, const vexo::KeypadChoice& choice, KeypadReadings& readings);

// Whether an update may start: a firmware file that cannot be used, or a
// retry count that allows no attempt, is refused (with its message) before
// any keypad leaves its application; image is then the checked file's. True
// in version-only mode, image left as it is.
bool UpdateMayStart(const DownloaderOptions& options, std::optional<vexo::titxt::Image>& image);

}  // namespace vexo::downloader
