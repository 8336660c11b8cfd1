#include "KeypadTarget.h"

#include <algorithm>

#include "facts/DeviceFacts.h"
#include "messages/FailureCause.h"
#include "device/HidPaths.h"
#include "LoaderGuard.h"
#include "device/UsbPort.h"

namespace vexo::downloader {

std::vector<std::string> KeypadTarget::Narrow(std::vector<std::string> paths, KeypadUse use) const {
    paths.erase(std::remove_if(paths.begin(), paths.end(),
                               [this, use](const std::string& path) {
                                   return usbPort.empty() || vexo::UsbPortOf(path) != usbPort ||
                                          (use == KeypadUse::Change && !MayChangeKeypadAt(path));
                               }),
                paths.end());
    return paths;
}

std::vector<std::string> KeypadTarget::LoaderPaths() const {
    return Narrow(vexo::KeypadPaths(vexo::kVendorId, vexo::kLoaderProductId), KeypadUse::Change);
}

bool KeypadTarget::Connect(VexoApi& keypad, std::uint16_t productId, KeypadUse use) const {
    const std::vector<std::string> paths = Narrow(vexo::KeypadPathsWithIds(vexo::kVendorId, productId), use);
    // An empty path opens nothing and prints the same lines as a device
    // that is not there.
    return keypad.InitialiseOvrinUSBDeviceAtPath(vexo::kVendorId, productId, paths.empty() ? "" : paths[0].c_str());
}

bool KeypadTarget::IsTheRunsKeypad(const std::string& reportedSerialNumber, const std::string& step) const {
    if (reportedSerialNumber.empty() || knownSerialNumber.empty() || reportedSerialNumber == knownSerialNumber)
        return true;
    ReportCause(step, "the keypad on USB port " + usbPort + " says its serial number is \"" + reportedSerialNumber +
                          "\", not \"" + knownSerialNumber +
                          "\": it is another keypad than this run's, and it is left as it is");
    return false;
}

}  // namespace vexo::downloader
