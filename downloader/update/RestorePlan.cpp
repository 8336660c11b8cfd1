#include "RestorePlan.h"

#include "console/Console.h"
#include "messages/FailureCause.h"
#include "common/StandardOutput.h"
#include "SafeStop.h"
#include "text/WideText.h"

namespace vexo::downloader {

namespace {

// A person at a terminal learns that the settings have no backup; into a
// pipe or a file the output stays the one that scripts read.
void SayWhyNoBackup(const std::string& whyNot) {
    if (whyNot.empty() || !StandardOutputIsTerminal()) return;
    Print("No backup of the keypad's settings is written: %s\r\n", whyNot.c_str());
}

// The settings of the backup an interrupted update of the keypad left.
std::optional<DEVICE_INFO> SettingsFromBefore(const InterruptedUpdate& interrupted) {
    if (interrupted.backup.empty()) return std::nullopt;
    DEVICE_INFO settings;
    const std::string name = vexo::FileNameText(interrupted.backup.c_str());
    if (!ReadBackup(interrupted.backup, settings)) {
        ReportCause("finishing an interrupted update", "its backup " + name + " cannot be read");
        return std::nullopt;
    }
    ReportNotice("an earlier update of the keypad on USB port " + interrupted.keypad.port +
                 " was interrupted: the settings it had before, from " + name + ", are written back after this one");
    return settings;
}

}  // namespace

std::optional<RestorePlan> PlanBeforeSwitch(KeypadTarget& target, const DEVICE_INFO* captured) {
    // The last point where the keypad is as it was.
    if (StopRequested()) {
        ReportCause("starting the update", "stopped on request; the keypad was not changed");
        return std::nullopt;
    }
    if (captured != nullptr) {
        if (!target.IsTheRunsKeypad(captured->serial_number, "capturing the settings")) return std::nullopt;
        target.KnowSerialNumber(captured->serial_number);
    }
    RestorePlan plan;
    const BackupKeypad keypad{target.serialNumber(), target.port()};
    const std::optional<InterruptedUpdate> interrupted = InterruptedUpdateOf(keypad);
    BackupWritten backup;
    if (captured != nullptr) {
        backup = BackUpSettings(*captured, target.port());
        SayWhyNoBackup(backup.whyNot);
        plan.settings = *captured;
    }
    if (interrupted) {
        target.KnowSerialNumber(interrupted->keypad.serialNumber);
        if (std::optional<DEVICE_INFO> before = SettingsFromBefore(*interrupted)) plan.settings = before;
        plan.mark = interrupted->keypad;
        return plan;
    }
    const std::string whyNot = MarkUpdateInterrupted(keypad, backup.path);
    if (whyNot.empty()) plan.mark = keypad;
    // Where no backup could be written, neither can a mark: said once.
    if (!whyNot.empty() && backup.whyNot.empty() && StandardOutputIsTerminal())
        Print("No mark of the update is written: %s\r\n", whyNot.c_str());
    return plan;
}

RestorePlan PlanForKeypadInLoader(KeypadTarget& target) {
    RestorePlan plan;
    const std::optional<InterruptedUpdate> interrupted = InterruptedUpdateOf({target.serialNumber(), target.port()});
    if (!interrupted) return plan;
    target.KnowSerialNumber(interrupted->keypad.serialNumber);
    plan.settings = SettingsFromBefore(*interrupted);
    plan.mark = interrupted->keypad;
    return plan;
}

void RestoreConfirmed(const RestorePlan& plan) {
    if (plan.mark) ClearUpdateInterrupted(*plan.mark);
}

}  // namespace vexo::downloader
