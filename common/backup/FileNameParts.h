// Parts of the names of the files the downloader makes (its settings backups,
// the logs of many keypads at once).
#pragma once

#include <chrono>
#include <string>

namespace vexo {

// time in UTC to the millisecond, so that names sort by time:
// YYYYMMDDTHHMMSS.mmmZ.
std::string FileNameTime(std::chrono::system_clock::time_point time);

// text with every character other than letters, digits, '.', '-' and '_'
// made '_': safe in a file name on every platform.
std::string FileNamePart(std::string text);

}  // namespace vexo
