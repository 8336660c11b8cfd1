// The virtual keypads' libudev devices (Udev.cpp), for the monitor's events
// (UdevMonitor.cpp).
#pragma once

#include <string>

struct udev_device;

namespace vexosim {

// A hidraw device of a monitor's event: the listed keypad's node fileName
// with its usb_device parent, and action ("add", "remove"). The caller owns
// one reference.
udev_device* HandEventDevice(const std::string& fileName, const std::string& action);

}  // namespace vexosim
