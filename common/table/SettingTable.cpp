#include "SettingTable.h"

#include <iterator>

namespace vexo {

namespace {

SettingChange CodeTableOf(const DEVICE_INFO& s) {
    SettingChange change{Setting::CODE_TABLE, 0, 0, {}, {}};
    std::copy(std::begin(s.code_table), std::end(s.code_table), change.codes.begin());
    return change;
}

constexpr SettingRow kRows[] = {
    {Setting::JACK_IN, "jack-in",
     [](const DEVICE_INFO& s) {
         return SettingChange{Setting::JACK_IN, s.led_state_jack_in, s.dim_state_jack_in, {}, {}};
     },
     [](VexoApi& keypad, const SettingChange& c, std::int32_t timeoutMs) {
         return keypad.SetLedJackState(vexo::kJackIn, c.first, c.second, timeoutMs);
     }},
    {Setting::JACK_OUT, "jack-out",
     [](const DEVICE_INFO& s) {
         return SettingChange{Setting::JACK_OUT, s.led_state_jack_out, s.dim_state_jack_out, {}, {}};
     },
     [](VexoApi& keypad, const SettingChange& c, std::int32_t timeoutMs) {
         return keypad.SetLedJackState(vexo::kJackOut, c.first, c.second, timeoutMs);
     }},
    {Setting::LED_LEVEL, "led-level",
     [](const DEVICE_INFO& s) { return SettingChange{Setting::LED_LEVEL, s.led_level, 0, {}, {}}; },
     [](VexoApi& keypad, const SettingChange& c, std::int32_t timeoutMs) {
         return keypad.SetLedLevel(c.first, timeoutMs);
     }},
    {Setting::CODE_TABLE, "code-table", CodeTableOf,
     [](VexoApi& keypad, const SettingChange& c, std::int32_t timeoutMs) {
         return keypad.LoadCodeTable(reinterpret_cast<const char*>(c.codes.data()), static_cast<int>(c.codes.size()),
                                     timeoutMs);
     }},
    {Setting::KEYPAD_TABLE, "keypad-table",
     [](const DEVICE_INFO& s) { return SettingChange{Setting::KEYPAD_TABLE, s.keypad_table, 0, {}, {}}; },
     [](VexoApi& keypad, const SettingChange& c, std::int32_t timeoutMs) {
         return keypad.SetKeypadTable(c.first, timeoutMs);
     }},
    {Setting::SERIAL, "serial",
     [](const DEVICE_INFO& s) { return SettingChange{Setting::SERIAL, 0, 0, {}, s.serial_number}; },
     [](VexoApi& keypad, const SettingChange& c, std::int32_t timeoutMs) {
         return keypad.SetSerialNumber(c.serial.c_str(), timeoutMs);
     }},
};

constexpr bool EveryRowInItsPlace() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        if (kRows[i].setting != static_cast<Setting>(i)) return false;
    }
    return static_cast<Setting>(std::size(kRows) - 1) == Setting::SERIAL;
}
static_assert(EveryRowInItsPlace(), "one row per setting, in the order of Setting");

}  // namespace

std::span<const SettingRow> SettingRows() { return kRows; }

const SettingRow& RowOf(Setting setting) { return kRows[static_cast<std::size_t>(setting)]; }

}  // namespace vexo
