// set, store and factory-reset: the keypad's settings changed from the
// command line.
#include <algorithm>

#include "Commands.h"
#include "KeypadSession.h"
#include "ProgramOutput.h"
#include "document/SettingLimits.h"

namespace vexo::settings {

namespace {

// A serial number is checked against the firmware version the keypad
// reports with it, which a status read (changing nothing) tells.
int CheckSerialFits(KeypadSession& session, const std::vector<SettingChange>& changes) {
    const auto serial = std::find_if(changes.begin(), changes.end(),
                                     [](const SettingChange& change) { return change.setting == Setting::SERIAL; });
    // Without a serial number among the changes no status read is sent at all.
    if (serial == changes.end()) return kExitSuccess;
    DEVICE_INFO current;
    if (!session.Check("reading the firmware version", session.keypad().GetDeviceStatus(&current, kKeypadTimeoutMs))) {
        return kExitFailure;
    }
    const std::string misfit = SerialMisfit(serial->serial, current.version);
    if (misfit.empty()) return kExitSuccess;
    Complain("set serial: %s", misfit.c_str());
    // The value is at fault here, not the keypad, hence the usage code; a failed status read above
    // gives kExitFailure.
    return kExitUsage;
}

}  // namespace

int RunSet(const vexo::KeypadChoice& keypad, const std::vector<SettingChange>& changes, bool store) {
    KeypadSession session(keypad);
    if (!session.Connect()) return kExitFailure;
    // Runs before the first Send, so a serial number that does not fit leaves the keypad
    // unchanged, even when other changes stand before it.
    if (const int fits = CheckSerialFits(session, changes); fits != kExitSuccess) return fits;
    for (const SettingChange& change : changes) {
        const std::string description = Describe(change);
        // The first failure ends the run without undoing anything, unlike import. If the second of
        // three changes fails, the first stays in the working settings, the third is not sent and
        // nothing is stored.
        if (!session.Check("set " + description, Send(session.keypad(), change, kKeypadTimeoutMs))) {
            return kExitFailure;
        }
        Say("Set %s\n", description.c_str());
    }
    if (!store) {
        Say("Not stored: the keypad keeps them until it restarts ('vexo-settings store' stores them).\n");
        return kExitSuccess;
    }
    // Sent once after all the changes, so the flash is not written for a set that failed halfway.
    // If the store itself fails, the changes still hold until a restart.
    if (!session.Check("store", session.keypad().WriteDefaultToFlash(kKeypadTimeoutMs))) return kExitFailure;
    Say("Stored in the keypad's flash.\n");
    return kExitSuccess;
}

int RunStore(const vexo::KeypadChoice& keypad) {
    KeypadSession session(keypad);
    if (!session.Connect() || !session.Check("store", session.keypad().WriteDefaultToFlash(kKeypadTimeoutMs))) {
        return kExitFailure;
    }
    Say("Stored the keypad's settings in its flash.\n");
    return kExitSuccess;
}

int RunFactoryReset(const vexo::KeypadChoice& keypad) {
    KeypadSession session(keypad);
    DEVICE_INFO settings;
    // The settings are read after the reset, so the serial number in the message is the one the
    // keypad reports then. No store command is sent from here.
    if (!session.Connect() || !session.ResetAndReadSettings(settings)) return kExitFailure;
    Say("Restored and stored the factory settings of keypad '%s'.\n", Printable(settings.serial_number).c_str());
    return kExitSuccess;
}

}  // namespace vexo::settings
