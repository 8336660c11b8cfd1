// Whether this user may open the keypad, and how to grant it: shared by the
// downloader and vexo-settings.
#pragma once

#include <cstdint>
#include <string>

namespace vexo {

// True when a device of vendor 0x2047 with productId shows in hidapi's
// enumeration but cannot be opened for lack of permission on its hidraw node.
bool KeypadAttachedButNotPermitted(std::uint16_t productId);

// How to grant access (the udev rule), one line without a line end.
std::string KeypadAccessHint(std::uint16_t productId);

}  // namespace vexo
