#include "KeypadOptions.h"

#include <algorithm>
#include <cstring>

#include "CommandLine.h"

namespace vexo::downloader {

namespace {

bool TakeValue(int argc, const char* const argv[], int& index, std::string& value, std::string& error) {
    const char* option = argv[index];
    if (!value.empty()) {
        error = std::string(option) + " is given twice";
        return false;
    }
    if (index + 1 >= argc || argv[index + 1] == nullptr || argv[index + 1][0] == '\0') {
        error = std::string(option) + " needs a value";
        return false;
    }
    value = argv[++index];
    return true;
}

}  // namespace

bool TakeKeypadOptions(int argc, const char* const argv[], KeypadOptions& options, std::vector<const char*>& rest,
                       std::string& error) {
    rest.clear();
    if (argv == nullptr) return true;
    OriginalOptionValues values;
    for (int index = 0; index < argc && argv[index] != nullptr; ++index) {
        const char* argument = argv[index];
        if (index == 0) {
            rest.push_back(argument);
        } else if (values.NextIsValue()) {
            rest.push_back(argument);
            values.Follow(argument);
        } else if (std::strcmp(argument, "--serial") == 0) {
            if (!TakeValue(argc, argv, index, options.choice.serialNumber, error)) return false;
        } else if (std::strcmp(argument, "--port") == 0) {
            std::string port;
            if (!TakeValue(argc, argv, index, port, error)) return false;
            if (std::find(options.ports.begin(), options.ports.end(), port) != options.ports.end()) {
                error = "--port " + port + " is given twice";
                return false;
            }
            options.ports.push_back(port);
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
    if (options.all && (!options.choice.serialNumber.empty() || !options.ports.empty())) {
        error = "--all chooses every keypad: give it without --serial and --port";
        return false;
    }
    if (options.ports.size() == 1) options.choice.port = options.ports.front();
    if (!options.choice.serialNumber.empty() && !options.ports.empty()) {
        error = "--serial and --port each choose a keypad: give one of them";
        return false;
    }
    if (options.json && !options.list) {
        error = "--json goes with --list";
        return false;
    }
    return true;
}

}  // namespace vexo::downloader
