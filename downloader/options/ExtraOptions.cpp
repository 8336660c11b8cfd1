#include "ExtraOptions.h"

#include <cstring>

#include "CommandLine.h"

namespace vexo::downloader {

namespace {

bool IsWatch(const char* argument) { return std::strcmp(argument, "-w") == 0 || std::strcmp(argument, "--watch") == 0; }

// Takes argument when it is one of ours; index moves past the value of one
// that has a value.
bool TakeExtraOption(int argc, const char* const argv[], int& index, ExtraOptions& extra) {
    const char* argument = argv[index];
    if (IsWatch(argument)) {
        extra.watch_keypad = true;
    } else if (std::strcmp(argument, "--dry-run") == 0) {
        extra.dry_run = true;
    } else if (std::strcmp(argument, "--station") == 0) {
        extra.station = true;
    } else if (std::strcmp(argument, "--report") == 0) {
        if (index + 1 >= argc || argv[index + 1] == nullptr || argv[index + 1][0] == '\0') {
            extra.error = "--report needs a value: the file to append the records to";
        } else if (!extra.report_file.empty()) {
            extra.error = "--report is given twice";
            ++index;
        } else {
            extra.report_file = argv[++index];
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::vector<const char*> TakeExtraOptions(int argc, const char* const argv[], ExtraOptions& extra) {
    std::vector<const char*> rest;
    OriginalOptionValues values;
    for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
        const char* argument = argv[index];
        if (index > 0 && !values.NextIsValue() && TakeExtraOption(argc, argv, index, extra)) continue;
        rest.push_back(argument);
        if (index > 0) values.Follow(argument);
    }
    return rest;
}

std::vector<std::string> ExtraOptionsOfEachRun(const ExtraOptions& extra) {
    std::vector<std::string> options;
    if (extra.watch_keypad) options.push_back("--watch");
    if (!extra.report_file.empty()) options.insert(options.end(), {"--report", extra.report_file});
    return options;
}

}  // namespace vexo::downloader
