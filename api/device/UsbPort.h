// The USB port a HID device is plugged into: the keypad's identity across
// its application, its ROM loader and its RAM loader, whose device paths and
// product ids change with every re-enumeration.
#pragma once

#include <string>

namespace vexo {

// The port of the HID device at a path of hid_enumerate, as the system names
// it: on Linux the port chain ("1-1.4": what lsusb -t shows and udev's device
// path ends with), on Windows the first location path of its USB device
// ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)": Device Manager's
// "Location paths"), both the same for a port across re-enumerations; empty
// when it cannot be told.
std::string UsbPortOf(const std::string& hidPath);

}  // namespace vexo
