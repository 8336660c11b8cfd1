#include "LoaderGuard.h"

#include <hidapi.h>

#include <cwchar>

#include "data/DataItems.h"
#include "DeviceProbe.h"
#include "console/Console.h"
#include "device/UsbPort.h"

namespace vexo::downloader {

namespace {

// The serial number string of the virtual keypad (libvexosim.so and
// vexosim-gadget): longer than any serial number a keypad keeps, so no
// real keypad shows it. A copy of the simulator's own: product code never
// includes the simulator's headers.
constexpr const wchar_t* kVirtualKeypadMarker = L"VEXOSIM-VIRTUAL-KEYPAD (not a real keypad)";

bool IsVirtualKeypad(const hid_device_info& device) {
    return device.serial_number != nullptr && std::wcscmp(device.serial_number, kVirtualKeypadMarker) == 0;
}

// Whether the devices of vendor 0x2047 that keep passes are all the
// virtual keypad, at least one.
template <class Keep>
bool OnlyVirtualKeypadsAmong(Keep keep) {
    hid_device_info* devices = hid_enumerate(vexo::kVendorId, 0);
    bool any = false;
    bool onlyVirtual = true;
    for (const hid_device_info* d = devices; d != nullptr && onlyVirtual; d = d->next) {
        if (!keep(*d)) continue;
        any = true;
        onlyVirtual = IsVirtualKeypad(*d);
    }
    hid_free_enumeration(devices);
    // Nothing of hidapi's is kept open until the keypad is opened.
    hid_exit();
    return any && onlyVirtual;
}

}  // namespace

bool MayChangeKeypadAt(const std::string& path) {
    return !vexo::CarriesStandInRamLoader() ||
           OnlyVirtualKeypadsAmong([&](const hid_device_info& d) { return path == d.path; });
}

bool GuardLetsChange(const std::string& port) {
    return !vexo::CarriesStandInRamLoader() || OnlyVirtualKeypadsAmong([&](const hid_device_info& d) {
        return port.empty() || vexo::UsbPortOf(d.path) == port;
    });
}

bool MayChangeKeypad(const std::string& port) {
    if (GuardLetsChange(port)) return true;
    Print(
        "This build carries no real RAM bootstrap loader, only the stand-in that runs on the virtual keypad, so it "
        "does not update this keypad; nothing was changed on the keypad. To update it, build with the real image: "
        "cmake -DVEXO_RAM_LOADER_IMAGE=/path/to/RAM_BSL.00.06.05.34.txt (see the README, \"With a real "
        "keypad\").\r\n");
    return false;
}

}  // namespace vexo::downloader
