// What a run writes back after the download, and the mark that says, until
// then, that the keypad's update is under way: set down before the keypad is
// first changed, so that a run stopped anywhere after that leaves it behind
// and the next run finishes the job with the settings from before.
#pragma once

#include <optional>

#include "KeypadTarget.h"
#include "backup/SettingsBackup.h"
#include "VexoApi.h"

namespace vexo::downloader {

struct RestorePlan {
    // The settings to write back after the download; none: the new
    // firmware's defaults stay.
    std::optional<DEVICE_INFO> settings;
    // The keypad's interrupted-update mark, to be removed once the restore
    // is confirmed; none when the run wrote none.
    std::optional<BackupKeypad> mark;
};

// Before the keypad in its application is switched into its loader, with
// the settings the capture read (null when it could not): checks that no
// stop was requested and that the keypad is the run's (and learns its serial number), backs the settings up,
// writes the mark and gives what the run restores: the settings of the
// backup an interrupted update left (saying so on standard error), else
// those captured. Nothing, having said why, when the keypad is not to be
// changed.
std::optional<RestorePlan> PlanBeforeSwitch(KeypadTarget& target, const DEVICE_INFO* captured);

// For a keypad found in its loader: the settings of the backup that its
// port's mark names (saying so on standard error), with that mark; nothing
// to restore, and no mark, when no mark says whose the keypad is.
RestorePlan PlanForKeypadInLoader(KeypadTarget& target);

// After a restore that the keypad confirmed: the mark goes.
void RestoreConfirmed(const RestorePlan& plan);

}  // namespace vexo::downloader
