#include "SettingsRestore.h"

#include <algorithm>
#include <iterator>

#include "facts/DeviceFacts.h"
#include "messages/FailureCause.h"
#include "console/Console.h"
#include "table/SettingChange.h"

namespace vexo::downloader {

namespace {

constexpr std::int32_t kTimeoutMs = vexo::kCommandTimeoutMs;
// The failure lines show 1 for a failed call, never the library's code.
constexpr int kFailedCall = 1;

unsigned Hex(std::uint8_t value) { return value; }

// The restore's lines of a setting: the call that its failure line names,
// and its line on success.
struct RestoreLines {
    Setting setting;
    const char* call;
    void (*printRestored)(const SettingChange& change);
};

constexpr RestoreLines kLines[] = {
    {Setting::JACK_IN, "SetLedJackState JACKIN",
     [](const SettingChange& c) {
         Print(" Successful in setting for LED JACK IN STATE led_state_jack_in %x dim_state_jack_in %x \r\n",
               Hex(c.first), Hex(c.second));
     }},
    {Setting::JACK_OUT, "SetLedJackState JACKOUT",
     [](const SettingChange& c) {
         Print(" Successful in setting for LED JACK OUT STATE led_state_jack_out %x dim_state_jack_out %x \r\n",
               Hex(c.first), Hex(c.second));
     }},
    {Setting::LED_LEVEL, "SetLedLevel",
     [](const SettingChange& c) { Print(" Successful in SetLedLevel %x\r\n", Hex(c.first)); }},
    {Setting::CODE_TABLE, "LoadCodeTable", [](const SettingChange&) { Print(" Successful in LoadCodeTable\r\n"); }},
    {Setting::KEYPAD_TABLE, "SetKeypadTable",
     [](const SettingChange& c) { Print(" Successful in SetKeypadTable %x\r\n", Hex(c.first)); }},
    {Setting::SERIAL, "SetSerialNumber",
     [](const SettingChange& c) { Print(" Successful in setting serial number %s\r\n", c.serial.c_str()); }},
};

constexpr bool EveryLineInItsPlace() {
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        if (kLines[i].setting != static_cast<Setting>(i)) return false;
    }
    return static_cast<Setting>(std::size(kLines) - 1) == Setting::SERIAL;
}
static_assert(EveryLineInItsPlace(), "one line per setting, in the order of Setting");

const RestoreLines& LinesOf(Setting setting) { return kLines[static_cast<std::size_t>(setting)]; }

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
    for (const SettingChange& change : ChangesFrom(settings)) {
        const RestoreLines& lines = LinesOf(change.setting);
        if (Succeeded(lines.call, Send(keypad, change, kTimeoutMs)))
            lines.printRestored(change);
        else
            all = false;
    }
    if (!Succeeded("WriteDefaultToFlash", keypad.WriteDefaultToFlash(kTimeoutMs))) return false;
    Print(" Successful in write to flash\r\n");
    return all;
}

bool HoldsRestoredSettings(const DEVICE_INFO& readBack, const DEVICE_INFO& restored) {
    const std::vector<SettingChange> held = ChangesFrom(readBack);
    const std::vector<SettingChange> wanted = ChangesFrom(restored);
    return std::equal(held.begin(), held.end(), wanted.begin(), wanted.end(),
                      [](const SettingChange& a, const SettingChange& b) { return Describe(a) == Describe(b); });
}

}  // namespace vexo::downloader
