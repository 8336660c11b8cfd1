#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LoaderResult.h"

struct hid_device_;

namespace vexo::bsl {

using Bytes = std::vector<std::uint8_t>;

// Which loader to open: the index counts the devices with these identifiers
// in enumeration order, each by its vendor-defined interface where it has
// several.
struct LoaderAddress {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int deviceIndex = 0;
};

// Parses "PID=0x0200,VID=0x2047,DEVICEINDEX=0" (keys in any order, each once;
// numbers in hex with 0x or in decimal).
std::optional<LoaderAddress> ParseConnectionText(const std::string& text);

// A core reply, or why there is none.
struct Received {
    LoaderOutcome outcome = LoaderOutcome::kOk;
    Bytes core;
};

// The core reply of one input report as hid_read_timeout left it: count
// bytes read, 0 after the time-out, negative when the read failed.
Received CoreOfReport(int count, const std::uint8_t* report);

// The USB HID transport of the loader: every report is 3F NL <core command>,
// padded to 64 bytes. All hidapi calls of the loader layer are in this class
// (the enumeration that finds the path goes through HidPaths.h).
class LoaderLink {
public:
    LoaderLink() = default;
    ~LoaderLink();
    LoaderLink(const LoaderLink&) = delete;
    LoaderLink& operator=(const LoaderLink&) = delete;

    // The loader at path (one of hid_enumerate's): kOk or kOpenFailed.
    LoaderOutcome Open(const std::string& path);
    void Close();
    bool IsOpen() const { return device != nullptr; }

    // Sends one core command (at most 62 bytes; a longer one is refused).
    LoaderOutcome Send(const Bytes& core);
    // The core reply of the next input report within the time-out.
    Received Receive(int timeoutMs);
    // hidapi's text for the last failed call: of the handle, or of the open.
    std::string ErrorText() const;
    // Drops answers that arrived after their command was given up on.
    void DiscardPending();

private:
    hid_device_* device = nullptr;
};

}  // namespace vexo::bsl
