/*
 * Formats a time in UTC in two parts, since strftime has no fraction of a second.
 */
#include "UtcTime.h"

#include <cstdio>
#include <ctime>

namespace vexo {

std::string UtcTimeText(std::chrono::system_clock::time_point time, const char* secondsFormat) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // Only the part below a second: a count of 1500 ms gives 500, written as ".500Z".
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, secondsFormat, &utc);
    char withMilliseconds[48];
    std::snprintf(withMilliseconds, sizeof withMilliseconds, "%s.%03dZ", text, static_cast<int>(milliseconds));
    return withMilliseconds;
}

}  // namespace vexo
