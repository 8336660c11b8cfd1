// The attached keypads, and the choice of one of them for a run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

struct Keypad {
    std::string path;  // hidapi's path now; it changes with each re-enumeration
    std::string port;  // the USB port (UsbPort.h); empty when unknown
    bool inLoader = false;
    // From the keypad's status answer, read by whoever lists it; empty for
    // a keypad in its loader, or before it was read.
    std::string serialNumber;
    std::string firmwareVersion;
};

// The keypads of vendor 0x2047 in their application (product 0x09BF) or in
// a loader (0x0200), in hidapi's enumeration order, one per USB port (its
// first device). Opens nothing.
std::vector<Keypad> AttachedKeypads();

// Calls ask for every keypad in its application at once, one thread each,
// so that asking a list takes the time of one keypad, not of all of them one
// after another; returns when every call has. ask lets no exception out.
void AskKeypadsAtOnce(std::vector<Keypad>& keypads, const std::function<void(Keypad&)>& ask);

// How a run chooses its keypad: by serial number, by port, or (both empty)
// the first attached one.
struct KeypadChoice {
    std::string serialNumber;
    std::string port;

    bool byDefault() const { return serialNumber.empty() && port.empty(); }
};

// Whether keypad fits the choice: on its port, if given, and with its
// serial number, if given (its identity read, in its application, the
// serial number in each form the programs write it: NamesSerialNumber).
bool FitsChoice(const Keypad& keypad, const KeypadChoice& choice);

// The first keypad of keypads that fits the choice; nothing when none does
// (KeypadChooser.h says why, for a run's one keypad).
std::optional<Keypad> ChooseKeypad(const std::vector<Keypad>& keypads, const KeypadChoice& choice);

// One line per keypad: port, "application" or "loader", serial number,
// firmware version (the keypad's texts as Printable writes them), separated
// by tabs ("-" for what is not known), each line ended by "\n"; with no
// keypad, "No keypad is attached\n".
std::string FormatKeypadTable(const std::vector<Keypad>& keypads);
// The same as a JSON array (empty with no keypad) of objects with the
// members "port", "mode", "serial_number" and "firmware_version" (null for
// what is not known; the keypad's texts as the settings document has them,
// KeypadTexts.h), in ASCII, followed by "\n".
std::string FormatKeypadJson(const std::vector<Keypad>& keypads);

}  // namespace vexo
