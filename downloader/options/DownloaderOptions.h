// The run options of ZintalDownloaderUtility, read from its command line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo::downloader {

// Field sizes include the terminator.
inline constexpr std::size_t kProductFieldSize = 50;
inline constexpr std::size_t kFileNameFieldSize = 200;

struct DownloaderOptions {
    char product[kProductFieldSize] = {};
    char file_name[kFileNameFieldSize] = {};
    std::int32_t version_only = 0;   // 1: connect, print the settings and stop
    std::int32_t retry_count = 2;    // download attempts
    std::int32_t delay_seconds = 3;  // wait after the switch into the loader
    bool watch_keypad = false;       // end each wait once the keypad is there (--watch)
};

// Exit codes of the program: 1 is success, the reverse of the common rule
// (and of vexo-settings' kExitSuccess), hence names of their own.
inline constexpr int kDownloaderSucceeded = 1;
inline constexpr int kDownloaderFailed = 0;

}  // namespace vexo::downloader
