// A build that carries the stand-in RAM loader updates only the project's
// virtual keypad: on a real keypad the stand-in cannot run, and the attempt
// would leave the keypad blank in its loader with its settings gone.
#pragma once

#include <string>

namespace vexo::downloader {

// True when the run may go on to change the keypad on port (every keypad
// when the port is empty): always in a build with a real RAM loader image;
// in a build with the stand-in, only when every device of vendor 0x2047 on
// that port that hidapi enumerates is the virtual keypad (its serial number
// string is the virtual keypad's marker), at least one. Otherwise prints why
// not and how to build with a real image, and returns false.
bool MayChangeKeypad(const std::string& port);

// The same answer, with nothing printed.
bool GuardLetsChange(const std::string& port);

// Whether a step that changes the keypad may open the device at path (a path
// of hid_enumerate): always with a real RAM loader image; with the stand-in
// only when it is the virtual keypad. Checked at every open of the chosen
// keypad that leads to a change: the switch into the loader, the loader's
// connections and the restore.
bool MayChangeKeypadAt(const std::string& path);

}  // namespace vexo::downloader
