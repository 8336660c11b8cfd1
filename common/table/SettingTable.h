// The keypad's settings, one row each: what vexo-settings and the
// downloader's restore know of a setting.
#pragma once

#include <cstdint>
#include <span>

#include "SettingChange.h"

namespace vexo {

struct SettingRow {
    Setting setting;
    const char* name;  // on vexo-settings' command line
    // The setting as a status record holds it.
    SettingChange (*read)(const DEVICE_INFO& settings);
    std::int32_t (*send)(VexoApi& keypad, const SettingChange& change, std::int32_t timeoutMs);
};

// Every setting, in the order of Setting: the order the downloader
// restores them.
std::span<const SettingRow> SettingRows();

const SettingRow& RowOf(Setting setting);

}  // namespace vexo
