// The options that choose a keypad, --serial TEXT and --port PORT, as both
// programs take them; where each stands on its command line is the
// program's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/KeypadList.h"

namespace vexo {

class KeypadChoiceOptions {
public:
    enum class Form {
        ONE_CHOICE,     // vexo-settings: one of them, once
        PORTS_AT_ONCE,  // the downloader: --port may name several keypads
    };

    explicit KeypadChoiceOptions(Form optionsForm) : form(optionsForm) {}

    // Whether argument is --serial or --port.
    static bool IsChoiceOption(std::string_view argument);

    // Takes option (one that IsChoiceOption) with its value (nullptr or
    // empty when the command line ends or gives none). False with the line
    // that says what is wrong: a missing value; in ONE_CHOICE a second
    // option; in PORTS_AT_ONCE --serial or one port given twice.
    bool Take(std::string_view option, const char* value, std::string& error);

    // After the last option: false with the line that says so when both
    // --serial and --port were given.
    bool Finish(std::string& error) const;

    // The choice: its port the one --port given once.
    KeypadChoice choice() const;
    // Every --port, in order.
    const std::vector<std::string>& ports() const { return givenPorts; }

private:
    Form form;
    std::string serialNumber;
    std::vector<std::string> givenPorts;
};

}  // namespace vexo
