#include "ExtraOptions.h"

#include <cstring>

namespace vexo::downloader {

namespace {

bool IsWatch(const char* argument) { return std::strcmp(argument, "-w") == 0 || std::strcmp(argument, "--watch") == 0; }

// The original option that an argument selects by its second character.
char OriginalOption(const char* argument) { return argument[0] == '-' ? argument[1] : '\0'; }

}  // namespace

std::vector<const char*> TakeExtraOptions(int argc, const char* const argv[], ExtraOptions& extra) {
    std::vector<const char*> rest;
    // The value of -p or -f is taken as it stands; that of -r or -e is then
    // examined as an argument of its own, but is never one of ours.
    bool valueTakenAsItStands = false;
    bool valueExamined = false;
    for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
        const char* argument = argv[index];
        if (index == 0 || valueTakenAsItStands) {
            rest.push_back(argument);
            valueTakenAsItStands = false;
            continue;
        }
        const bool isValue = valueExamined;
        valueExamined = false;
        if (!isValue && IsWatch(argument)) {
            extra.watch_keypad = true;
            continue;
        }
        rest.push_back(argument);
        const char option = OriginalOption(argument);
        valueTakenAsItStands = option == 'p' || option == 'f';
        valueExamined = option == 'r' || option == 'e';
    }
    return rest;
}

}  // namespace vexo::downloader
