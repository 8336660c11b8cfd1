// Writing recorded settings back to a keypad.
#pragma once

#include "VexoApi.h"

namespace vexo::downloader {

// Writes settings to the connected keypad, as vexo-settings' table of
// settings sends them (both jacks' states, the LED level, the code table,
// the keypad table, the serial number), and stores them in its flash, each
// call with a 3000 ms time-out. Every step prints one line; a failed step
// does not stop the others. settings are what the capture read, whatever
// they hold: a keypad table of 255 marks nothing here (SetKeypadTable
// refuses it, and the other settings are written all the same). True when
// every step succeeded.
bool RestoreSettings(VexoApi& keypad, const DEVICE_INFO& settings);

// Whether the keypad's settings read back are those restored: every setting
// that RestoreSettings sends.
bool HoldsRestoredSettings(const DEVICE_INFO& readBack, const DEVICE_INFO& restored);

}  // namespace vexo::downloader
