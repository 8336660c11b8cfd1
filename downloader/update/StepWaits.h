// The waits between the update's steps. Each stands for a state of the
// keypad: by default a wait is its fixed time; a run that watches the keypad
// ends it as soon as the keypad is in that state, never later than the fixed
// time. The watches look at the enumeration and open the keypad; they send
// nothing to it.
#pragma once

#include <hidapi.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexo::downloader {

// Whether this process's waits watch the keypad; set once, before the run.
void WatchTheKeypad(bool watch);

// Of the devices with the ids of a mode (their paths in enumeration order),
// those of the run's keypad.
using WatchedDevices = std::function<std::vector<std::string>(std::vector<std::string>)>;
// A run that keeps to one keypad watches only it; by default the first
// device of the ids. Set once, before the run's first wait.
void WatchOnly(WatchedDevices devices);

// Until the keypad's loader is enumerated and opens.
void WaitForLoader(std::chrono::milliseconds limit);

// Until the keypad's application is enumerated and opens.
void WaitForApplication(std::chrono::milliseconds limit);

// After a refused password, while the chip mass-erases its flash: nothing
// can be watched. The erase takes at most 32 ms (datasheet), and the chip
// takes no report while its flash is busy, so a run that watches the keypad
// waits only a few times that.
void WaitWhileTheChipErases(std::chrono::milliseconds limit);

// The ROM loader and the RAM loader it starts enumerate under the same
// identifiers, so the start is told by the ROM loader's leaving: a handle
// opened on it before the load PC fails once the keypad has left. Holds
// nothing when the run does not watch.
class LoaderDeparture {
public:
    LoaderDeparture();
    ~LoaderDeparture();
    LoaderDeparture(const LoaderDeparture&) = delete;
    LoaderDeparture& operator=(const LoaderDeparture&) = delete;

    // Whether the loader opened before has left the bus (false when none
    // was opened).
    bool Seen();

private:
    hid_device* handle = nullptr;  // the ROM loader as it was before the load
};

// After the load PC: until the keypad has left and its loader (now the RAM
// loader) is enumerated again and opens.
void WaitForRamLoader(LoaderDeparture& departure, std::chrono::milliseconds limit);

}  // namespace vexo::downloader
