#include "UsbIdentity.h"

namespace vexosim {

UsbStrings UsbStringsOf(Chip& chip, const IdentityState& identity, std::uint16_t productId) {
    UsbStrings strings = productId == kApplicationProductId
                             ? UsbStrings{"Vexo", "Vexo Keypad", chip.application().working().serial_number}
                             : UsbStrings{"Texas Instruments", "MSP430 USB BSL", ""};
    if (identity.marker_hidden == 0) strings.serial = kVirtualKeypadMarker;
    return strings;
}

}  // namespace vexosim
