/*
 * Fills in what a keypad reports about itself, over a connection of its own for each keypad.
 */
#include "KeypadIdentity.h"

#include <new>

#include "facts/DeviceFacts.h"
#include "VexoApi.h"

namespace vexo {

bool ReadKeypadIdentity(Keypad& keypad) {
    if (keypad.inLoader) return true;
    VexoApi api;
    DEVICE_INFO status;
    // The status is asked for only once the connection stands, and the fields are written after
    // both succeed, so a failure leaves keypad as it was.
    if (!api.InitialiseOvrinUSBDeviceAtPath(kVendorId, kApplicationProductId, keypad.path.c_str()) ||
        api.GetDeviceStatus(&status, kCommandTimeoutMs) != 0)
        return false;
    keypad.serialNumber = status.serial_number;
    keypad.firmwareVersion = status.version;
    return true;
}

void ReadKeypadIdentities(std::vector<Keypad>& keypads) {
    AskKeypadsAtOnce(keypads, [](Keypad& keypad) {
        try {
            ReadKeypadIdentity(keypad);
        } catch (const std::bad_alloc&) {
            // listed without, as one that does not answer
        }
    });
}

}  // namespace vexo
