// vexo_list_keypads: the keypad list (device/KeypadList.h) in the C
// interface's records.
#include <limits>

#include "FixedText.h"
#include "device/KeypadList.h"
#include "vexo.h"

namespace {

void CopyKeypad(const vexo::Keypad& keypad, vexo_keypad_info& info) {
    vexo::CopyText(info.path, keypad.path);
    vexo::CopyText(info.port, keypad.port);
    info.in_loader = keypad.inLoader ? 1 : 0;
    vexo::CopyText(info.serial_number, keypad.serialNumber);
    vexo::CopyText(info.firmware_version, keypad.firmwareVersion);
}

}  // namespace

extern "C" int32_t vexo_list_keypads(vexo_keypad_info* keypads, int32_t capacity) {
    // Null with a capacity of 0 is valid and asks only for the count.
    if (capacity < 0 || (keypads == nullptr && capacity > 0)) return VEXO_INVALID_PARAMETER;
    try {
        std::vector<vexo::Keypad> attached = vexo::AttachedKeypads();
        // The check above has ruled out a negative capacity, which this cast would turn into a
        // huge one.
        const std::size_t filled = std::min(attached.size(), static_cast<std::size_t>(capacity));
        for (std::size_t i = 0; i < filled; ++i) {
            // Only keypads that get a record are asked for their identity.
            vexo::ReadKeypadIdentity(attached[i]);  // a keypad that does not answer is listed without
            CopyKeypad(attached[i], keypads[i]);
        }
        // Returns how many are attached, not how many were filled: with three keypads and a
        // capacity of 2, two records are written and the result is 3. A larger result than
        // capacity tells the caller to retry with more room.
        return static_cast<int32_t>(
            std::min(attached.size(), static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
    } catch (...) {
        return VEXO_UNKNOWN_ERROR;
    }
}
