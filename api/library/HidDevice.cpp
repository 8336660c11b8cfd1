// The device boundary of a connection: all its hidapi calls are in this file
// (the enumeration that chooses its device is device/HidPaths.cpp's).
#include "console/Console.h"
#include "ExceptionBarrier.h"
#include "Connection.h"
#include "device/HidPaths.h"
#include "text/WideText.h"

namespace {

constexpr std::size_t kTextCapacity = 260;

// The device's text, or "Unable To Find" when it does not give it.
template <class Getter>
std::string ReadDeviceText(hid_device* device, Getter getter) {
    wchar_t wide[kTextCapacity] = {};
    if (getter(device, wide, kTextCapacity) != 0) return "Unable To Find";
    wide[kTextCapacity - 1] = L'\0';
    return vexo::NarrowText(wide, kTextCapacity);
}

// The device at path when it has the ids; the path may have been given to
// another device since it was listed.
hid_device* OpenPathWithIds(const std::string& path, unsigned short vendorId, unsigned short productId) {
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) return nullptr;
    const hid_device_info* info = hid_get_device_info(device);
    if (info != nullptr && info->vendor_id == vendorId && info->product_id == productId) return device;
    hid_close(device);
    return nullptr;
}

// The path that hid_open would open, but of a keypad with several
// interfaces its own, vendor-defined one rather than the first enumerated;
// empty when there is none.
std::string FirstKeypadPath(std::uint16_t vendorId, std::uint16_t productId) {
    const std::vector<std::string> paths = vexo::KeypadPathsWithIds(vendorId, productId);
    return paths.empty() ? std::string() : paths.front();
}

}  // namespace

bool VexoApi::Connection::OpenDevice() {
    Say("vid %d pid %d \r\n", vendorId, productId);
    const auto vid = static_cast<std::uint16_t>(vendorId & 0xFFFF);
    const auto pid = static_cast<std::uint16_t>(productId & 0xFFFF);
    const std::string path = devicePath ? *devicePath : FirstKeypadPath(vid, pid);
    if (devicePath) {
        device = OpenPathWithIds(path, vid, pid);
    } else {
        device = path.empty() ? nullptr : hid_open_path(path.c_str());
    }
    if (device == nullptr) {
        productText = "None";
        manufacturerText = "None";
        Say("manufacture none\r\n");
        return false;
    }
    manufacturerText = ReadDeviceText(device, hid_get_manufacturer_string);
    Say("manufacture %s\r\n", manufacturerText.c_str());
    productText = ReadDeviceText(device, hid_get_product_string);
    Say("product %s\r\n", productText.c_str());
    // Kept from the defined open sequence; the worker reads with
    // hid_read_timeout, which the mode does not change.
    hid_set_nonblocking(device, 1);
    turn.Open(path);
    return true;
}

void VexoApi::Connection::CloseDevice() {
    vexo::GuardBool(lastError, [this] {
        ReleaseDevice();
        hid_exit();
        return true;
    });
}

void VexoApi::Connection::ReleaseDevice() {
    if (device == nullptr) return;
    turn.Close();
    hid_close(device);
    device = nullptr;
}

bool VexoApi::Connection::WriteReport(const std::uint8_t* report) {
    return hid_write(device, report, vexo::kReportSize) >= 0;
}

int VexoApi::Connection::ReadReport(std::uint8_t* report, int timeoutMs) {
    return hid_read_timeout(device, report, vexo::kReportSize, timeoutMs);
}
