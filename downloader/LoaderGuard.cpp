#include "LoaderGuard.h"

#include <hidapi.h>

#include <cwchar>

#include "DataItems.h"
#include "DeviceProbe.h"
#include "Output.h"

namespace {

// The serial number string of the virtual keypad (libvexosim.so and
// vexosim-gadget): longer than any serial number a keypad keeps, so no
// real keypad shows it. A copy of the simulator's own: product code never
// includes the simulator's headers.
constexpr const wchar_t* kVirtualKeypadMarker = L"VEXOSIM-VIRTUAL-KEYPAD (not a real keypad)";

bool IsVirtualKeypad(const hid_device_info& device) {
    return device.serial_number != nullptr && std::wcscmp(device.serial_number, kVirtualKeypadMarker) == 0;
}

bool OnlyVirtualKeypadsAttached() {
    hid_device_info* devices = hid_enumerate(vexo::kVendorId, 0);
    bool onlyVirtual = devices != nullptr;
    for (const hid_device_info* d = devices; d != nullptr && onlyVirtual; d = d->next) {
        onlyVirtual = IsVirtualKeypad(*d);
    }
    hid_free_enumeration(devices);
    // Nothing of hidapi's is kept open until the keypad is opened.
    hid_exit();
    return onlyVirtual;
}

}  // namespace

bool MayChangeKeypad() {
    if (!vexo::CarriesStandInRamLoader() || OnlyVirtualKeypadsAttached()) return true;
    Print(
        "This build carries no real RAM bootstrap loader, only the stand-in that runs on the virtual keypad, so it "
        "does not update this keypad; nothing was changed on the keypad. To update it, build with the real image: "
        "cmake -DVEXO_RAM_LOADER_IMAGE=/path/to/RAM_BSL.00.06.05.34.txt (see the README, \"With a real "
        "keypad\").\r\n");
    return false;
}
