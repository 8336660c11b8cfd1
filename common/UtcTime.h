// A time in UTC to the millisecond, as the programs' file names and records
// write it.
#pragma once

#include <chrono>
#include <string>

namespace vexo {

// time in UTC: secondsFormat (strftime's, down to the seconds), then
// ".mmmZ".
std::string UtcTimeText(std::chrono::system_clock::time_point time, const char* secondsFormat);

}  // namespace vexo
