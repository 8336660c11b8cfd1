/*
 * Connects to one keypad, runs commands on it and turns a failure into a line that names the
 * cause. Connect has to succeed before the other public calls, because it alone creates the
 * library object they use. Once connected, a watch supplies the keypad's first answer to a
 * command, which explains a timeout and confirms a factory reset. Those answers are forgotten
 * after each check, so that one command's answer is not taken for the next one's.
 */
#include "KeypadSession.h"

#include <hidapi.h>

#include <optional>
#include <vector>

#include "HidPaths.h"
#include "KeypadAccess.h"
#include "LibraryResult.h"
#include "ProgramOutput.h"
#include "protocol/CommandCodes.h"

namespace vexosettings {

namespace {

using vexo::kApplicationProductId;
using vexo::kLoaderProductId;
using vexo::kVendorId;

// Why the keypad's own interface does not open, in hidapi's words; empty
// when it opens now.
std::string WhyNotOpened(const std::string& path) {
    // A trial open, closed again at once. A failed one yields no device to ask, so the error text
    // is requested with a null device.
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) return vexo::HidErrorText(nullptr);
    hid_close(device);
    return "";
}

// hidapi returns a null list both when nothing matches and when the enumeration fails, so false
// does not prove that no loader is there. Freeing a null list does nothing.
bool LoaderAttached() {
    hid_device_info* devices = hid_enumerate(kVendorId, kLoaderProductId);
    const bool attached = devices != nullptr;
    hid_free_enumeration(devices);
    return attached;
}

}  // namespace

bool KeypadSession::FindChosenKeypad(std::string& path) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    // Only a choice by serial number needs the identities read; a port is matched without them.
    if (!keypadChoice.serialNumber.empty())
        for (vexo::Keypad& keypad : keypads) vexo::ReadKeypadIdentity(keypad);
    const std::optional<vexo::Keypad> chosen = vexo::ChooseKeypad(keypads, keypadChoice);
    if (!chosen) {
        // Connect calls this only for a choice that is not the default, so an empty port means
        // that the serial number did the choosing.
        if (keypadChoice.port.empty())
            Complain("no keypad with the serial number %s is attached (vexo-settings --list shows them)",
                     keypadChoice.serialNumber.c_str());
        else
            Complain("no keypad is attached on USB port %s (vexo-settings --list shows them)",
                     keypadChoice.port.c_str());
        return false;
    }
    // Such a keypad is found by the choice but cannot be used: Connect opens with the
    // application's product id.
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
    // For the default choice path stays empty: the library picks the keypad itself, and
    // ReportWhyNotConnected takes the empty path to mean the first one found.
    if (!keypadChoice.byDefault() && !FindChosenKeypad(path)) return false;
    api = std::make_unique<VexoApi>();
    const bool connected = keypadChoice.byDefault()
                               ? api->InitialiseOvrinUSBDevice(kVendorId, kApplicationProductId)
                               : api->InitialiseOvrinUSBDeviceAtPath(kVendorId, kApplicationProductId, path.c_str());
    if (connected) {
        watch.Open(path);
        return true;
    }
    // The object keeps retrying the open in the background: it goes first,
    // so that nothing else touches hidapi while the cause is looked for.
    api.reset();
    ReportWhyNotConnected(path);
    return false;
}

// Tries the causes in turn and reports the first that fits. The test for an empty list has to come
// before the trial open, which takes paths.front() when no path was chosen.
void KeypadSession::ReportWhyNotConnected(const std::string& chosenPath) {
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
    // Releases what the hidapi calls above set up. Connect has destroyed the library object by now
    // and has not opened the watch.
    hid_exit();
}

bool KeypadSession::ReadSettings(DEVICE_INFO& settings) {
    int jackStatus = 0;
    if (!Check("reading the settings", api->GetDeviceStatus(&settings, kKeypadTimeoutMs)) ||
        !Check("reading the jack status", api->GetJackStatus(&jackStatus, kKeypadTimeoutMs))) {
        return false;
    }
    // The jack status comes from a command of its own and overwrites the field that the first read
    // left in settings.
    settings.jack_status = static_cast<std::uint8_t>(jackStatus);
    return true;
}

std::string KeypadSession::CauseOf(std::int32_t code) {
    switch (code) {
    case VexoApi::TIMEOUT: {
        // No further wait: the library's own timeout has already run out, so an answer that
        // explains it would be here by now.
        const std::string answer = DescribeAnswer(watch.FirstAnswer(0));
        return answer.empty() ? "no answer from the keypad within 3000 ms (unplugged, or busy?)" : answer;
    }
    case VexoApi::WRITE_FAILED:
        return "the command could not be sent to the keypad (the write failed)";
    default:
        return std::string("the VexoApi library failed: ") + vexo::DescribeLibraryFailure(code);
    }
}

bool KeypadSession::Check(const std::string& what, std::int32_t code) {
    const bool ok = code == 0;
    // CauseOf consults the watch, so it has to run before Forget, which follows on success too.
    if (!ok) Complain("%s: %s", what.c_str(), CauseOf(code).c_str());
    watch.Forget();
    return ok;
}

bool KeypadSession::ResetAndReadSettings(DEVICE_INFO& settings) {
    DEVICE_INFO first;
    const std::int32_t reset = api->ResetToFactoryDefault(kKeypadTimeoutMs);
    // The code is not 0 here, so Check reports it and returns false. After a successful reset
    // Check is not called, as its Forget would discard the answer that CheckResetAnswered looks
    // for.
    if (reset != 0) return Check("factory reset", reset);
    return CheckResetAnswered() &&
           Check("reading the settings after the reset", api->GetDeviceStatus(&first, kKeypadTimeoutMs)) &&
           ReadSettings(settings);
}

// The library does not wait for the reset's answer; the watch does.
bool KeypadSession::CheckResetAnswered() {
    const Answer answer = watch.FirstAnswer(kKeypadTimeoutMs);
    watch.Forget();
    // Without an open watch nothing can be confirmed, and the reset passes on the library's code
    // alone. With one, only a message of the reset's own type counts.
    if (!watch.IsOpen() || (answer.kind == AnswerKind::kMessage && answer.type == vexo::kResetToFactoryDefault))
        return true;
    const std::string cause = DescribeAnswer(answer);
    Complain("factory reset: the keypad did not confirm it, so it may not have been carried out (%s); run it again",
             cause.empty() ? "no answer within 3000 ms" : cause.c_str());
    return false;
}

}  // namespace vexosettings
