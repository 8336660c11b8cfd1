// vexo_list_keypads: the keypad list (device/KeypadList.h) in the C
// interface's records.
#include <atomic>
#include <limits>
#include <new>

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

// As ReadKeypadIdentity, through a handle of the C interface, which prints
// nothing unless the caller set a sink.
void ReadIdentity(vexo::Keypad& keypad) {
    if (keypad.inLoader) return;
    vexo_keypad* handle = vexo_create();
    if (handle == nullptr) throw std::bad_alloc();
    vexo_settings settings{};
    if (vexo_connect_path(handle, VEXO_VENDOR_ID, VEXO_APPLICATION_PRODUCT_ID, keypad.path.c_str()) == VEXO_SUCCESS &&
        vexo_get_device_status(handle, &settings, VEXO_DEFAULT_TIMEOUT_MS) == VEXO_SUCCESS) {
        keypad.serialNumber = settings.serial_number;
        keypad.firmwareVersion = settings.version;
    }
    vexo_destroy(handle);
}

}  // namespace

extern "C" int32_t vexo_list_keypads(vexo_keypad_info* keypads, int32_t capacity) {
    if (capacity < 0 || (keypads == nullptr && capacity > 0)) return VEXO_INVALID_PARAMETER;
    try {
        std::vector<vexo::Keypad> attached = vexo::AttachedKeypads();
        const std::size_t count = attached.size();
        // Those that fit are read, all at once; one that does not answer is listed without.
        std::vector<vexo::Keypad> filled(attached.begin(),
                                         attached.begin() + std::min(count, static_cast<std::size_t>(capacity)));
        std::atomic<bool> outOfMemory{false};
        vexo::AskKeypadsAtOnce(filled, [&outOfMemory](vexo::Keypad& keypad) {
            try {
                ReadIdentity(keypad);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
            }
        });
        if (outOfMemory) throw std::bad_alloc();
        for (std::size_t i = 0; i < filled.size(); ++i) CopyKeypad(filled[i], keypads[i]);
        return static_cast<int32_t>(std::min(count, static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
    } catch (...) {
        return VEXO_UNKNOWN_ERROR;
    }
}
