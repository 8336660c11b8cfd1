// Settings capture and the switch into the bootstrap loader.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "RunContext.h"
#include "VexoApi.h"

namespace vexo::downloader {

// Results of CaptureSettingsAndStartBSL.
inline constexpr int kCaptureFailed = 0;        // no connection, or the switch failed
inline constexpr int kCaptureBslStarted = 1;    // the device is on its way into its loader
inline constexpr int kCaptureVersionShown = 2;  // version-only: settings shown (or not readable)
inline constexpr int kCaptureRefused = 3;       // the keypad was not to be changed: it is as it was

// What CaptureSettingsAndStartBSL did, and the settings it read (none when
// the read failed).
struct Capture {
    int result = kCaptureFailed;
    std::optional<DEVICE_INFO> settings;
};

// Asked once the settings are read (captured is null when they could not
// be), before the keypad is asked to start its loader: false leaves the
// keypad as it is (having said why).
using MayStartLoader = std::function<bool(const DEVICE_INFO* captured)>;

// Connects to the run's keypad in its application (vendor 0x2047,
// product 0x09BF, whatever a probe found: hidapi's hid_open matches product
// 0 with no device, so a keypad back in its application would never be
// captured) through its own VexoApi object, reads the settings and prints
// them under "Device Information before firmware upgrade: ". With
// version_only 1 it stops there and gives kCaptureVersionShown, whatever
// the read gave. Otherwise it asks mayStart, then (kCaptureRefused when it
// says no) the device to start its bootstrap loader, waits 1000 ms after a
// successful switch and gives kCaptureBslStarted. product_name is used only
// in the "Connected to" line. The connection is closed on every way out.
// Runs on the program's one thread; each device call blocks for up to
// 3000 ms.
Capture CaptureSettingsAndStartBSL(const RunContext& run, const char* product_name, std::int32_t version_only,
                                   const MayStartLoader& mayStart);

// Prints the settings block of record under title (which carries its line end).
void PrintDeviceInfo(const char* title, const DEVICE_INFO& record);

}  // namespace vexo::downloader
