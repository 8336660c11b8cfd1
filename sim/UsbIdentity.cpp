/*
 * Derives the strings and interfaces shown to the host from the product id and the stored
 * identity; an id other than the application's counts as a loader.
 */
#include "UsbIdentity.h"

namespace vexosim {

UsbStrings UsbStringsOf(Chip& chip, const IdentityState& identity, std::uint16_t productId) {
    UsbStrings strings = productId == kApplicationProductId
                             ? UsbStrings{"Vexo", "Vexo Keypad", chip.application().working().serial_number}
                             : UsbStrings{"Texas Instruments", "MSP430 USB BSL", ""};
    // Set after the choice above, so the marker also replaces a loader's empty serial.
    if (identity.marker_hidden == 0) strings.serial = kVirtualKeypadMarker;
    return strings;
}

std::vector<HidFunction> HidFunctionsOf(const IdentityState& identity, std::uint16_t productId) {
    if (productId != kApplicationProductId) return {HidFunction::Vendor};
    switch (static_cast<InterfaceLayout>(identity.interfaces)) {
    case InterfaceLayout::Single:
        return {HidFunction::Vendor};
    case InterfaceLayout::VendorFirst:
        return {HidFunction::Vendor, HidFunction::Keyboard};
    case InterfaceLayout::KeyboardFirst:
        return {HidFunction::Keyboard, HidFunction::Vendor};
    }
    // A stored byte that matches no layout ends here, treated like Single.
    return {HidFunction::Vendor};
}

}  // namespace vexosim
