// The record of one keypad's run that --report FILE appends: one JSON object
// on one line. Its members are a stable format (the man page lists them);
// kRecordFormat changes when a member changes its meaning or goes away.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "update/KeypadReadings.h"

namespace vexo::downloader {

inline constexpr int kRecordFormat = 1;

struct RunRecord {
    std::chrono::system_clock::time_point began;
    std::chrono::system_clock::time_point ended;
    bool versionOnly = false;
    KeypadReadings keypad;
    std::string firmwareFile;                   // as the command line gave it; empty with -v
    std::optional<std::string> firmwareSha256;  // of its bytes at the start, when readable
    bool succeeded = false;
    std::optional<int> exitCode;  // nothing when the run did not exit by itself
    std::vector<std::string> causes;
    std::optional<std::string> logFile;
};

// The record as one line of JSON with its "\n".
std::string FormatRunRecord(const RunRecord& record);

// The SHA-256 of the firmware file at path, nothing when it cannot be read.
std::optional<std::string> FirmwareFileSha256(const char* path);

// time as "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC).
std::string RecordTime(std::chrono::system_clock::time_point time);

}  // namespace vexo::downloader
