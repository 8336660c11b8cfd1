#include "KeypadSession.h"

#include <hidapi.h>

#include <optional>
#include <vector>

#include "KeypadAccess.h"
#include "ProgramOutput.h"

namespace vexosettings {

namespace {

using vexo::kApplicationProductId;
using vexo::kLoaderProductId;
using vexo::kVendorId;

const char* ResultText(std::int32_t code) {
    switch (static_cast<VexoApi::RETURN_CODES>(code)) {
    case VexoApi::SUCCESS:
        return "success";
    case VexoApi::NOT_CONNECTED:
        return "the keypad is not connected";
    case VexoApi::TIMEOUT:
        return "no answer from the keypad within 3000 ms (unplugged, or busy?)";
    case VexoApi::WRITE_FAILED:
        return "the command could not be sent to the keypad";
    case VexoApi::UNKNOWN_ERROR:
        return "an unexpected failure inside the VexoApi library";
    case VexoApi::NULL_DEVICE_INFO:
        return "no record for the keypad's settings";
    case VexoApi::REPLY_PARSE_FAILED:
        return "the keypad's answer could not be read";
    case VexoApi::UNKNOWN_MESSAGE_TYPE:
        return "the keypad answered with a message of an unknown type";
    case VexoApi::MUTEX_TIMEOUT:
        return "the library's command queue stayed busy";
    case VexoApi::INVALID_PARAMETER:
        return "the library refused a value";
    }
    return "an unknown code of the VexoApi library";
}

bool LoaderAttached() {
    hid_device_info* devices = hid_enumerate(kVendorId, kLoaderProductId);
    const bool attached = devices != nullptr;
    hid_free_enumeration(devices);
    return attached;
}

}  // namespace

bool KeypadSession::FindChosenKeypad(std::string& path) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    if (!keypadChoice.serialNumber.empty())
        for (vexo::Keypad& keypad : keypads) vexo::ReadKeypadIdentity(keypad);
    const std::optional<vexo::Keypad> chosen = vexo::ChooseKeypad(keypads, keypadChoice);
    if (!chosen) {
        if (keypadChoice.port.empty())
            Complain("no keypad with the serial number %s is attached (vexo-settings --list shows them)",
                     keypadChoice.serialNumber.c_str());
        else
            Complain("no keypad is attached on USB port %s (vexo-settings --list shows them)",
                     keypadChoice.port.c_str());
        return false;
    }
    if (chosen->inLoader) {
        Complain(
            "the keypad on USB port %s runs its bootstrap loader, not its firmware: finish its firmware update "
            "with ZintalDownloaderUtility, then try again",
            chosen->port.c_str());
        return false;
    }
    path = chosen->path;
    return true;
}

bool KeypadSession::Connect() {
    std::string path;
    if (!keypadChoice.byDefault() && !FindChosenKeypad(path)) return false;
    api = std::make_unique<VexoApi>();
    const bool connected = keypadChoice.byDefault()
                               ? api->InitialiseOvrinUSBDevice(kVendorId, kApplicationProductId)
                               : api->InitialiseOvrinUSBDeviceAtPath(kVendorId, kApplicationProductId, path.c_str());
    if (connected) return true;
    // The object keeps retrying the open in the background: it goes first,
    // so that nothing else touches hidapi while the cause is looked for.
    api.reset();
    ReportWhyNotConnected();
    return false;
}

void KeypadSession::ReportWhyNotConnected() {
    if (LoaderAttached()) {
        Complain(
            "the keypad runs its bootstrap loader (VID 2047 PID 200), not its firmware: finish its firmware "
            "update with ZintalDownloaderUtility, then try again");
    } else if (KeypadAttachedButNotPermitted(kApplicationProductId)) {
        Complain("%s", KeypadAccessHint(kApplicationProductId).c_str());
    } else {
        Complain("no keypad connected (VID 2047 PID 9bf)");
    }
    hid_exit();
}

bool KeypadSession::ReadSettings(DEVICE_INFO& settings) {
    int jackStatus = 0;
    if (!Check("reading the settings", api->GetDeviceStatus(&settings, kKeypadTimeoutMs)) ||
        !Check("reading the jack status", api->GetJackStatus(&jackStatus, kKeypadTimeoutMs))) {
        return false;
    }
    settings.jack_status = static_cast<std::uint8_t>(jackStatus);
    return true;
}

bool KeypadSession::Check(const std::string& what, std::int32_t code) {
    if (code == 0) return true;
    Complain("%s: %s", what.c_str(), ResultText(code));
    return false;
}

bool KeypadSession::ResetAndReadSettings(DEVICE_INFO& settings) {
    DEVICE_INFO first;
    return Check("factory reset", api->ResetToFactoryDefault(kKeypadTimeoutMs)) &&
           Check("reading the settings after the reset", api->GetDeviceStatus(&first, kKeypadTimeoutMs)) &&
           ReadSettings(settings);
}

}  // namespace vexosettings
