/*
 * Makes the time and text parts of file names, both without '@', which callers can use as a
 * separator.
 */
#include "FileNameParts.h"

#include "common/UtcTime.h"

namespace vexo {

std::string FileNameTime(std::chrono::system_clock::time_point time) { return UtcTimeText(time, "%Y%m%dT%H%M%S"); }

std::string FileNamePart(std::string text) {
    for (char& c : text) {
        // Each byte of a UTF-8 character outside ASCII becomes its own '_'.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) c = '_';
    }
    return text;
}

}  // namespace vexo
