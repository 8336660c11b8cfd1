// What a keypad said of itself during its run, each read from it: nothing
// where it was not read (a keypad found in its loader, a run that ended
// before the read).
#pragma once

#include <optional>
#include <string>

#include "VexoApi.h"

namespace vexo::downloader {

struct KeypadReading {
    std::string serialNumber;
    std::string firmwareVersion;
};

struct KeypadReadings {
    std::string port;  // the run's keypad; empty when unknown
    std::optional<KeypadReading> before;
    std::optional<KeypadReading> after;
};

inline KeypadReading ReadingOf(const DEVICE_INFO& status) { return {status.serial_number, status.version}; }

}  // namespace vexo::downloader
