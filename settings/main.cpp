// vexo-settings: the keypad's settings from a shell. Exit status 0 on
// success, 1 when the keypad or a file failed, 2 for a usage error.
#include <new>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "ProgramOutput.h"

namespace {

using namespace vexo::settings;

// Each case passes on just the Command fields that its subcommand uses, and the callee's return
// value becomes the exit status.
int Run(const Command& command) {
    switch (command.kind) {
    case CommandKind::HELP:
        Say("%s", kUsage);
        return kExitSuccess;
    case CommandKind::LIST:
        return RunList(command.json);
    case CommandKind::SHOW:
        return RunShow(command.keypad, command.json);
    case CommandKind::SET:
        return RunSet(command.keypad, command.changes, command.store);
    case CommandKind::STORE:
        return RunStore(command.keypad);
    case CommandKind::FACTORY_RESET:
        return RunFactoryReset(command.keypad);
    case CommandKind::EXPORT:
        return RunExport(command.keypad, command.file);
    case CommandKind::IMPORT:
        return RunImport(command.keypad, command.file, command.force);
    case CommandKind::IMPORT_BACKUP:
        return RunImportBackup(command.keypad, command.force);
    }
    // Reached only when kind matches no case above; it then counts as a usage error.
    return kExitUsage;
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        // Comes before parsing and before Run, so that it is already in effect when a command
        // starts its work.
        KeepLibraryLinesOffStandardOutput();
        Command command;
        std::string error;
        if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), command, error)) {
            Complain("%s", error.c_str());
            return kExitUsage;
        }
        // The status is held back until the output is checked: a command that returned success
        // still exits with kExitFailure when its output was not written, so a script does not take
        // a cut-off listing for a whole one.
        const int status = Run(command);
        if (!ProgramOutputWritten()) {
            Complain("cannot write standard output");
            return kExitFailure;
        }
        return status;
    } catch (const std::bad_alloc&) {
        // Only a failed allocation is handled here; other exceptions pass through main.
        Complain("out of memory");
        return kExitFailure;
    }
}
