// One argument of a Windows command line, quoted so that the C runtime's
// parser of the child reads it back as it stands: backslashes are doubled
// only before a quotation mark, which is escaped, and before the closing one.
#pragma once

#include <string>

namespace vexo::downloader {

inline std::string QuotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

}  // namespace vexo::downloader
