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

// Which keypad a backup belongs to: its serial number and its USB port
// (empty when unknown).
struct BackupKeypad {
    std::string serialNumber;
    std::string port;
};

// The path of this keypad's newest backup (by its port; by its serial
// number when the port is unknown), or empty when there is none (or the
// folder cannot be used). Only the downloader's own backups count: their
// exact name and a settings document inside.
std::string NewestBackup(const BackupKeypad& keypad);

// Writes settings as a settings document, whole or not at all, to a new file
// settings-TIME-SERIAL@PORT.json in the backup directory (made when missing,
// see BackupFolder.h), TIME in UTC to the millisecond so that names sort by
// time, SERIAL and PORT the keypad's ("no-serial", "no-port" when not known),
// then removes this keypad's oldest backups beyond kBackupsKept (files of
// other keypads and files of any other name or content stay). While an
// earlier update of this keypad is marked interrupted, the settings read now
// may be what the interruption left (the factory's): nothing is written and
// its backup from before stays the newest. Prints nothing and returns why no
// backup was written (empty when one was): a backup that cannot be written
// changes nothing else.
std::string BackUpSettings(const DEVICE_INFO& settings, const std::string& port);

// Marks this keypad's update interrupted (a run failed after the capture, or
// found the keypad in its loader); a mark already there stays.
void MarkUpdateInterrupted(const BackupKeypad& keypad);
// Removes the mark, after a run that updated the keypad.
void ClearUpdateInterrupted(const BackupKeypad& keypad);
