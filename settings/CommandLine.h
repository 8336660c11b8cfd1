// The command line of vexo-settings.
#pragma once

#include <string>
#include <vector>

#include "device/KeypadList.h"
#include "table/SettingChange.h"

namespace vexo::settings {

enum class CommandKind { HELP, LIST, SHOW, SET, STORE, FACTORY_RESET, EXPORT, IMPORT, IMPORT_BACKUP };

struct Command {
    CommandKind kind = CommandKind::HELP;
    vexo::KeypadChoice keypad;           // --serial, --port before the command
    bool json = false;                   // show --json, --list --json
    bool store = false;                  // set --store
    bool force = false;                  // import, import-backup --force
    std::string file;                    // export, import
    std::vector<SettingChange> changes;  // set, in the order given
};

// The FILE of export that means standard output.
inline constexpr const char* kStandardOutput = "-";

// The usage text, for --help.
extern const char* const kUsage;

// Reads the arguments after the program name. Every value is checked here,
// before anything is sent. False with one line naming what is wrong.
bool ParseCommandLine(const std::vector<std::string>& arguments, Command& command, std::string& error);

}  // namespace vexo::settings
