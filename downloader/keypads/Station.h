// ZintalDownloaderUtility --station: waits for keypads and updates each one
// as it is plugged in, each in a run of its own (KeypadRuns.h) while the
// others go on. A keypad is new when it appears on a port that has none: its
// own re-enumerations during its run do not count, and after its run its
// port is taken again only once the keypad has gone from it. Keypads found
// in their loader are updated too, and so are those attached when the
// station starts. Ctrl-C or SIGTERM: no new run starts, the running ones
// finish, then the summary; a second one says which keypads are still
// running and how to recover them, and ends the station at once (the runs
// go on to their ends by themselves).
#pragma once

#include <string>
#include <vector>

#include "options/DownloaderOptions.h"
#include "ManyKeypads.h"
#include "report/ReportFile.h"

namespace vexo::downloader {

// After the checks that would fail every run (UpdateMayStart); each run is
// this program with arguments and --port PORT. Returns the program's exit
// code: kDownloaderSucceeded when every run succeeded.
int RunStation(const DownloaderOptions& options, const std::vector<std::string>& arguments, ReportFile* report);

// What a second Ctrl-C says of the runs still going, and how to recover
// their keypads should one be interrupted.
std::string StillRunningLine(const std::vector<KeypadToUpdate>& running, const DownloaderOptions& options);

}  // namespace vexo::downloader
