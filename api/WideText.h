#pragma once

#include <cstddef>
#include <string>

namespace vexo {

// Converts a device's wide text to the narrow UTF-8 text of the system, at
// most capacity - 1 bytes (whole characters only); a character that has no
// narrow form becomes a blank.
std::string NarrowText(const wchar_t* text, std::size_t capacity);

}  // namespace vexo
