#include "SettingChange.h"

#include "document/SettingLimits.h"
#include "SettingTable.h"

namespace vexo {

const char* SettingName(Setting setting) { return RowOf(setting).name; }

bool ParseSettingName(const std::string& name, Setting& setting) {
    for (const SettingRow& row : SettingRows()) {
        if (name == row.name) {
            setting = row.setting;
            return true;
        }
    }
    return false;
}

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
    std::vector<SettingChange> changes;
    for (const SettingRow& row : SettingRows()) {
        changes.push_back(row.read(settings));
    }
    return changes;
}

std::int32_t Send(VexoApi& keypad, const SettingChange& change, std::int32_t timeoutMs) {
    return RowOf(change.setting).send(keypad, change, timeoutMs);
}

}  // namespace vexo
