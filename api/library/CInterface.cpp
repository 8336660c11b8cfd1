// The C interface (vexo.h) over the VexoApi class: one object per handle.
#include <cstring>
#include <new>

#include <string>

#include "Connection.h"
#include "facts/DeviceFacts.h"
#include "FixedText.h"
#include "VexoApi.h"
#include "protocol/MessageHeader.h"
#include "vexo.h"

// Puts plain C functions over the C++ class: each handle owns one VexoApi object, built so that
// its lines go only to a sink the caller has set. A call passes a null check and, for commands, a
// check of the time-out and values, then runs a lambda on the object and returns its code. Refused
// arguments are recorded on the object's connection, so the last-error and last-cause functions
// report them like failed commands. Successful status reads also store the firmware version here,
// which later decides how long a serial number may be.
struct vexo_keypad {
    VexoApi api{VexoApi::LineOutput::kSetSinkOnly};
    // The keypad's firmware version once a status read has told it: the
    // serial number's room depends on it, and it stays for the handle's
    // life (a firmware update restarts the keypad, and the handle cannot
    // follow it).
    std::optional<std::string> firmwareVersion;

    // Refuses a call's argument before anything is sent, as the class
    // refuses its own.
    std::int32_t Refuse() {
        // A refused call runs no method of the class, so the code and the cause are stored here
        // directly; otherwise vexo_last_error and vexo_last_cause would still describe an earlier
        // failure.
        api.connection->lastError = VexoApi::INVALID_PARAMETER;
        api.connection->lastCause = VEXO_CAUSE_INVALID_ARGUMENT;
        return VEXO_INVALID_PARAMETER;
    }
};

namespace {

// Taking both sides as int32_t compares enumerators of unrelated enum types by value, without a
// direct comparison between two different enums.
constexpr bool Same(std::int32_t a, std::int32_t b) { return a == b; }
// The functions below pass the class's codes through untranslated, so the build must stop if the
// two lists ever differ.
static_assert(Same(VEXO_SUCCESS, VexoApi::SUCCESS) && Same(VEXO_NOT_CONNECTED, VexoApi::NOT_CONNECTED) &&
              Same(VEXO_TIMEOUT, VexoApi::TIMEOUT) && Same(VEXO_WRITE_FAILED, VexoApi::WRITE_FAILED) &&
              Same(VEXO_UNKNOWN_ERROR, VexoApi::UNKNOWN_ERROR) && Same(VEXO_NULL_SETTINGS, VexoApi::NULL_DEVICE_INFO) &&
              Same(VEXO_REPLY_PARSE_FAILED, VexoApi::REPLY_PARSE_FAILED) &&
              Same(VEXO_UNKNOWN_MESSAGE_TYPE, VexoApi::UNKNOWN_MESSAGE_TYPE) &&
              Same(VEXO_MUTEX_TIMEOUT, VexoApi::MUTEX_TIMEOUT) &&
              Same(VEXO_INVALID_PARAMETER, VexoApi::INVALID_PARAMETER));
static_assert(Same(VEXO_VENDOR_ID, vexo::kVendorId) && Same(VEXO_APPLICATION_PRODUCT_ID, vexo::kApplicationProductId) &&
              Same(VEXO_LOADER_PRODUCT_ID, vexo::kLoaderProductId) &&
              Same(VEXO_DEFAULT_TIMEOUT_MS, vexo::kCommandTimeoutMs));
// Every text a status message can carry fits its field.
static_assert(VEXO_TEXT_CAPACITY == vexo::MessageHeader::kMaxStatusText + 1);
// CopySettings copies the table with the size of the destination, so a shorter source array would
// be read past its end.
static_assert(VEXO_CODE_TABLE_LENGTH == sizeof DEVICE_INFO::code_table);

// Leaves jack_status alone, because a status read does not supply it and the caller's value has to
// survive.
void CopySettings(const DEVICE_INFO& info, vexo_settings& settings) {
    settings.led_level = info.led_level;
    settings.keypad_table = info.keypad_table;
    settings.led_state_jack_in = info.led_state_jack_in;
    settings.led_state_jack_out = info.led_state_jack_out;
    settings.dim_state_jack_in = info.dim_state_jack_in;
    settings.dim_state_jack_out = info.dim_state_jack_out;
    std::memcpy(settings.code_table, info.code_table, sizeof settings.code_table);
    vexo::CopyText(settings.version, info.version);
    vexo::CopyText(settings.serial_number, info.serial_number);
}

// Runs command on the handle's object; a null handle is an invalid argument.
template <class Command>
std::int32_t OnHandle(vexo_keypad* keypad, Command&& command) {
    // With no handle there is nowhere to record the failure, so it shows only in the return value.
    if (keypad == nullptr) return VEXO_INVALID_PARAMETER;
    return command(keypad->api);
}

// The same for a command with a time-out and values to check first: a
// negative time-out or a value the keypad cannot hold is refused before
// anything is sent.
template <class Command>
std::int32_t OnHandleChecked(vexo_keypad* keypad, std::int32_t timeoutMs, bool valuesFit, Command&& command) {
    // The null check must come first, since Refuse writes through the handle. The caller has
    // already evaluated valuesFit by then, so that expression must not itself dereference the
    // handle or an unchecked pointer.
    if (keypad == nullptr) return VEXO_INVALID_PARAMETER;
    if (timeoutMs < 0 || !valuesFit) return keypad->Refuse();
    return command(keypad->api);
}

// Reads the status on the handle, keeping the firmware version it tells.
std::int32_t ReadStatus(vexo_keypad& keypad, DEVICE_INFO& info, std::int32_t timeoutMs) {
    const std::int32_t result = keypad.api.GetDeviceStatus(&info, timeoutMs);
    // Stored on success only: a failed read keeps the version already known, or leaves it empty so
    // that the next capacity query asks the keypad again.
    if (result == VEXO_SUCCESS) keypad.firmwareVersion = info.version;
    return result;
}

// The serial number's room on the handle's keypad, or a negative code.
std::int32_t SerialCapacity(vexo_keypad& keypad, std::int32_t timeoutMs) {
    if (!keypad.firmwareVersion) {
        DEVICE_INFO info;
        const std::int32_t result = ReadStatus(keypad, info, timeoutMs);
        if (result != VEXO_SUCCESS) return result;
    }
    // SerialRoom stops at 0, so a negative result can only be an error code. A version of 5
    // characters leaves 24 - 5 = 19; one of 24 or more leaves 0, which is still a valid capacity.
    return static_cast<std::int32_t>(vexo::SerialRoom(keypad.firmwareVersion->size()));
}

}  // namespace

extern "C" {

vexo_keypad* vexo_create(void) {
    try {
        // If the object's constructor throws, the new expression releases the handle's memory
        // itself. The exception is caught here because it must not cross into C callers.
        return new vexo_keypad;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Deleting a null pointer does nothing. Otherwise the member object's destructor stops the worker
// and closes the device before the handle's memory is freed.
void vexo_destroy(vexo_keypad* keypad) { delete keypad; }

int32_t vexo_connect(vexo_keypad* keypad, int vendor_id, int product_id) {
    return OnHandle(keypad, [&](VexoApi& api) {
        return api.InitialiseOvrinUSBDevice(vendor_id, product_id) ? VEXO_SUCCESS : VEXO_NOT_CONNECTED;
    });
}

int32_t vexo_connect_path(vexo_keypad* keypad, int vendor_id, int product_id, const char* path) {
    return OnHandle(keypad, [&](VexoApi& api) {
        // Returned without Refuse, so this refusal is not recorded on the handle.
        if (path == nullptr) return VEXO_INVALID_PARAMETER;
        return api.InitialiseOvrinUSBDeviceAtPath(vendor_id, product_id, path) ? VEXO_SUCCESS : VEXO_NOT_CONNECTED;
    });
}

int32_t vexo_get_device_status(vexo_keypad* keypad, vexo_settings* settings, int32_t timeout_ms) {
    return OnHandleChecked(keypad, timeout_ms, true, [&](VexoApi& api) {
        // The null goes on to the class so that the caller gets its dedicated code,
        // VEXO_NULL_SETTINGS, and not the general invalid-parameter one. A negative time-out is
        // refused before this point and takes precedence.
        if (settings == nullptr) return api.GetDeviceStatus(nullptr, timeout_ms);
        // Reading into a local record keeps *settings untouched when the command fails.
        DEVICE_INFO info;
        const std::int32_t result = ReadStatus(*keypad, info, timeout_ms);
        if (result == VEXO_SUCCESS) CopySettings(info, *settings);
        return result;
    });
}

int32_t vexo_get_jack_status(vexo_keypad* keypad, int* jack_status, int32_t timeout_ms) {
    // No value is checked here: the class refuses a null jack_status itself.
    return OnHandleChecked(keypad, timeout_ms, true,
                           [&](VexoApi& api) { return api.GetJackStatus(jack_status, timeout_ms); });
}

int32_t vexo_set_led_level(vexo_keypad* keypad, int level, int32_t timeout_ms) {
    return OnHandleChecked(keypad, timeout_ms, vexo::IsByteValue(level),
                           [&](VexoApi& api) { return api.SetLedLevel(level, timeout_ms); });
}

int32_t vexo_set_led_jack_state(vexo_keypad* keypad, int jack, int led_state, int dim_state, int32_t timeout_ms) {
    // All three values are tested before the command is queued: jack 3, or a state of 256, makes
    // the whole call fail with nothing sent.
    const bool fit = vexo::IsJack(jack) && vexo::IsByteValue(led_state) && vexo::IsByteValue(dim_state);
    return OnHandleChecked(keypad, timeout_ms, fit,
                           [&](VexoApi& api) { return api.SetLedJackState(jack, led_state, dim_state, timeout_ms); });
}

int32_t vexo_load_code_table(vexo_keypad* keypad, const uint8_t* table, int length, int32_t timeout_ms) {
    // The class checks the pointer and the length, so only the time-out is tested here. The cast
    // below merely views the same bytes as char.
    return OnHandleChecked(keypad, timeout_ms, true, [&](VexoApi& api) {
        return api.LoadCodeTable(reinterpret_cast<const char*>(table), length, timeout_ms);
    });
}

int32_t vexo_set_keypad_table(vexo_keypad* keypad, int table, int32_t timeout_ms) {
    return OnHandleChecked(keypad, timeout_ms, vexo::IsKeypadTable(table),
                           [&](VexoApi& api) { return api.SetKeypadTable(table, timeout_ms); });
}

int32_t vexo_set_serial_number(vexo_keypad* keypad, const char* serial_number, int32_t timeout_ms) {
    return OnHandleChecked(keypad, timeout_ms, serial_number != nullptr, [&](VexoApi& api) {
        // May send a status command first, and each of the two commands gets the full timeout_ms,
        // so a first call can take about twice that long.
        const std::int32_t capacity = SerialCapacity(*keypad, timeout_ms);
        if (capacity < 0) return capacity;
        // The limit is in bytes, without the terminator: with a 5-character version, 19 bytes are
        // accepted and 20 refused. The null test above has already run, so strlen is given a real
        // pointer.
        if (std::strlen(serial_number) > static_cast<std::size_t>(capacity)) return keypad->Refuse();
        return api.SetSerialNumber(serial_number, timeout_ms);
    });
}

int32_t vexo_serial_number_capacity(vexo_keypad* keypad, int32_t timeout_ms) {
    return OnHandleChecked(keypad, timeout_ms, true, [&](VexoApi&) { return SerialCapacity(*keypad, timeout_ms); });
}

int32_t vexo_write_default_to_flash(vexo_keypad* keypad, int32_t timeout_ms) {
    return OnHandleChecked(keypad, timeout_ms, true, [&](VexoApi& api) { return api.WriteDefaultToFlash(timeout_ms); });
}

int32_t vexo_reset_to_factory_default(vexo_keypad* keypad, int32_t timeout_ms) {
    // Uses the confirmed variant because ResetToFactoryDefault returns 0 once the reset is queued,
    // which would hide a missing acknowledgement and ignore timeout_ms.
    return OnHandleChecked(keypad, timeout_ms, true,
                           [&](VexoApi& api) { return api.ResetToFactoryDefaultConfirmed(timeout_ms); });
}

int32_t vexo_start_bsl(vexo_keypad* keypad, int32_t timeout_ms) {
    return OnHandleChecked(keypad, timeout_ms, true, [&](VexoApi& api) { return api.StartBSL(timeout_ms); });
}

int32_t vexo_last_error(vexo_keypad* keypad) {
    // Goes through OnHandle, not the checked form, so asking for the last error never records a
    // new one.
    return OnHandle(keypad, [](VexoApi& api) { return api.GetErrorCode(); });
}

int32_t vexo_last_cause(vexo_keypad* keypad) {
    return OnHandle(keypad, [](VexoApi& api) { return api.GetLastCause(); });
}

const char* vexo_version(void) { return VEXO_VERSION_TEXT; }

int32_t vexo_version_numbers(int32_t* major, int32_t* minor, int32_t* patch) {
    // Each part is optional, so a caller that wants only the combined number can pass three null
    // pointers.
    if (major) *major = VEXO_VERSION_MAJOR;
    if (minor) *minor = VEXO_VERSION_MINOR;
    if (patch) *patch = VEXO_VERSION_PATCH;
    return VEXO_VERSION_NUMBER;
}

}  // extern "C"
