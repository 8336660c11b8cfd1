/*
 * Carries one change of a setting between its three forms: the name typed by the user, the text
 * shown in messages and the library call that sends it. A change holds numbers, key codes and a
 * serial number side by side, and its setting decides which of them count. A new setting needs a
 * case in each switch here and an entry in the list of names that are searched.
 */
#include "SettingChange.h"

#include "DeviceFacts.h"

namespace vexosettings {

namespace {

// ParseSettingName searches only this list, so a setting left out of it could not be given by
// name.
constexpr Setting kAll[] = {Setting::LED_LEVEL,    Setting::JACK_IN,    Setting::JACK_OUT,
                            Setting::KEYPAD_TABLE, Setting::CODE_TABLE, Setting::SERIAL};

}  // namespace

const char* SettingName(Setting setting) {
    switch (setting) {
    case Setting::LED_LEVEL:
        return "led-level";
    case Setting::JACK_IN:
        return "jack-in";
    case Setting::JACK_OUT:
        return "jack-out";
    case Setting::KEYPAD_TABLE:
        return "keypad-table";
    case Setting::CODE_TABLE:
        return "code-table";
    case Setting::SERIAL:
        return "serial";
    }
    return "?";
}

// Compares with the names from SettingName, so reading and printing cannot drift apart. An unknown
// name leaves setting unchanged.
bool ParseSettingName(const std::string& name, Setting& setting) {
    for (const Setting candidate : kAll) {
        if (name == SettingName(candidate)) {
            setting = candidate;
            return true;
        }
    }
    return false;
}

// For example, JACK_IN with first 2 and second 1 becomes "jack-in 2 1", while LED_LEVEL with first
// 5 becomes "led-level 5" and ignores second.
std::string Describe(const SettingChange& change) {
    std::string text = SettingName(change.setting);
    switch (change.setting) {
    case Setting::LED_LEVEL:
    case Setting::KEYPAD_TABLE:
        return text + " " + std::to_string(change.first);
    case Setting::JACK_IN:
    case Setting::JACK_OUT:
        return text + " " + std::to_string(change.first) + " " + std::to_string(change.second);
    case Setting::CODE_TABLE:
        for (const std::uint8_t code : change.codes) {
            text += " " + FormatHexByte(code);
        }
        return text;
    case Setting::SERIAL:
        return text + " " + change.serial;
    }
    return text;
}

std::vector<SettingChange> ChangesFrom(const DEVICE_INFO& settings) {
    SettingChange codeTable{Setting::CODE_TABLE, 0, 0, {}, {}};
    // The copy is bounded by the source alone, so codes must have room for the whole code_table.
    std::copy(std::begin(settings.code_table), std::end(settings.code_table), codeTable.codes.begin());
    return {
        {Setting::JACK_IN, settings.led_state_jack_in, settings.dim_state_jack_in, {}, {}},
        {Setting::JACK_OUT, settings.led_state_jack_out, settings.dim_state_jack_out, {}, {}},
        {Setting::LED_LEVEL, settings.led_level, 0, {}, {}},
        codeTable,
        {Setting::KEYPAD_TABLE, settings.keypad_table, 0, {}, {}},
        {Setting::SERIAL, 0, 0, {}, settings.serial_number},
    };
}

std::int32_t Send(VexoApi& keypad, const SettingChange& change, std::int32_t timeoutMs) {
    switch (change.setting) {
    case Setting::LED_LEVEL:
        return keypad.SetLedLevel(change.first, timeoutMs);
    case Setting::JACK_IN:
        return keypad.SetLedJackState(vexo::kJackIn, change.first, change.second, timeoutMs);
    case Setting::JACK_OUT:
        return keypad.SetLedJackState(vexo::kJackOut, change.first, change.second, timeoutMs);
    case Setting::KEYPAD_TABLE:
        return keypad.SetKeypadTable(change.first, timeoutMs);
    case Setting::CODE_TABLE:
        // The table goes out as bytes with a length, so a code of 0 does not end it early.
        return keypad.LoadCodeTable(reinterpret_cast<const char*>(change.codes.data()),
                                    static_cast<int>(change.codes.size()), timeoutMs);
    case Setting::SERIAL:
        return keypad.SetSerialNumber(change.serial.c_str(), timeoutMs);
    }
    // Reached only by a value that is none of the settings; nothing is sent then.
    return VexoApi::INVALID_PARAMETER;
}

}  // namespace vexosettings
