#include "KeypadChoiceOptions.h"

#include <algorithm>

namespace vexo {

namespace {

constexpr std::string_view kSerial = "--serial";
constexpr std::string_view kPort = "--port";

}  // namespace

bool KeypadChoiceOptions::IsChoiceOption(std::string_view argument) { return argument == kSerial || argument == kPort; }

bool KeypadChoiceOptions::Take(std::string_view option, const char* value, std::string& error) {
    const bool serial = option == kSerial;
    const bool missing = value == nullptr || value[0] == '\0';
    if (form == Form::ONE_CHOICE) {
        if (missing) {
            error = std::string(option) + ": a value is missing";
            return false;
        }
        if (!choice().byDefault()) {
            error = "--serial and --port each choose a keypad: give one of them, once";
            return false;
        }
    } else {
        if (serial && !serialNumber.empty()) {
            error = std::string(option) + " is given twice";
            return false;
        }
        if (missing) {
            error = std::string(option) + " needs a value";
            return false;
        }
        if (!serial && std::find(givenPorts.begin(), givenPorts.end(), value) != givenPorts.end()) {
            error = "--port " + std::string(value) + " is given twice";
            return false;
        }
    }
    if (serial)
        serialNumber = value;
    else
        givenPorts.emplace_back(value);
    return true;
}

bool KeypadChoiceOptions::Finish(std::string& error) const {
    if (serialNumber.empty() || givenPorts.empty()) return true;
    error = "--serial and --port each choose a keypad: give one of them";
    return false;
}

KeypadChoice KeypadChoiceOptions::choice() const {
    return {serialNumber, givenPorts.size() == 1 ? givenPorts.front() : std::string()};
}

}  // namespace vexo
