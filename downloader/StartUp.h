// Start-up of ZintalDownloaderUtility: options, usage, limits, banner and the
// product check, then the update run.
#pragma once

namespace vexo::downloader {

inline constexpr const char* kProductName = "ZINTAL";
inline constexpr const char* kProgramVersion = "V1.0";

// Returns the program's exit code: kDownloaderSucceeded or kDownloaderFailed.
int RunDownloader(int argc, const char* const argv[]);

}  // namespace vexo::downloader
