#pragma once

#include <optional>
#include <string>

#include "TiTxt.h"

namespace vexo::titxt {

// The whole text of a firmware file, or nothing when it cannot be read or is
// larger than any TI-TXT text of the 24-bit address space could be.
std::optional<std::string> ReadFirmwareText(const char* path);

}  // namespace vexo::titxt
