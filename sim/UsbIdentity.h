// The USB strings of the keypad in each mode, as both front ends (the
// hidapi interface and the USB gadget) show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Chip.h"
#include "StateLayout.h"

namespace vexosim {

struct UsbStrings {
    std::string manufacturer;
    std::string product;
    std::string serial;  // empty: no serial number string
};

// The application (product 0x09BF): "Vexo" / "Vexo Keypad" with the serial
// number of its working settings; the loaders: "Texas Instruments" /
// "MSP430 USB BSL" without serial number. While the marker is shown the
// serial number string is kVirtualKeypadMarker in every mode.
UsbStrings UsbStringsOf(Chip& chip, const IdentityState& identity, std::uint16_t productId);

// The HID interfaces the device has under productId, in interface order:
// the application's by its InterfaceLayout, a loader's the vendor one alone.
enum class HidFunction { Vendor, Keyboard };
std::vector<HidFunction> HidFunctionsOf(const IdentityState& identity, std::uint16_t productId);

}  // namespace vexosim
