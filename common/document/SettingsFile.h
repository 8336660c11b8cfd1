// The settings document in a file.
#pragma once

#include <string>

#include "VexoApi.h"

namespace vexo {

// A settings document is a few hundred bytes; anything beyond this is no
// settings document.
inline constexpr std::size_t kMaxDocumentBytes = 64 * 1024;

// Reads and checks the document in path, which must be a regular file (a
// FIFO, a device or a folder is refused at once). False with one line naming
// the file (and the line that is wrong, "FILE:LINE: ...") otherwise.
bool ReadSettingsFile(const std::string& path, DEVICE_INFO& settings, std::string& error);

// Writes the document of settings to path. A regular file, or a new one, is
// written atomically: into a new file beside it, which then takes its place,
// so that it holds either its old content or the whole document; an
// existing file keeps its owner and permissions and is written only when
// they let the user write it. A symbolic link is written through: the file
// it ends in is replaced (or made) and the link stays. A character device or
// FIFO is written into directly. Anything else (a folder, a block device, a
// socket) is left as it is. False with one line naming the cause otherwise,
// and nothing left behind. toStandardOutput tells whether the document went
// to where the process's standard output goes (/dev/stdout).
bool WriteSettingsFile(const std::string& path, const DEVICE_INFO& settings, bool& toStandardOutput,
                       std::string& error);

}  // namespace vexo
