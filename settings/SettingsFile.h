// The settings document in a file.
#pragma once

#include <string>

#include "VexoApi.h"

namespace vexosettings {

// A settings document is a few hundred bytes; anything beyond this is no
// settings document.
inline constexpr std::size_t kMaxDocumentBytes = 64 * 1024;

// Reads and checks the document in path. False with one line naming the
// file (and the line that is wrong, "FILE:LINE: ...") otherwise.
bool ReadSettingsFile(const std::string& path, DEVICE_INFO& settings, std::string& error);

// Writes the document of settings to path atomically: into a new file beside
// it, which then replaces path, so that path holds either its old content or
// the whole document. False with one line naming the cause otherwise, and
// nothing left behind.
bool WriteSettingsFile(const std::string& path, const DEVICE_INFO& settings, std::string& error);

}  // namespace vexosettings
