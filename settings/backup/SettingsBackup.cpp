/*
 * Saves a keypad's settings as files whose names carry the time, the serial number and the port,
 * and finds the keypad's newest one by reading those names back. BackUpSettings adds a file and
 * then removes that keypad's oldest ones. A file counts as a backup only if its name parses
 * exactly and its content is a settings document. A separate mark file, set by
 * MarkUpdateInterrupted, stops further backups of that keypad until ClearUpdateInterrupted removes
 * it. The functions share no state but the folder, which each opens anew.
 */
#include "SettingsBackup.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstring>
#include <optional>
#include <vector>

#include "BackupFolder.h"
#include "FileNameParts.h"
#include "SettingsDocument.h"
#include "Utf8Path.h"

namespace {

constexpr const char* kPrefix = "settings-";
constexpr const char* kSuffix = ".json";

// Empty text is refused, so a backup name with nothing before or after its '@' is no backup.
bool AllOf(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

constexpr const char* kDigits = "0123456789";
// A port as Linux names it ("1-1.4") or Windows ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)").
constexpr const char* kPortCharacters = "0123456789.-()#ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Has no '@', which ParseBackupName relies on. What SerialPart writes must stay within this set,
// or the backup would not be found again.
constexpr const char* kSerialCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";

// The serial number as part of a file name.
std::string SerialPart(const std::string& serialNumber) {
    return serialNumber.empty() ? "no-serial" : FileNamePart(serialNumber);
}

// A port as it is named, when it holds nothing else.
std::string PortPart(const std::string& port) { return AllOf(port, kPortCharacters) ? port : "no-port"; }

// "20261224T221500.123Z", as FileNameTime writes it.
bool IsTime(const std::string& text) {
    // The length is tested first, so the fixed positions after it exist. Digits are checked only
    // as digits: a month of 99 would pass.
    return text.size() == 20 && AllOf(text.substr(0, 8), kDigits) && text[8] == 'T' &&
           AllOf(text.substr(9, 6), kDigits) && text[15] == '.' && AllOf(text.substr(16, 3), kDigits) &&
           text[19] == 'Z';
}

constexpr std::size_t kLargestDocument = 64 * 1024;

struct Backup {
    std::string name;
    std::string serialPart;
    std::string portPart;
};

// settings-TIME-SERIAL@PORT.json exactly, as BackUpSettings names them.
std::optional<Backup> ParseBackupName(const std::string& name) {
    // 9 characters of prefix, 20 of time and a '-' make 30. With the 5 of ".json" a name must be
    // longer than 35, which also keeps the lengths below from wrapping. In
    // settings-20261224T221500.123Z-AB12@1-1.4.json, 45 long, the 10 characters from 30 on are
    // "AB12@1-1.4".
    const std::size_t fixed = std::strlen(kPrefix) + 20 + 1;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix) || name.size() <= fixed + std::strlen(kSuffix))
        return std::nullopt;
    const std::string keypad = name.substr(fixed, name.size() - fixed - std::strlen(kSuffix));
    // Splits at the last '@'. "A@B@1-1" gives the serial part "A@B", which the character check
    // then refuses.
    const std::size_t at = keypad.rfind('@');
    if (!IsTime(name.substr(std::strlen(kPrefix), 20)) || name[fixed - 1] != '-' || at == std::string::npos)
        return std::nullopt;
    Backup backup{name, keypad.substr(0, at), keypad.substr(at + 1)};
    // "no-port" needs a test of its own because the port characters include no small letters. For
    // the same reason no real port can be taken for it.
    const bool portKnown = AllOf(backup.portPart, kPortCharacters);
    if (!AllOf(backup.serialPart, kSerialCharacters) || !(portKnown || backup.portPart == "no-port"))
        return std::nullopt;
    return backup;
}

// The downloader's backups in folder, oldest first (their names begin with
// the time): the exact name, and a settings document inside.
std::vector<Backup> Backups(const BackupFolder& folder) {
    std::vector<Backup> backups;
    for (const std::string& name : folder.Names()) {
        const std::optional<Backup> backup = ParseBackupName(name);
        if (!backup) continue;
        std::string content;
        DEVICE_INFO settings;
        vexosettings::DocumentError error;
        // A file that cannot be read or parsed is passed over, so it is neither offered as the
        // newest backup nor counted among those kept.
        if (!folder.Read(name, kLargestDocument, content) ||
            !vexosettings::ParseSettingsDocument(content, settings, error))
            continue;
        backups.push_back(*backup);
    }
    // The time has a fixed width and runs from year to millisecond, so the order of names is the
    // order of time.
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) { return a.name < b.name; });
    return backups;
}

// A keypad is known by its port; by its serial number where the port is not.
bool OfKeypad(const Backup& backup, const BackupKeypad& keypad) {
    // With a known port the serial number is not compared, so a keypad given a new serial number
    // still finds its earlier backups.
    if (!keypad.port.empty()) return backup.portPart == PortPart(keypad.port);
    // A keypad with neither port nor serial number matches nothing. Without the first test all
    // such keypads would share the "no-serial" files.
    return !keypad.serialNumber.empty() && backup.portPart == "no-port" &&
           backup.serialPart == SerialPart(keypad.serialNumber);
}

std::vector<Backup> BackupsOf(const BackupFolder& folder, const BackupKeypad& keypad) {
    std::vector<Backup> backups = Backups(folder);
    backups.erase(
        std::remove_if(backups.begin(), backups.end(), [&](const Backup& backup) { return !OfKeypad(backup, keypad); }),
        backups.end());
    return backups;
}

void RemoveOldest(BackupFolder& folder, const BackupKeypad& keypad) {
    const std::vector<Backup> backups = BackupsOf(folder, keypad);
    // Written as a sum because size() minus kBackupsKept would wrap around when there are fewer.
    // If 3 were kept and 5 existed, indices 0 and 1, the oldest, would go.
    for (std::size_t i = 0; i + kBackupsKept < backups.size(); ++i) folder.Remove(backups[i].name);
}

// The mark of an interrupted update: empty for a keypad known by nothing.
std::string InterruptedMark(const BackupKeypad& keypad) {
    // Port and serial marks have different beginnings and so cannot collide, and neither starts
    // with "settings-", so a mark is not taken for a backup.
    if (keypad.port.empty() && keypad.serialNumber.empty()) return "";
    return keypad.port.empty() ? "update-interrupted-serial-" + SerialPart(keypad.serialNumber)
                               : "update-interrupted-port-" + PortPart(keypad.port);
}

// Only BackUpSettings passes true for make; looking for a backup or handling a mark does not ask
// for the folder to be created.
std::unique_ptr<BackupFolder> OpenBackupFolder(bool make, std::string& whyNot) {
    const std::string directory = BackupDirectory();
    if (directory.empty()) {
        whyNot = WhyNoBackupDirectory();
        return nullptr;
    }
    return BackupFolder::Open(directory, make, whyNot);
}

}  // namespace

std::string NewestBackup(const BackupKeypad& keypad) {
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(false, whyNot);
    if (folder == nullptr) return "";
    const std::vector<Backup> backups = BackupsOf(*folder, keypad);
    return backups.empty() ? "" : Utf8Name(Utf8Path(folder->path()) / Utf8Path(backups.back().name));
}

std::string BackUpSettings(const DEVICE_INFO& settings, const std::string& port) {
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(true, whyNot);
    if (folder == nullptr) return whyNot;
    const BackupKeypad keypad{settings.serial_number, port};
    std::string mark;
    const std::string markName = InterruptedMark(keypad);
    // That the mark can be read is enough; its content is not used. Backups made after the
    // interruption could push the one from before it out through RemoveOldest.
    if (!markName.empty() && folder->Read(markName, kLargestDocument, mark))
        return "an earlier update of this keypad was interrupted; its backup from before that is kept";
    const std::string name = kPrefix + FileNameTime(std::chrono::system_clock::now()) + "-" +
                             SerialPart(settings.serial_number) + "@" + PortPart(port) + kSuffix;
    if (!folder->WriteNew(name, vexosettings::FormatSettingsDocument(settings), whyNot)) return whyNot;
    // Comes after the new file is written, so a failed write costs no older backup.
    RemoveOldest(*folder, keypad);
    return "";
}

void MarkUpdateInterrupted(const BackupKeypad& keypad) {
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(false, whyNot);
    const std::string markName = InterruptedMark(keypad);
    if (folder == nullptr || markName.empty()) return;
    std::string existing;
    // A mark already there is left alone, so marking twice is harmless.
    if (!folder->Read(markName, kLargestDocument, existing)) folder->WriteNew(markName, "", whyNot);
}

void ClearUpdateInterrupted(const BackupKeypad& keypad) {
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(false, whyNot);
    // The name is built from the port, or from the serial number without one, so the keypad must
    // be described as it was when marked.
    const std::string markName = InterruptedMark(keypad);
    if (folder != nullptr && !markName.empty()) folder->Remove(markName);
}
