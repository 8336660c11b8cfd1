// The USB port a HID device is plugged into: the keypad's identity across
// its application, its ROM loader and its RAM loader, whose device paths and
// product ids change with every re-enumeration.
#pragma once

#include <string>

namespace vexo {

// The port chain of the HID device at a path of hid_enumerate, as Linux
// names it ("1-1.4": what lsusb -t shows and udev's device path ends with);
// empty when it cannot be told.
std::string UsbPortOf(const std::string& hidPath);

}  // namespace vexo
