#include "SettingsBackup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "SettingsFile.h"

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
    std::snprintf(withMilliseconds, sizeof withMilliseconds, "%s.%03dZ", text, static_cast<int>(milliseconds));
    return withMilliseconds;
}

// The serial number as part of a file name: letters, digits, '.', '-' and
// '_' kept, anything else made '_'.
std::string NamePart(const std::string& serialNumber) {
    if (serialNumber.empty()) return "no-serial";
    std::string part = serialNumber;
    for (char& c : part) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) c = '_';
    }
    return part;
}

bool IsBackup(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

// The backups in directory, oldest first (their names begin with the time).
std::vector<fs::path> Backups(const fs::path& directory) {
    std::error_code error;
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        if (IsBackup(entry.path())) backups.push_back(entry.path());
    }
    std::sort(backups.begin(), backups.end());
    return backups;
}

void RemoveOldest(const fs::path& directory) {
    const std::vector<fs::path> backups = Backups(directory);
    if (backups.size() <= kBackupsKept) return;
    std::error_code error;
    for (std::size_t i = 0; i + kBackupsKept < backups.size(); ++i) {
        fs::remove(backups[i], error);
    }
}

}  // namespace

std::string NewestBackup() {
    const std::string directory = BackupDirectory();
    if (directory.empty()) return "";
    const std::vector<fs::path> backups = Backups(directory);
    return backups.empty() ? "" : backups.back().string();
}

std::string BackupDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return (fs::path(state) / "vexo").string();
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return (fs::path(home) / ".local" / "state" / "vexo").string();
    return "";
}

void BackUpSettings(const DEVICE_INFO& settings) {
    const std::string directory = BackupDirectory();
    if (directory.empty()) return;
    std::error_code error;
    // A folder of the user's own, as the state directory's rules ask.
    if (fs::create_directories(directory, error)) fs::permissions(directory, fs::perms::owner_all, error);
    if (error) return;
    const fs::path file =
        fs::path(directory) / (kPrefix + UtcTime() + "-" + NamePart(settings.serial_number) + kSuffix);
    std::string failure;
    if (vexosettings::WriteSettingsFile(file.string(), settings, failure)) RemoveOldest(directory);
}
