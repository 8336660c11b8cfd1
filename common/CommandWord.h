// A word of a command line printed for a person to run: as it is when the
// shell takes it so, else quoted as the platform's shell wants it (one file
// per platform: POSIX shell quotes on Linux, cmd's and PowerShell's double
// quotes on Windows).
#pragma once

#include <string>

std::string CommandWord(const std::string& text);
