/*
 * Saves settings as a new JSON document named by time and serial number, and finds the newest such
 * document again. Both ways go through a BackupFolder and recognise backups by prefix and suffix
 * alone, so files with other names are neither counted nor removed. No index is kept: the order of
 * the names is the order in time.
 */
#include "SettingsBackup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "BackupFolder.h"
#include "SettingsDocument.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefix = "settings-";
constexpr const char* kSuffix = ".json";

std::string UtcTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    char withMilliseconds[48];
    // Three digits with leading zeros keep the order of text equal to that of time: 7 ms becomes
    // .007Z, which sorts before .012Z.
    std::snprintf(withMilliseconds, sizeof withMilliseconds, "%s.%03dZ", text, static_cast<int>(milliseconds));
    return withMilliseconds;
}

// The serial number as part of a file name: letters, digits, '.', '-' and
// '_' kept, anything else made '_'.
std::string NamePart(const std::string& serialNumber) {
    if (serialNumber.empty()) return "no-serial";
    std::string part = serialNumber;
    // A '/' or '\' becomes '_' too, so a serial number cannot add a folder to the path: "A/1 2"
    // gives "A_1_2".
    for (char& c : part) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) c = '_';
    }
    return part;
}

bool IsBackup(const std::string& name) { return name.starts_with(kPrefix) && name.ends_with(kSuffix); }

// The names of the backups in folder, oldest first (they begin with the time).
std::vector<std::string> Backups(const BackupFolder& folder) {
    std::vector<std::string> backups;
    for (const std::string& name : folder.Names()) {
        if (IsBackup(name)) backups.push_back(name);
    }
    std::sort(backups.begin(), backups.end());
    return backups;
}

void RemoveOldest(BackupFolder& folder) {
    const std::vector<std::string> backups = Backups(folder);
    // Adding to i avoids subtracting from an unsigned size, which would wrap with fewer than ten
    // backups. With 12 backups i takes 0 and 1, the two oldest; with 10 none goes.
    for (std::size_t i = 0; i + kBackupsKept < backups.size(); ++i) folder.Remove(backups[i]);
}

}  // namespace

std::string NewestBackup() {
    const std::string directory = BackupDirectory();
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder =
        directory.empty() ? nullptr : BackupFolder::Open(directory, false, whyNot);
    if (folder == nullptr) return "";
    const std::vector<std::string> backups = Backups(*folder);
    return backups.empty() ? "" : (fs::path(directory) / backups.back()).string();
}

std::string BackUpSettings(const DEVICE_INFO& settings) {
    const std::string directory = BackupDirectory();
    if (directory.empty()) return WhyNoBackupDirectory();
    std::string whyNot;
    const std::unique_ptr<BackupFolder> folder = BackupFolder::Open(directory, true, whyNot);
    if (folder == nullptr) return whyNot;
    const std::string name = kPrefix + UtcTime() + "-" + NamePart(settings.serial_number) + kSuffix;
    if (!folder->WriteNew(name, vexosettings::FormatSettingsDocument(settings), whyNot)) return whyNot;
    // Reached only after a successful write, so a failed backup costs no older one.
    RemoveOldest(*folder);
    return "";
}
