// The usual reason on Linux why an attached keypad cannot be opened.
#pragma once

#include <cstdint>

namespace vexo::downloader {

// When a device of vendor 0x2047 with productId shows in the enumeration but
// cannot be opened for lack of permission on its hidraw node, prints once per
// run how to grant it (the udev rule). Prints nothing otherwise.
void HintIfKeypadNotPermitted(std::uint16_t productId);

}  // namespace vexo::downloader
