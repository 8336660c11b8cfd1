// Backups of the captured settings in the user's state directory, so that an
// update interrupted after the capture does not lose them: vexo-settings
// import writes one back.
#pragma once

#include <cstddef>
#include <string>

#include "VexoApi.h"

// The newest backups kept; older ones are removed.
inline constexpr std::size_t kBackupsKept = 10;

// Where the backups are, one file per platform: on Linux $XDG_STATE_HOME/vexo
// when XDG_STATE_HOME is an absolute path, else $HOME/.local/state/vexo; on
// Windows the Vexo folder in the user's local application data folder. Empty
// when it cannot be told.
std::string BackupDirectory();
// Why BackupDirectory is empty, in a few words.
std::string WhyNoBackupDirectory();

// The path of the newest backup, or empty when there is none (or the
// folder cannot be used).
std::string NewestBackup();

// Writes settings as a settings document, whole or not at all, to a new file
// settings-TIME-SERIAL.json in the backup directory (made when missing, see
// BackupFolder.h), TIME in UTC to the millisecond so that names sort by time,
// then removes the oldest backups beyond kBackupsKept. Prints nothing and
// returns why no backup was written (empty when one was): a backup that
// cannot be written changes nothing else.
std::string BackUpSettings(const DEVICE_INFO& settings);
