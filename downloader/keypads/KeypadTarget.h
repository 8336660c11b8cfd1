// The keypad a run keeps to, known by its USB port: its device paths and
// product ids change with every re-enumeration, its port does not. Every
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

class KeypadTarget {
public:
    explicit KeypadTarget(std::string port) : usbPort(std::move(port)) {}

    const std::string& port() const { return usbPort; }

    // Of the given device paths, those of the target, in their order; in a
    // build with the stand-in RAM loader only those of the virtual keypad.
    std::vector<std::string> Narrow(std::vector<std::string> paths) const;

    // Connects keypad to the target's first device of productId: to that
    // path, or, when the port is unknown, as InitialiseOvrinUSBDevice does.
    // With no device of the target there, the connection fails with the
    // library's usual lines.
    bool Connect(VexoApi& keypad, std::uint16_t productId) const;

    // Makes the loader layer open only the target's loader.
    void BindLoaderLayer() const;

    // Makes the waits between the steps watch only the target.
    void BindWatches() const;

private:
    std::string usbPort;
};

}  // namespace vexo::downloader
