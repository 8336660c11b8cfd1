// The run's transcript: what it wrote to standard output, which --all and
// the station send into a log file per keypad. One implementation per
// platform of TranscriptFile.
#pragma once

#include <optional>
#include <string>

namespace vexo::downloader {

// The path of the regular file that standard output goes to (a log); nothing
// for a terminal, a pipe or a device.
std::optional<std::string> TranscriptFile();

// False when a write to standard output has failed so far (a full or
// read-only folder under the log): the transcript is not whole.
bool TranscriptWhole();

}  // namespace vexo::downloader
