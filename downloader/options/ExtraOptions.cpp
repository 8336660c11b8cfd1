#include "ExtraOptions.h"

#include <cstring>

#include "CommandLine.h"

namespace vexo::downloader {

namespace {

bool IsWatch(const char* argument) { return std::strcmp(argument, "-w") == 0 || std::strcmp(argument, "--watch") == 0; }

}  // namespace

std::vector<const char*> TakeExtraOptions(int argc, const char* const argv[], ExtraOptions& extra) {
    std::vector<const char*> rest;
    OriginalOptionValues values;
    for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
        const char* argument = argv[index];
        if (index > 0 && !values.NextIsValue() && IsWatch(argument)) {
            extra.watch_keypad = true;
            continue;
        }
        rest.push_back(argument);
        if (index > 0) values.Follow(argument);
    }
    return rest;
}

}  // namespace vexo::downloader
