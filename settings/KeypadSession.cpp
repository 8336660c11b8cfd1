/*
 * Connects to one keypad for a command and puts each failure into a line on standard error.
 * Connect lets the library pick the keypad by its ids, or first resolves the user's choice to a
 * path; once connected it takes the turn, which the session then holds. Later commands go through
 * the same api object, and Check asks that object for the cause of a failure. So keypad(),
 * ReadSettings and ResetAndReadSettings need a Connect that returned true, and a result code has
 * to be checked before the next command is sent.
 */
#include "KeypadSession.h"

#include <hidapi.h>

#include <optional>
#include <vector>

#include "device/HidPaths.h"
#include "common/KeypadChooser.h"
#include "common/KeypadAccess.h"
#include "common/KeypadIdentity.h"
#include "common/LibraryResult.h"
#include "ProgramOutput.h"

namespace vexo::settings {

namespace {

using vexo::kApplicationProductId;
using vexo::kLoaderProductId;
using vexo::kVendorId;

// Why the keypad's own interface does not open, in hidapi's words; empty
// when it opens now.
std::string WhyNotOpened(const std::string& path) {
    hid_device* device = hid_open_path(path.c_str());
    // A failed open leaves no handle to ask about, hence the null: the text is for hidapi's last
    // error without a device.
    if (device == nullptr) return vexo::HidErrorText(nullptr);
    hid_close(device);
    return "";
}

const vexo::ChoiceWords kChoiceWords{"vexo-settings", false, ""};

// hid_enumerate gives null both for no match and for a failed search, so a failure here counts as
// no loader. Freeing a null list is allowed.
bool LoaderAttached() {
    hid_device_info* devices = hid_enumerate(kVendorId, kLoaderProductId);
    const bool attached = devices != nullptr;
    hid_free_enumeration(devices);
    return attached;
}

}  // namespace

std::optional<vexo::Keypad> ChosenAttachedKeypad(const vexo::KeypadChoice& choice, const char* noneFits) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    if (!choice.serialNumber.empty()) vexo::ReadKeypadIdentities(keypads);
    const vexo::ChosenKeypad chosen = vexo::ChooseAttachedKeypad(keypads, choice, false);
    if (chosen.keypad) return chosen.keypad;
    // The caller's noneFits line says that nothing fits. Where several keypads share the serial
    // number that would be untrue, so the chooser's own text is used even if noneFits was given.
    if (noneFits != nullptr && chosen.refusal != vexo::ChoiceRefusal::SERIAL_NUMBER_SHARED)
        Complain("%s", noneFits);
    else
        Complain("%s", vexo::ChoiceRefusalText(chosen, choice, kChoiceWords).c_str());
    return std::nullopt;
}

bool KeypadSession::FindChosenKeypad(std::string& path) {
    const std::optional<vexo::Keypad> chosen = ChosenAttachedKeypad(keypadChoice);
    if (!chosen) return false;
    // The choice can land on a keypad in its loader. It is refused here, before its path is handed
    // to an open that expects the application's product id.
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
    // For the default choice path stays empty, which ReportWhyNotConnected takes to mean the first
    // keypad found. Returning here leaves api null and no turn taken.
    if (!keypadChoice.byDefault() && !FindChosenKeypad(path)) return false;
    api = std::make_unique<VexoApi>();
    const bool connected = keypadChoice.byDefault()
                               ? api->InitialiseOvrinUSBDevice(kVendorId, kApplicationProductId)
                               : api->InitialiseOvrinUSBDeviceAtPath(kVendorId, kApplicationProductId, path.c_str());
    if (connected) {
        // The turn refers to the api object, so it starts only once that is connected and must end
        // before the object goes.
        turn.emplace(*api);
        return true;
    }
    // The object keeps retrying the open in the background: it goes first,
    // so that nothing else touches hidapi while the cause is looked for.
    api.reset();
    ReportWhyNotConnected(path);
    return false;
}

void KeypadSession::ReportWhyNotConnected(const std::string& chosenPath) {
    // The order of the tests matters. A keypad in its loader has another product id and would
    // otherwise be reported as not connected, and missing permission is named with its hint before
    // a trial open could give only hidapi's general text.
    if (LoaderAttached()) {
        Complain(
            "the keypad runs its bootstrap loader (VID 2047 PID 200), not its firmware: finish its firmware "
            "update with ZintalDownloaderUtility, then try again");
    } else if (KeypadAttachedButNotPermitted(kApplicationProductId)) {
        Complain("%s", KeypadAccessHint(kApplicationProductId).c_str());
    } else if (const auto paths = vexo::KeypadPathsWithIds(kVendorId, kApplicationProductId); paths.empty()) {
        Complain("no keypad connected (VID 2047 PID 9bf)");
    } else if (const std::string why = WhyNotOpened(chosenPath.empty() ? paths.front() : chosenPath); !why.empty()) {
        Complain("the keypad (VID 2047 PID 9bf) could not be opened: %s", why.c_str());
    } else {
        Complain("the keypad (VID 2047 PID 9bf) could not be opened at first, and opens now: try again");
    }
    // Frees what the searches and the trial open set up in hidapi. This relies on Connect having
    // destroyed the api object first.
    hid_exit();
}

bool KeypadSession::ReadSettings(DEVICE_INFO& settings) {
    int jackStatus = 0;
    // The jack status takes a command of its own. If that one fails, settings is already partly
    // filled, so callers use it only when the result is true.
    if (!Check("reading the settings", api->GetDeviceStatus(&settings, kKeypadTimeoutMs)) ||
        !Check("reading the jack status", api->GetJackStatus(&jackStatus, kKeypadTimeoutMs))) {
        return false;
    }
    settings.jack_status = static_cast<std::uint8_t>(jackStatus);
    return true;
}

// The library's cause of the failure, in the program's words.
std::string KeypadSession::CauseOf(std::int32_t code) {
    // Only these two codes have a finer cause worth asking for. A TIMEOUT whose last cause is a
    // NAK, for example, is reported as a refusal and not as silence.
    if (code != VexoApi::TIMEOUT && code != VexoApi::WRITE_FAILED)
        return std::string("the VexoApi library failed: ") + vexo::DescribeLibraryFailure(code);
    switch (api->GetLastCause()) {
    case VEXO_CAUSE_NAK:
        return "the keypad refused the command (NAK)";
    case VEXO_CAUSE_OTHER_ANSWER:
        return "the keypad sent only answers that are not this command's (an ACK, or another command's answer)";
    case VEXO_CAUSE_BAD_CHECKSUM:
        return "the keypad's answer had a bad checksum";
    case VEXO_CAUSE_UNKNOWN_MESSAGE_TYPE:
        return "the keypad answered with a message of an unknown type";
    case VEXO_CAUSE_MALFORMED_STATUS:
        return "the keypad's answer could not be read";
    case VEXO_CAUSE_WRITE_FAILED:
        return "the command could not be sent to the keypad (the write failed)";
    case VEXO_CAUSE_DEVICE_GONE:
        return "the keypad is gone (unplugged, or restarted)";
    case VEXO_CAUSE_BUSY:
        // The 3000 ms here and in the default case is plain text, not taken from kKeypadTimeoutMs,
        // so a change of the timeout has to be made in both places.
        return "another program kept the keypad busy for 3000 ms";
    default:
        return "no answer from the keypad within 3000 ms (unplugged, or busy?)";
    }
}

bool KeypadSession::Check(const std::string& what, std::int32_t code) {
    const bool ok = code == 0;
    if (!ok) Complain("%s: %s", what.c_str(), CauseOf(code).c_str());
    return ok;
}

bool KeypadSession::ResetAndReadSettings(DEVICE_INFO& settings) {
    // Not passed through Check, because an unconfirmed reset may still have happened and the
    // message has to say so. The settings are then not read, as they could be from before or after
    // it.
    const std::int32_t reset = api->ResetToFactoryDefaultConfirmed(kKeypadTimeoutMs);
    if (reset != 0) {
        Complain("factory reset: the keypad did not confirm it, so it may not have been carried out (%s); run it again",
                 CauseOf(reset).c_str());
        return false;
    }
    return ReadSettings(settings);
}

}  // namespace vexo::settings
