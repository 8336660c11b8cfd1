/*
 * Pauses between update steps, either by sleeping for the full limit or, when watching is on, by
 * polling until the keypad can be opened in the expected mode. Two unsynchronised process-wide
 * variables select the mode and narrow the devices, so both are set before the first wait. The
 * waits return nothing: a limit that runs out looks like success, and the next step has to notice.
 */
#include "StepWaits.h"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DeviceFacts.h"
#include "HidPaths.h"
#include "WaitUntil.h"

namespace vexo::downloader {

namespace {

// How often a watch looks at the enumeration.
constexpr std::chrono::milliseconds kWatchInterval{20};
// Three times the longest mass erase of the datasheet (32 ms).
constexpr std::chrono::milliseconds kMassEraseWait{100};

bool watching = false;
WatchedDevices watchedDevices;

// The keypad's device in the given mode, when it is enumerated.
std::optional<std::string> KeypadPath(std::uint16_t productId) {
    std::vector<std::string> paths = vexo::KeypadPathsWithIds(vexo::kVendorId, productId);
    // An unset filter is false here and leaves the enumeration as it is.
    if (watchedDevices) paths = watchedDevices(std::move(paths));
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

// Being listed is not enough, since a device can be enumerated before the host lets it be opened.
// The trial handle is closed at once.
bool Opens(std::uint16_t productId) {
    const std::optional<std::string> path = KeypadPath(productId);
    if (!path) return false;
    hid_device* device = hid_open_path(path->c_str());
    if (device == nullptr) return false;
    hid_close(device);
    return true;
}

void WaitUntilOpens(std::uint16_t productId, std::chrono::milliseconds limit) {
    if (!watching) {
        std::this_thread::sleep_for(limit);
        return;
    }
    WaitUntil(limit, kWatchInterval, [productId] { return Opens(productId); });
}

}  // namespace

void WatchTheKeypad(bool watch) { watching = watch; }

void WatchOnly(WatchedDevices devices) { watchedDevices = std::move(devices); }

void WaitForLoader(std::chrono::milliseconds limit) { WaitUntilOpens(vexo::kLoaderProductId, limit); }

void WaitForApplication(std::chrono::milliseconds limit) { WaitUntilOpens(vexo::kApplicationProductId, limit); }

void WaitWhileTheChipErases(std::chrono::milliseconds limit) {
    // When watching, a limit of 2000 ms becomes 100 ms, while one of 50 ms would stay 50.
    std::this_thread::sleep_for(watching ? std::min(limit, kMassEraseWait) : limit);
}

LoaderDeparture::LoaderDeparture() {
    if (!watching) return;
    // If this open fails, handle stays null, Seen never turns true and WaitForRamLoader runs to
    // its limit.
    if (const std::optional<std::string> path = KeypadPath(vexo::kLoaderProductId))
        handle = hid_open_path(path->c_str());
}

LoaderDeparture::~LoaderDeparture() {
    if (handle != nullptr) hid_close(handle);
}

bool LoaderDeparture::Seen() {
    if (handle == nullptr) return false;
    unsigned char report[vexo::kReportSize];
    int count = 0;
    // Reports queued for this handle are not the loader's concern: read past them.
    while ((count = hid_read_timeout(handle, report, sizeof report, 0)) > 0) {
    }
    // Zero means no report is waiting and the device is still there; a negative count is a read
    // error, taken as its departure.
    return count < 0;
}

void WaitForRamLoader(LoaderDeparture& departure, std::chrono::milliseconds limit) {
    if (!watching) {
        std::this_thread::sleep_for(limit);
        return;
    }
    // Seen comes first because the ROM loader, under the same ids, could still open and end the
    // wait too early.
    WaitUntil(limit, kWatchInterval, [&departure] { return departure.Seen() && Opens(vexo::kLoaderProductId); });
}

}  // namespace vexo::downloader
