#include "SettingsRestore.h"

#include <algorithm>

#include "DeviceFacts.h"
#include "FailureCause.h"
#include "Console.h"
#include "SettingTable.h"

namespace vexo::downloader {

namespace {

constexpr std::int32_t kTimeoutMs = vexo::kCommandTimeoutMs;
// The failure lines show 1 for a failed call, never the library's code.
constexpr int kFailedCall = 1;

// True for result 0; otherwise reports the failed call, its cause on
// standard error.
bool Succeeded(const char* call, std::int32_t result) {
    if (result == 0) return true;
    ReportLibraryCause(std::string("restoring the settings: ") + call, result);
    Print("%s failed %d \r\n", call, kFailedCall);
    return false;
}

}  // namespace

bool RestoreSettings(VexoApi& keypad, const DEVICE_INFO& settings) {
    bool all = true;
    for (const vexosettings::SettingChange& change : vexosettings::ChangesFrom(settings)) {
        const vexosettings::SettingRow& row = vexosettings::RowOf(change.setting);
        if (Succeeded(row.restoreCall, vexosettings::Send(keypad, change, kTimeoutMs)))
            row.printRestored(change);
        else
            all = false;
    }
    if (!Succeeded("WriteDefaultToFlash", keypad.WriteDefaultToFlash(kTimeoutMs))) return false;
    Print(" Successful in write to flash\r\n");
    return all;
}

bool HoldsRestoredSettings(const DEVICE_INFO& readBack, const DEVICE_INFO& restored) {
    const std::vector<vexosettings::SettingChange> held = vexosettings::ChangesFrom(readBack);
    const std::vector<vexosettings::SettingChange> wanted = vexosettings::ChangesFrom(restored);
    return std::equal(held.begin(), held.end(), wanted.begin(), wanted.end(),
                      [](const vexosettings::SettingChange& a, const vexosettings::SettingChange& b) {
                          return vexosettings::Describe(a) == vexosettings::Describe(b);
                      });
}

}  // namespace vexo::downloader
