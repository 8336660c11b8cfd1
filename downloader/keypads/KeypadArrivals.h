// What the station listens to: the system's word that a keypad device came
// or went. On Linux udev's events for hidraw nodes (libudev's monitor); on
// Windows, where the station has no device notifications, the wait alone,
// after which it looks at the list again. One implementation per platform.
#pragma once

#include <chrono>
#include <memory>

namespace vexo::downloader {

class KeypadArrivals {
public:
    KeypadArrivals();
    ~KeypadArrivals();
    KeypadArrivals(const KeypadArrivals&) = delete;
    KeypadArrivals& operator=(const KeypadArrivals&) = delete;

    // Waits until a device came or went, at most timeout (less when a
    // signal arrives). The caller looks at the attached keypads after each
    // wait, so an event missed (a monitor that could not be had) costs at
    // most the timeout.
    void Wait(std::chrono::milliseconds timeout);

private:
    struct Platform;
    std::unique_ptr<Platform> platform;
};

}  // namespace vexo::downloader
