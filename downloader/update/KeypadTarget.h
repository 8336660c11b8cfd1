// The keypad a run keeps to, known by its USB port and, once it has said so,
// its serial number: its device paths and product ids change with every
// re-enumeration, its port does not, and another keypad plugged into that
// port tells itself apart by its serial number. Every
// open of the run (the probe, the capture, the loader connections, the
// restore) looks only at the devices on that port. A target without a port
// (no keypad was attached when the run chose) opens nothing: the run must
// not fall back on whichever keypad comes first.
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
    // Whether the run can keep to its keypad: it knows the keypad's port.
    bool HasPort() const { return !usbPort.empty(); }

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
    // open, in their order (none without a port).
    std::vector<std::string> Narrow(std::vector<std::string> paths, KeypadUse use) const;

    // The paths of the target's loader that the loader's connections may
    // open, in enumeration order.
    std::vector<std::string> LoaderPaths() const;

    // Connects keypad to the target's first device of productId that a step
    // of use may open. With no such device there, the connection fails with
    // the library's usual lines.
    bool Connect(VexoApi& keypad, std::uint16_t productId, KeypadUse use) const;

private:
    std::string usbPort;
    std::string knownSerialNumber;
};

}  // namespace vexo::downloader
