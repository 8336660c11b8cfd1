// The choice of a run's keypad among the attached ones, and why a choice
// names none, in the words of the program that reports it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/KeypadList.h"

namespace vexo {

// The few words in which the programs' refusals differ.
struct ChoiceWords {
    std::string program;    // whose --list shows the attached keypads
    bool capitalised;       // a refusal begins with a capital letter
    std::string unchanged;  // after a refusal for ports that cannot be read: "; nothing was changed" or ""
};

enum class ChoiceRefusal {
    NONE,
    SERIAL_NUMBER_SHARED,  // more than one keypad fits the serial number
    NONE_FITS,             // no attached keypad fits
    PORTS_UNREADABLE,      // none fits the port, and some keypad's port cannot be read
    PORT_UNREADABLE,       // the keypad fits, but its port cannot be read (keepsToPort)
};

struct ChosenKeypad {
    std::optional<Keypad> keypad;
    ChoiceRefusal refusal = ChoiceRefusal::NONE;
    std::vector<std::string> sharingPorts;  // SERIAL_NUMBER_SHARED: the ports of those keypads
};

// The keypad that choice names among keypads (AttachedKeypads, their
// identities read for a choice by serial number): the first that fits it
// (FitsChoice), the first attached for a choice by default. Several that
// fit a serial number name no one keypad. A run that keepsToPort (it
// follows its keypad by its port) refuses one whose port cannot be read.
ChosenKeypad ChooseAttachedKeypad(const std::vector<Keypad>& keypads, const KeypadChoice& choice, bool keepsToPort);

// The line (without its end) that says why chosen names no keypad; empty
// for ChoiceRefusal::NONE.
std::string ChoiceRefusalText(const ChosenKeypad& chosen, const KeypadChoice& choice, const ChoiceWords& words);

}  // namespace vexo
