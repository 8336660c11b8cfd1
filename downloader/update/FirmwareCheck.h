// The firmware file, checked before the device is touched.
#pragma once

#include <optional>

#include "bsl/TiTxt.h"

namespace vexo::downloader {

// The image of path when it names a readable TI-TXT file whose data lies in
// the keypad's flash, outside the locked information segment A: the image
// that the update then writes and verifies. Otherwise prints why not
// ("Filename does not exist\r\n" when there is no such file) and gives
// nothing.
std::optional<vexo::titxt::Image> CheckFirmwareFile(const char* path);

// True when path names a regular file (it may still be unreadable); prints
// nothing.
bool FirmwareFileExists(const char* path);

}  // namespace vexo::downloader
