#pragma once

#include <cstddef>
#include <string>

namespace vexo {

// Converts a device's wide text to the system's narrow text (UTF-8 on
// Linux, the console's code page on Windows: one file per platform), at
// most capacity - 1 bytes (whole characters only); a character that has no
// narrow form becomes a blank.
std::string NarrowText(const wchar_t* text, std::size_t capacity);

// A file name as the programs take it (UTF-8: Linux's, and on Windows the
// process's code page through the programs' manifests) in the form in which
// the device's texts are printed.
std::string FileNameText(const char* name);

}  // namespace vexo
