// One change of a setting, as `set` takes it from the command line, `import`
// makes it from a settings document and the downloader's restore makes it
// from the settings it captured.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "facts/DeviceFacts.h"
#include "VexoApi.h"

namespace vexo {

// In the order the downloader restores them.
enum class Setting { JACK_IN, JACK_OUT, LED_LEVEL, CODE_TABLE, KEYPAD_TABLE, SERIAL };

struct SettingChange {
    Setting setting = Setting::LED_LEVEL;
    std::uint8_t first = 0;   // the level, the table, or a jack's LED state
    std::uint8_t second = 0;  // a jack's dim state
    std::array<std::uint8_t, vexo::kCodeTableLength> codes{};
    std::string serial;
};

// The name on the command line: "led-level", "jack-in", ...
const char* SettingName(Setting setting);
// False for a name that is not one of them.
bool ParseSettingName(const std::string& name, Setting& setting);

// "led-level 31", "jack-in 3 1", "code-table 3A 0F ...", "serial SN-4711":
// the change as `set` would take it.
std::string Describe(const SettingChange& change);

// Every setting of the record, in the order the downloader restores them.
std::vector<SettingChange> ChangesFrom(const DEVICE_INFO& settings);

// Sends the change to the keypad and waits for its answer; the library's code.
std::int32_t Send(VexoApi& keypad, const SettingChange& change, std::int32_t timeoutMs);

}  // namespace vexo
