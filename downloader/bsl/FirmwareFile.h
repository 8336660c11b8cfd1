#pragma once

#include <optional>
#include <string>

#include "TiTxt.h"

namespace vexo::titxt {

// The whole text of a firmware file, or nothing when it cannot be read or is
// larger than any TI-TXT text of the 24-bit address space could be.
std::optional<std::string> ReadFirmwareText(const char* path);

// Holds the image that the firmware check accepted, under the path it was
// read from, for the rest of the process. From then on the loader layer's
// file functions serve that image for that path instead of reading the file
// again, so what is erased, written and verified is what was checked,
// whatever becomes of the file on disk. A later call replaces the image.
void KeepCheckedImage(const char* path, Image image);
// The image kept for path, or null when none is.
const Image* CheckedImage(const char* path);

}  // namespace vexo::titxt
