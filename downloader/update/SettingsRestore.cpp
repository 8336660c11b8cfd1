#include "SettingsRestore.h"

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

void RestoreSettings(VexoApi& keypad, const DEVICE_INFO& settings) {
    for (const vexosettings::SettingChange& change : vexosettings::ChangesFrom(settings)) {
        const vexosettings::SettingRow& row = vexosettings::RowOf(change.setting);
        if (Succeeded(row.restoreCall, vexosettings::Send(keypad, change, kTimeoutMs))) row.printRestored(change);
    }
    if (Succeeded("WriteDefaultToFlash", keypad.WriteDefaultToFlash(kTimeoutMs))) {
        Print(" Successful in write to flash\r\n");
    }
}

}  // namespace vexo::downloader
