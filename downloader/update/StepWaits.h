// The waits between the update's steps. Each stands for a state of the
// keypad: by default a wait is its fixed time; a run that watches the keypad
// ends it as soon as the keypad is in that state, never later than the fixed
// time. The watches look at the enumeration and open the keypad; they send
// nothing to it.
#pragma once

#include <hidapi.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "KeypadTarget.h"

namespace vexo::downloader {

class LoaderDeparture;

// A run's waits: they watch only the run's keypad (whatever its marker:
// they only read its presence), when the run watches at all.
class StepWaits {
public:
    // watched outlives the waits.
    StepWaits(const KeypadTarget& watched, bool watch) : keypad(watched), watching(watch) {}

    // Until the keypad's loader is enumerated and opens.
    void ForLoader(std::chrono::milliseconds limit) const;

    // Until the keypad's application is enumerated and opens.
    void ForApplication(std::chrono::milliseconds limit) const;

    // After a refused password, while the chip mass-erases its flash:
    // nothing can be watched. The erase takes at most 32 ms (datasheet), and
    // the chip takes no report while its flash is busy, so a run that
    // watches the keypad waits only a few times that.
    void WhileTheChipErases(std::chrono::milliseconds limit) const;

    // After the load PC: until the keypad has left (departure, opened
    // before it) and its loader (now the RAM loader) is enumerated again and
    // opens.
    void ForRamLoader(LoaderDeparture& departure, std::chrono::milliseconds limit) const;

    bool Watching() const { return watching; }

    // The keypad's device in the given mode, when it is enumerated.
    std::optional<std::string> KeypadPath(std::uint16_t productId) const;

private:
    bool Opens(std::uint16_t productId) const;
    void UntilOpens(std::uint16_t productId, std::chrono::milliseconds limit) const;

    const KeypadTarget& keypad;
    bool watching;
};

// The ROM loader and the RAM loader it starts enumerate under the same
// identifiers, so the start is told by the ROM loader's leaving: a handle
// opened on it before the load PC fails once the keypad has left. Holds
// nothing when the run does not watch.
class LoaderDeparture {
public:
    explicit LoaderDeparture(const StepWaits& waits);
    ~LoaderDeparture();
    LoaderDeparture(const LoaderDeparture&) = delete;
    LoaderDeparture& operator=(const LoaderDeparture&) = delete;

    // Whether the loader opened before has left the bus (false when none
    // was opened).
    bool Seen();

private:
    hid_device* handle = nullptr;  // the ROM loader as it was before the load
};

}  // namespace vexo::downloader
