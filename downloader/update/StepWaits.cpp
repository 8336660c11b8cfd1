#include "StepWaits.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "facts/DeviceFacts.h"
#include "device/HidPaths.h"
#include "WaitUntil.h"

namespace vexo::downloader {

namespace {

// How often a watch looks at the enumeration.
constexpr std::chrono::milliseconds kWatchInterval{20};
// Three times the longest mass erase of the datasheet (32 ms).
constexpr std::chrono::milliseconds kMassEraseWait{100};

}  // namespace

std::optional<std::string> StepWaits::KeypadPath(std::uint16_t productId) const {
    const std::vector<std::string> paths =
        keypad.Narrow(vexo::KeypadPathsWithIds(vexo::kVendorId, productId), KeypadUse::Read);
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

bool StepWaits::Opens(std::uint16_t productId) const {
    const std::optional<std::string> path = KeypadPath(productId);
    if (!path) return false;
    hid_device* device = hid_open_path(path->c_str());
    if (device == nullptr) return false;
    hid_close(device);
    return true;
}

void StepWaits::UntilOpens(std::uint16_t productId, std::chrono::milliseconds limit) const {
    if (!watching) {
        std::this_thread::sleep_for(limit);
        return;
    }
    WaitUntil(limit, kWatchInterval, [this, productId] { return Opens(productId); });
}

void StepWaits::ForLoader(std::chrono::milliseconds limit) const { UntilOpens(vexo::kLoaderProductId, limit); }

void StepWaits::ForApplication(std::chrono::milliseconds limit) const {
    UntilOpens(vexo::kApplicationProductId, limit);
}

void StepWaits::WhileTheChipErases(std::chrono::milliseconds limit) const {
    std::this_thread::sleep_for(watching ? std::min(limit, kMassEraseWait) : limit);
}

void StepWaits::ForRamLoader(LoaderDeparture& departure, std::chrono::milliseconds limit) const {
    if (!watching) {
        std::this_thread::sleep_for(limit);
        return;
    }
    WaitUntil(limit, kWatchInterval, [this, &departure] { return departure.Seen() && Opens(vexo::kLoaderProductId); });
}

LoaderDeparture::LoaderDeparture(const StepWaits& waits) {
    if (!waits.Watching()) return;
    if (const std::optional<std::string> path = waits.KeypadPath(vexo::kLoaderProductId))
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

}  // namespace vexo::downloader
