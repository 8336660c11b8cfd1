/*
 * Keeps keypads' settings as backup files and finds them again by the time, serial number and port
 * in their names; there is no index. A mark, a small file that names a backup, records an
 * interrupted update: while it is found, BackUpSettings makes no new backup for that keypad,
 * RemoveOldest spares the backup it names, and FindOwnBackup prefers that backup. Public calls
 * open the folder afresh, and those that only look do not make it. HoldKeypad's lock file lies in
 * the same folder under a name that neither name parser accepts.
 */
#include "SettingsBackup.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <cstring>
#include <optional>
#include <vector>

#include "BackupFolder.h"
#include "FileNameParts.h"
#include "document/SettingsDocument.h"
#include "common/Utf8Path.h"

namespace vexo {

namespace {

constexpr const char* kPrefix = "settings-";

// The path of name in folder, and the other way, in UTF-8.
std::string PathIn(const BackupFolder& folder, const std::string& name) {
    return Utf8Name(Utf8Path(folder.path()) / Utf8Path(name));
}
std::string NameOf(const std::string& path) { return Utf8Name(Utf8Path(path).filename()); }
constexpr const char* kSuffix = ".json";

// Empty text does not pass, so a name with an empty serial or port part is refused.
bool AllOf(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

constexpr const char* kDigits = "0123456789";
// A port as Linux names it ("1-1.4") or Windows ("PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)").
constexpr const char* kPortCharacters = "0123456789.-()#ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Neither this set nor kPortCharacters has '@', which divides the two parts in a name.
constexpr const char* kSerialCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";

// The serial number as part of a file name.
std::string SerialPart(const std::string& serialNumber) {
    return serialNumber.empty() ? "no-serial" : FileNamePart(serialNumber);
}

// A port as it is named, when it holds nothing else.
std::string PortPart(const std::string& port) { return AllOf(port, kPortCharacters) ? port : "no-port"; }

// "20261224T221500.123Z", as FileNameTime writes it.
bool IsTime(const std::string& text) {
    // The length is tested first, so the positions after it exist. Only the shape counts; the
    // digits need not make a real date.
    return text.size() == 20 && AllOf(text.substr(0, 8), kDigits) && text[8] == 'T' &&
           AllOf(text.substr(9, 6), kDigits) && text[15] == '.' && AllOf(text.substr(16, 3), kDigits) &&
           text[19] == 'Z';
}

// A larger file is not read, and so does not count as a backup.
constexpr std::size_t kLargestDocument = 64 * 1024;
// A mark holds a backup's file name.
constexpr std::size_t kLargestMark = 1024;

// The parts are as the file name holds them, not the raw serial number and port.
struct Backup {
    std::string name;
    std::string serialPart;
    std::string portPart;
};

// settings-TIME-SERIAL@PORT.json exactly, as BackUpSettings names them.
std::optional<Backup> ParseBackupName(const std::string& name) {
    // 9 for the prefix, 20 for the time and 1 for the dash, so the keypad's part starts at 30. In
    // settings-20261224T221500.123Z-AB12@1-1.4.json it is AB12@1-1.4, split into AB12 and 1-1.4.
    // The length test that follows keeps the subtraction in substr from wrapping.
    const std::size_t fixed = std::strlen(kPrefix) + 20 + 1;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix) || name.size() <= fixed + std::strlen(kSuffix))
        return std::nullopt;
    const std::string keypad = name.substr(fixed, name.size() - fixed - std::strlen(kSuffix));
    const std::size_t at = keypad.rfind('@');
    if (!IsTime(name.substr(std::strlen(kPrefix), 20)) || name[fixed - 1] != '-' || at == std::string::npos)
        return std::nullopt;
    Backup backup{name, keypad.substr(0, at), keypad.substr(at + 1)};
    // "no-port" has lower-case letters, which kPortCharacters lacks, so it cannot be mistaken for
    // a real port and is tested apart.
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
        DocumentError error;
        // A file that only has the right name is left out, so RemoveOldest neither counts nor
        // removes it.
        if (!folder.Read(name, kLargestDocument, content) || !ParseSettingsDocument(content, settings, error)) continue;
        backups.push_back(*backup);
    }
    std::sort(backups.begin(), backups.end(), [](const Backup& a, const Backup& b) { return a.name < b.name; });
    return backups;
}

// Keeps the order, oldest first, on which RemoveOldest and NewestOfEach rely.
std::vector<Backup> Where(std::vector<Backup> backups, const std::function<bool(const Backup&)>& keep) {
    backups.erase(std::remove_if(backups.begin(), backups.end(), [&](const Backup& b) { return !keep(b); }),
                  backups.end());
    return backups;
}

// Compares in the form that names hold: the serial number "A 1" is stored as "A_1", so the
// keypad's side is converted in the same way.
bool OfKeypad(const Backup& backup, const BackupKeypad& keypad) {
    return backup.serialPart == SerialPart(keypad.serialNumber) && backup.portPart == PortPart(keypad.port);
}

constexpr const char* kMarkPrefix = "update-interrupted-";

// A mark as its name tells it: the keypad's serial and port parts.
struct Mark {
    std::string name;
    std::string serialPart;
    std::string portPart;
};

// Holds no time, so one serial number and port give one mark, and clearing it needs only the same
// two values as making it.
std::string MarkName(const BackupKeypad& keypad) {
    return kMarkPrefix + SerialPart(keypad.serialNumber) + "@" + PortPart(keypad.port);
}

std::optional<Mark> ParseMarkName(const std::string& name) {
    if (!name.starts_with(kMarkPrefix)) return std::nullopt;
    const std::string keypad = name.substr(std::strlen(kMarkPrefix));
    const std::size_t at = keypad.rfind('@');
    if (at == std::string::npos) return std::nullopt;
    Mark mark{name, keypad.substr(0, at), keypad.substr(at + 1)};
    const bool portKnown = AllOf(mark.portPart, kPortCharacters);
    if (!AllOf(mark.serialPart, kSerialCharacters) || !(portKnown || mark.portPart == "no-port")) return std::nullopt;
    return mark;
}

// The marks in folder that are regular files of a mark's name.
std::vector<Mark> Marks(const BackupFolder& folder) {
    std::vector<Mark> marks;
    std::string content;
    // The content read is not used here: reading only drops links, folders and files larger than
    // kLargestMark.
    for (const std::string& name : folder.Names())
        if (const std::optional<Mark> mark = ParseMarkName(name); mark && folder.Read(name, kLargestMark, content))
            marks.push_back(*mark);
    return marks;
}

// The backup a mark names: its file name as content, when that file is one
// of the downloader's backups.
std::string MarkedBackup(const BackupFolder& folder, const Mark& mark, const std::vector<Backup>& backups) {
    std::string content;
    if (!folder.Read(mark.name, kLargestMark, content)) return "";
    // The content counts only when it equals a listed backup's name exactly, so a path or other
    // text in a mark leads to no file.
    const bool known = std::any_of(backups.begin(), backups.end(), [&](const Backup& b) { return b.name == content; });
    return known ? content : "";
}

std::optional<InterruptedUpdate> InterruptedUpdateIn(const BackupFolder& folder, const BackupKeypad& keypad,
                                                     const std::vector<Backup>& backups) {
    // Without either value nothing ties a mark to this keypad.
    if (keypad.port.empty() && keypad.serialNumber.empty()) return std::nullopt;
    std::vector<Mark> onPort;
    for (const Mark& mark : Marks(folder))
        if (mark.portPart == PortPart(keypad.port)) onPort.push_back(mark);
    // Without a port, or with a serial number, only the keypad's own mark.
    if (keypad.port.empty() || !keypad.serialNumber.empty())
        std::erase_if(onPort, [&](const Mark& mark) { return mark.serialPart != SerialPart(keypad.serialNumber); });
    if (onPort.size() != 1) return std::nullopt;
    const Mark& mark = onPort.front();
    const std::string backup = MarkedBackup(folder, mark, backups);
    const std::string serialNumber =
        keypad.serialNumber.empty() && mark.serialPart != "no-serial" ? mark.serialPart : keypad.serialNumber;
    // The update counts as interrupted even when its backup is gone or no longer valid; the path
    // is then empty.
    return InterruptedUpdate{{serialNumber, keypad.port}, backup.empty() ? "" : PathIn(folder, backup)};
}

// The backups that marks name.
std::vector<std::string> MarkedBackups(const BackupFolder& folder, const std::vector<Backup>& backups) {
    std::vector<std::string> marked;
    // Adds an empty string for a mark whose backup is not known; it equals no backup's name.
    for (const Mark& mark : Marks(folder)) marked.push_back(MarkedBackup(folder, mark, backups));
    return marked;
}

// Called after the new backup is written, so that it counts among those kept.
void RemoveOldest(BackupFolder& folder, const BackupKeypad& keypad) {
    const std::vector<Backup> all = Backups(folder);
    const std::vector<std::string> marked = MarkedBackups(folder, all);
    const std::vector<Backup> backups = Where(all, [&](const Backup& b) { return OfKeypad(b, keypad); });
    // Oldest first, so the low indexes go: if kBackupsKept were 3, five backups would give i = 0
    // and 1. Adding to i, instead of subtracting from size(), avoids wrapping when there are fewer
    // than are kept. A marked backup is passed over but still counts, so more than kBackupsKept
    // can remain.
    for (std::size_t i = 0; i + kBackupsKept < backups.size(); ++i)
        if (std::find(marked.begin(), marked.end(), backups[i].name) == marked.end()) folder.Remove(backups[i].name);
}

// The newest backup of each keypad (serial and port parts) of backups,
// newest first.
std::vector<Backup> NewestOfEach(const std::vector<Backup>& backups) {
    std::vector<Backup> newest;
    // Walks from the newest end, so the first one seen of a serial and port pair is its newest.
    for (auto b = backups.rbegin(); b != backups.rend(); ++b)
        if (std::none_of(newest.begin(), newest.end(),
                         [&](const Backup& n) { return n.serialPart == b->serialPart && n.portPart == b->portPart; }))
            newest.push_back(*b);
    return newest;
}

std::unique_ptr<BackupFolder> OpenBackupFolder(bool make, std::string& whyNot) {
    const std::string directory = BackupDirectory();
    if (directory.empty()) {
        whyNot = WhyNoBackupDirectory();
        return nullptr;
    }
    return BackupFolder::Open(directory, make, whyNot);
}

// Of the newest backups of each keypad, the one, or else the candidates.
void ChooseAmong(const BackupFolder& folder, const std::vector<Backup>& newest, OwnBackup& own) {
    const auto pathOf = [&](const Backup& b) { return PathIn(folder, b.name); };
    if (newest.size() == 1) {
        own.path = pathOf(newest.front());
        return;
    }
    // With no backups at all, path and candidates both stay empty.
    for (const Backup& b : newest) own.candidates.push_back(pathOf(b));
}

}  // namespace

// Goes from the surest match to the weakest: the backup that the mark of an interrupted update
// names, then the serial number on this port, then the serial number on other ports. Without a
// serial number it only offers candidates.
OwnBackup FindOwnBackup(const BackupKeypad& keypad) {
    OwnBackup own;
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(false, whyNot);
    if (folder == nullptr) return own;
    const std::vector<Backup> backups = Backups(*folder);
    own.mark = InterruptedUpdateIn(*folder, keypad, backups);
    if (own.mark && !own.mark->backup.empty()) {
        own.path = own.mark->backup;
        return own;
    }
    // A mark whose backup cannot be used may still supply the serial number.
    const std::string serialNumber = own.mark ? own.mark->keypad.serialNumber : keypad.serialNumber;
    const std::string portPart = PortPart(keypad.port);
    if (serialNumber.empty()) {
        // Even a single backup is only a candidate here, since no serial number confirms it. When
        // none was made on this port, the newest of each keypad is offered.
        std::vector<Backup> onPort = Where(backups, [&](const Backup& b) { return b.portPart == portPart; });
        for (const Backup& b : NewestOfEach(onPort.empty() ? backups : onPort))
            own.candidates.push_back(PathIn(*folder, b.name));
        return own;
    }
    const std::vector<Backup> ofSerial =
        Where(backups, [&](const Backup& b) { return b.serialPart == SerialPart(serialNumber); });
    const std::vector<Backup> here = Where(ofSerial, [&](const Backup& b) { return b.portPart == portPart; });
    // With backups of AB12 on ports 1-1.2 and 1-1.3, a keypad on 1-1.3 gets the newest from that
    // port as its path; on 1-1.4 the newest from each of the two ports become candidates.
    ChooseAmong(*folder, NewestOfEach(here.empty() ? ofSerial : here), own);
    return own;
}

bool ReadBackup(const std::string& path, DEVICE_INFO& settings) {
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(false, whyNot);
    std::string content;
    DocumentError error;
    // Only the file name in path is used, looked up in the backup folder; the folder part has no
    // effect.
    return folder != nullptr && folder->Read(NameOf(path), kLargestDocument, content) &&
           ParseSettingsDocument(content, settings, error);
}

std::optional<InterruptedUpdate> InterruptedUpdateOf(const BackupKeypad& keypad) {
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(false, whyNot);
    if (folder == nullptr) return std::nullopt;
    return InterruptedUpdateIn(*folder, keypad, Backups(*folder));
}

BackupWritten BackUpSettings(const DEVICE_INFO& settings, const std::string& port) {
    BackupWritten written;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(true, written.whyNot);
    if (folder == nullptr) return written;
    const BackupKeypad keypad{settings.serial_number, port};
    // Checked before anything is written: the settings read now may no longer be those from before
    // the interrupted update.
    if (InterruptedUpdateIn(*folder, keypad, Backups(*folder))) {
        written.whyNot = "an earlier update of this keypad was interrupted; its backup from before that is kept";
        return written;
    }
    const std::string name = kPrefix + FileNameTime(std::chrono::system_clock::now()) + "-" +
                             SerialPart(settings.serial_number) + "@" + PortPart(port) + kSuffix;
    // A failed write returns before RemoveOldest, so no older backup goes unless a new one is
    // there.
    if (!folder->WriteNew(name, FormatSettingsDocument(settings), written.whyNot)) return written;
    RemoveOldest(*folder, keypad);
    written.path = PathIn(*folder, name);
    return written;
}

std::string MarkUpdateInterrupted(const BackupKeypad& keypad, const std::string& backup) {
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(true, whyNot);
    if (folder == nullptr) return whyNot;
    const std::string name = MarkName(keypad);
    std::string existing;
    // An existing mark stays: it names the backup from before the first interruption, which a
    // later one must not replace.
    if (folder->Read(name, kLargestMark, existing)) return "";
    // After a success whyNot is still empty, which tells the caller that the mark stands.
    folder->WriteNew(name, NameOf(backup), whyNot);
    return whyNot;
}

void ClearUpdateInterrupted(const BackupKeypad& keypad) {
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = OpenBackupFolder(false, whyNot);
    // A mark that is not there is no failure. keypad must have the serial number and port it was
    // marked with, or the name differs.
    if (folder != nullptr) folder->Remove(MarkName(keypad));
}

std::unique_ptr<FileHold> HoldKeypad(const std::string& port, long& holder) {
    holder = 0;
    std::string whyNot;
    // The folder closes on return, but the FileHold has a handle of its own and keeps the lock.
    // Without a port nothing is locked, and the result is null with holder 0.
    const std::unique_ptr<BackupFolder> folder = port.empty() ? nullptr : OpenBackupFolder(true, whyNot);
    if (folder == nullptr) return nullptr;
    return folder->Hold("update-held@" + PortPart(port), holder);
}

}  // namespace vexo
