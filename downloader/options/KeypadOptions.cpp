#include "KeypadOptions.h"

#include <cstring>

#include "CommandLine.h"
#include "common/KeypadChoiceOptions.h"

namespace vexo::downloader {

bool TakeKeypadOptions(int argc, const char* const argv[], KeypadOptions& options, std::vector<const char*>& rest,
                       std::string& error) {
    rest.clear();
    if (argv == nullptr) return true;
    OriginalOptionValues values;
    vexo::KeypadChoiceOptions choice(vexo::KeypadChoiceOptions::Form::PORTS_AT_ONCE);
    for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
        const char* argument = argv[index];
        if (index == 0) {
            rest.push_back(argument);
        } else if (values.NextIsValue()) {
            rest.push_back(argument);
            values.Follow(argument);
        } else if (vexo::KeypadChoiceOptions::IsChoiceOption(argument)) {
            const char* value = index + 1 < argc ? argv[index + 1] : nullptr;
            if (!choice.Take(argument, value, error)) return false;
            ++index;
        } else if (std::strcmp(argument, "--all") == 0) {
            options.all = true;
        } else if (std::strcmp(argument, "--list") == 0) {
            options.list = true;
        } else if (std::strcmp(argument, "--json") == 0) {
            options.json = true;
        } else {
            rest.push_back(argument);
            values.Follow(argument);
        }
    }
    options.choice = choice.choice();
    options.ports = choice.ports();
    if (options.all && (!options.choice.serialNumber.empty() || !options.ports.empty())) {
        error = "--all chooses every keypad: give it without --serial and --port";
        return false;
    }
    if (!choice.Finish(error)) return false;
    if (options.json && !options.list) {
        error = "--json goes with --list";
        return false;
    }
    return true;
}

}  // namespace vexo::downloader
