// The keypad a run keeps to, known by its USB port and, once it has said so,
// its serial number: its device paths and product ids change with every
// re-enumeration, its port does not, and another keypad plugged into that
// port tells itself apart by its serial number. Every
// open of the run (the probe, the capture, the loader connections, the
// restore) looks only at the devices on that port. With the port unknown
// (no keypad at the start, or a platform that cannot tell), every device of
// the ids, as a run without a choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VexoApi.h"

namespace vexo::downloader {

// What a step does with the keypad it opens. In a build with the stand-in
// RAM loader only the virtual keypad may be changed; any keypad may be read.
enum class KeypadUse { Read, Change };

class KeypadTarget {
public:
    explicit KeypadTarget(std::string port) : usbPort(std::move(port)) {}

    const std::string& port() const { return usbPort; }

    // The serial number the keypad of the run said it has; empty until one
    // that is not empty is known.
    const std::string& serialNumber() const { return knownSerialNumber; }
    void KnowSerialNumber(const std::string& serialNumber) {
        if (knownSerialNumber.empty()) knownSerialNumber = serialNumber;
    }
    // False, with the cause on standard error for step, when the keypad on
    // the port reports a serial number that is not empty and not the one
    // known: it is another keypad, and the run touches it no further.
    bool IsTheRunsKeypad(const std::string& reportedSerialNumber, const std::string& step) const;

    // Of the given device paths, those of the target that a step of use may
    // open, in their order.
    std::vector<std::string> Narrow(std::vector<std::string> paths, KeypadUse use) const;

    // Connects keypad to the target's first device of productId that a step
    // of use may open: to that path, or, when the port is unknown and any
    // device may be opened, as InitialiseOvrinUSBDevice does. With no such
    // device there, the connection fails with the library's usual lines.
    bool Connect(VexoApi& keypad, std::uint16_t productId, KeypadUse use) const;

    // Makes the loader layer open only the target's loader.
    void BindLoaderLayer() const;

    // Makes the waits between the steps watch only the target, whatever
    // its marker: they only read its presence.
    void BindWatches() const;

private:
    std::string usbPort;
    std::string knownSerialNumber;
};

}  // namespace vexo::downloader
