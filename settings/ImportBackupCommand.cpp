// import-backup: import of the chosen keypad's newest backup by the
// downloader, found by the keypad's port (by its serial number where the
// port is unknown); the keypad's interrupted-update mark goes once its
// settings are back.
#include <optional>

#include "Commands.h"
#include "KeypadIdentity.h"
#include "ProgramOutput.h"
#include "SettingLimits.h"
#include "SettingsBackup.h"

namespace vexosettings {

namespace {

// The chosen keypad with what its backups are named by; nothing, with the
// cause on standard error, when no attached keypad fits the choice.
std::optional<vexo::Keypad> FindKeypad(const vexo::KeypadChoice& choice) {
    std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    if (!choice.serialNumber.empty()) vexo::ReadKeypadIdentities(keypads);
    std::optional<vexo::Keypad> chosen = vexo::ChooseKeypad(keypads, choice);
    if (!chosen) {
        Complain("import-backup: no keypad that fits is attached (vexo-settings --list shows them)");
        return std::nullopt;
    }
    if (chosen->port.empty() && chosen->serialNumber.empty()) vexo::ReadKeypadIdentity(*chosen);
    return chosen;
}

std::string Named(const BackupKeypad& keypad) {
    return keypad.port.empty() ? "keypad '" + Printable(keypad.serialNumber) + "'"
                               : "the keypad on USB port " + keypad.port;
}

}  // namespace

int RunImportBackup(const vexo::KeypadChoice& choice, bool force) {
    const std::optional<vexo::Keypad> chosen = FindKeypad(choice);
    if (!chosen) return kExitFailure;
    const BackupKeypad keypad{chosen->serialNumber, chosen->port};
    const std::string backup = NewestBackup(keypad);
    if (backup.empty()) {
        const std::string folder = BackupDirectory();
        Complain("import-backup: there is no backup of %s in %s", Named(keypad).c_str(),
                 folder.empty() ? ("the backup folder: " + WhyNoBackupDirectory()).c_str() : folder.c_str());
        return kExitFailure;
    }
    Say("Importing %s, the newest backup of %s.\n", backup.c_str(), Named(keypad).c_str());
    // The same keypad again, by what named its backup.
    const vexo::KeypadChoice same =
        keypad.port.empty() ? vexo::KeypadChoice{keypad.serialNumber, ""} : vexo::KeypadChoice{"", keypad.port};
    const int status = RunImport(same, backup, force);
    if (status == kExitSuccess) ClearUpdateInterrupted(keypad);
    return status;
}

}  // namespace vexosettings
