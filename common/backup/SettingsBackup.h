// Backups of the captured settings in the user's state directory, so that an
// update interrupted after the capture does not lose them: vexo-settings
// import writes one back. Backups and interrupted-update marks are kept per
// keypad, known by its serial number and its USB port together.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackupFolder.h"
#include "VexoApi.h"

namespace vexo {

// The newest backups kept of each keypad; older ones are removed.
inline constexpr std::size_t kBackupsKept = 10;

// Where the backups are, one file per platform: on Linux $XDG_STATE_HOME/vexo
// when XDG_STATE_HOME is an absolute path, else $HOME/.local/state/vexo; on
// Windows the Vexo folder in the user's local application data folder. Empty
// when it cannot be told.
std::string BackupDirectory();
// Why BackupDirectory is empty, in a few words.
std::string WhyNoBackupDirectory();

// A keypad as its backups and marks name it: its serial number and its USB
// port (each empty when unknown).
struct BackupKeypad {
    std::string serialNumber;
    std::string port;
};

// A backup written, or why none was.
struct BackupWritten {
    std::string path;    // empty when none was written
    std::string whyNot;  // in a few words, when none was written
};

// Writes settings as a settings document, whole or not at all, to a new file
// settings-TIME-SERIAL@PORT.json in the backup directory (made when missing,
// see BackupFolder.h), TIME in UTC to the millisecond so that names sort by
// time, SERIAL and PORT the keypad's ("no-serial", "no-port" when not known),
// then removes this keypad's oldest backups beyond kBackupsKept (a backup
// that a mark names stays, and so do files of other keypads and files of any
// other name or content). While an update of this keypad is marked
// interrupted (InterruptedUpdateOf), the settings read now may be what the
// interruption left (the factory's): nothing is written, and the backup
// from before stays the one its mark names. Prints nothing: a backup that
// cannot be written changes nothing else.
BackupWritten BackUpSettings(const DEVICE_INFO& settings, const std::string& port);

// An update of keypad that began and has not been confirmed finished, and
// the backup of the settings it had before (empty when none was made).
struct InterruptedUpdate {
    BackupKeypad keypad;
    std::string backup;  // the backup's path
};

// Marks keypad's update begun, naming backup (a path from BackUpSettings, or
// empty): update-interrupted-SERIAL@PORT in the backup directory. A mark of
// this keypad already there stays as it is (it names the backup from before
// the first interruption). Returns why no mark could be written (empty when
// one is there).
std::string MarkUpdateInterrupted(const BackupKeypad& keypad, const std::string& backup);
// Removes keypad's mark, once its settings are confirmed back.
void ClearUpdateInterrupted(const BackupKeypad& keypad);

// The mark that is keypad's: the one on its port with its serial number; for
// a keypad that cannot tell its serial number (in its loader, or on factory
// settings after an interruption), the port's only mark. Nothing when there
// is no such mark, or several marks on the port leave it open.
std::optional<InterruptedUpdate> InterruptedUpdateOf(const BackupKeypad& keypad);

// What the folder tells of a keypad's own backup.
struct OwnBackup {
    // The backup that is the keypad's own (its mark names it, or its serial
    // number does: the newest of that serial number on its port, else on the
    // one port that has any); empty when nothing says which it is.
    std::string path;
    // The mark that named it: to be removed once the settings are back.
    std::optional<InterruptedUpdate> mark;
    // When path is empty: the newest backup of each keypad that may be this
    // one (those of its serial number on several ports; for a keypad that
    // cannot tell, those on its port, else all), newest first.
    std::vector<std::string> candidates;
};
OwnBackup FindOwnBackup(const BackupKeypad& keypad);

// The settings of a backup that FindOwnBackup or InterruptedUpdateOf named;
// false when it cannot be read.
bool ReadBackup(const std::string& path, DEVICE_INFO& settings);

// A run's hold on the keypad on port (update-held@PORT in the backup
// directory), so that one run at a time changes a keypad. Null when another
// run holds it, with that run's process id in holder; null with holder 0
// when there is no port or the folder cannot be used.
std::unique_ptr<FileHold> HoldKeypad(const std::string& port, long& holder);

}  // namespace vexo
