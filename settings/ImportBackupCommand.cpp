// import-backup: import of the chosen keypad's own backup by the
// downloader, where its interrupted-update mark or its serial number says
// which that is (FindOwnBackup); where nothing does, the candidates are
// listed and nothing is changed. The keypad's mark goes once its settings
// are back.
#include <optional>

#include "Commands.h"
#include "common/KeypadIdentity.h"
#include "KeypadSession.h"
#include "ProgramOutput.h"
#include "document/SettingLimits.h"
#include "backup/SettingsBackup.h"

namespace vexo::settings {

namespace {

// The chosen keypad with what its backups are named by; nothing, with the
// cause on standard error, when no attached keypad fits the choice.
std::optional<vexo::Keypad> FindKeypad(const vexo::KeypadChoice& choice) {
    std::optional<vexo::Keypad> chosen = ChosenAttachedKeypad(
        choice, "import-backup: no keypad that fits is attached (vexo-settings --list shows them)");
    if (!chosen) return std::nullopt;
    if (chosen->serialNumber.empty()) vexo::ReadKeypadIdentity(*chosen);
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
    const OwnBackup own = FindOwnBackup(keypad);
    const std::string& backup = own.path;
    if (backup.empty() && !own.candidates.empty()) {
        std::string candidates;
        for (const std::string& candidate : own.candidates) candidates += "\n  " + candidate;
        Complain(
            "import-backup: nothing tells which backup is %s's own; it may be one of these (import one with "
            "vexo-settings import FILE):%s",
            Named(keypad).c_str(), candidates.c_str());
        return kExitFailure;
    }
    if (backup.empty()) {
        const std::string folder = BackupDirectory();
        Complain("import-backup: there is no backup of %s in %s", Named(keypad).c_str(),
                 folder.empty() ? ("the backup folder: " + WhyNoBackupDirectory()).c_str() : folder.c_str());
        return kExitFailure;
    }
    if (own.mark && own.mark->backup == backup)
        Say("Importing %s, the backup of %s from before its interrupted update.\n", backup.c_str(),
            Named(keypad).c_str());
    else
        Say("Importing %s, the newest backup of %s.\n", backup.c_str(), Named(keypad).c_str());
    // The same keypad again, by what named its backup.
    const vexo::KeypadChoice same =
        keypad.port.empty() ? vexo::KeypadChoice{keypad.serialNumber, ""} : vexo::KeypadChoice{"", keypad.port};
    const int status = RunImport(same, backup, force);
    if (status == kExitSuccess && own.mark) ClearUpdateInterrupted(own.mark->keypad);
    return status;
}

}  // namespace vexo::settings
