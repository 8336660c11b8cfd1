// Linux: the backups in the user's state directory.
#include <cstdlib>
#include <filesystem>

#include "SettingsBackup.h"

namespace vexo {

std::string BackupDirectory() {
    namespace fs = std::filesystem;
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is passed over like an unset one, as its folder would change with the
    // working directory.
    if (state != nullptr && state[0] == '/') return (fs::path(state) / "vexo").string();
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return (fs::path(home) / ".local" / "state" / "vexo").string();
    // Empty means no folder; WhyNoBackupDirectory has the words for it.
    return "";
}

std::string WhyNoBackupDirectory() { return "neither XDG_STATE_HOME nor HOME names a folder"; }

}  // namespace vexo
