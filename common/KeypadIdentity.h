// What a keypad in its application says it is (serial number, firmware
// version), read through the VexoApi class for the programs' keypad lists
// and choices.
#pragma once

#include <vector>

#include "device/KeypadList.h"

namespace vexo {

// Reads the serial number and the firmware version of a keypad in its
// application through a VexoApi connection to its path (the library prints
// its lines). False when it did not answer; a keypad in its loader is left
// as it is.
bool ReadKeypadIdentity(Keypad& keypad);

// ReadKeypadIdentity for every keypad at once (AskKeypadsAtOnce). A keypad
// that does not answer is left without.
void ReadKeypadIdentities(std::vector<Keypad>& keypads);

}  // namespace vexo
