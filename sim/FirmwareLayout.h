// Where the keypad firmware keeps its version record and its settings in
// flash, and the encoding of both (described in sim/VirtualKeypad.md).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Memory.h"
#include "StateLayout.h"
#include "VexoSim.h"

namespace vexosim {

// The status answer must fit one report: 62 frame bytes, so 55 payload bytes;
// 29 of them are fixed, and the two texts carry a terminating zero each.
inline constexpr std::size_t kStatusPayloadMax = 55;
inline constexpr std::size_t kStatusFixedBytes = 29;
inline constexpr std::size_t kTextBudget = kStatusPayloadMax - kStatusFixedBytes - 2;  // 24
static_assert(kTextBudget == kMaxVersionLength);
static_assert(kTextBudget < kSerialCapacity);

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

// The version text of the image in memory: empty without a version record.
std::string ReadVersion(const Memory& memory);
// The bytes of a version record for text (at most kMaxVersionLength characters).
std::vector<std::uint8_t> EncodeVersionRecord(const std::string& text);

std::vector<std::uint8_t> EncodeSettingsRecord(const SettingsPod& settings);
// The settings record in the settings segment, when it holds a valid one.
std::optional<SettingsPod> ReadSettingsRecord(const Memory& memory);
// Erases the settings segment and programs the record; returns the chip time.
FlashResult WriteSettingsRecord(Memory& memory, const SettingsPod& settings);

SettingsPod ToPod(const Settings& settings);
Settings FromPod(const SettingsPod& pod);
// Cuts the serial number to what the device keeps next to this version text.
void ClipSerial(SettingsPod& settings, std::size_t versionLength);

// Programs the minimal image of Device::Create: its version record, an
// endless loop at the entry point, and the reset vector pointing there.
void ProgramMinimalImage(Memory& memory, const std::string& version);

}  // namespace vexosim
