// ZintalDownloaderUtility --dry-run: the checks of the run and its choice of
// keypads, then for each keypad what the run would do to it. Nothing is
// changed: no switch into the loader, no write, no backup; the keypads are
// only asked for their status, as --list asks them.
#pragma once

#include <string>

#include "options/DownloaderOptions.h"
#include "options/KeypadOptions.h"
#include "ManyKeypads.h"

namespace vexo::downloader {

// Returns kDownloaderSucceeded when the run would go on to every chosen
// keypad (at least one), kDownloaderFailed otherwise.
int RunDryRun(const DownloaderOptions& options, const KeypadOptions& keypadOptions);

// What a run would do to keypad, and whether it would go on.
struct DryRunVerdict {
    std::string what;
    bool wouldGoOn = false;
};

// keypad's line: its port, what it is, and the verdict.
std::string DryRunLine(const KeypadToUpdate& keypad, bool attached, bool inLoader, const DryRunVerdict& verdict);

}  // namespace vexo::downloader
