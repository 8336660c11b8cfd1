// The device presence probe: is a device of vendor 0x2047 attached, and does
// it run its application firmware or its bootstrap loader? It reads the
// platform's list of input devices and opens nothing.
#pragma once

#include <cstdint>
#include <string>

#include "facts/DeviceFacts.h"

namespace vexo::downloader {

class InputDeviceSource;

// Returns 0 when no HID device of vendor 0x2047 was found or the list cannot
// be read, 0x0200 when the device runs its bootstrap loader, and otherwise the
// product identifier of the device, which then runs application firmware. The
// first matching device in list order wins. Prints its lines to standard
// output, each line ended by a newline and a flush. Keeps no state. With a
// keypad port, only the keypad on that port counts (MakePlatformInputDeviceSource).
std::uint32_t ProbeDevice(const std::string& keypadPort = {});
// The same over a given source.
std::uint32_t ProbeDevice(InputDeviceSource& source);

}  // namespace vexo::downloader
