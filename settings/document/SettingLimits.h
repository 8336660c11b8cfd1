// What the keypad's wire format can carry for each setting: the limits that
// both the command line and the settings document check before anything is
// sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DeviceFacts.h"

namespace vexosettings {

// LED level, LED states and dim states travel as one byte each.
inline constexpr unsigned kMaxByteValue = 255;
// The library refuses keypad tables above 2.
inline constexpr unsigned kMaxKeypadTable = 2;
using vexo::kCodeTableLength;
// The keypad reports its firmware version and serial number in its status
// answer, a frame of 7 + 29 fixed payload bytes + both texts and their zeros
// that must fit the 62 frame bytes of one input report: version and serial
// number together hold at most 24 characters.
inline constexpr std::size_t kMaxVersionAndSerialLength = 24;

// The most serial-number characters a keypad with that firmware version
// reports back in full.
constexpr std::size_t SerialRoom(std::size_t versionLength) {
    return versionLength >= kMaxVersionAndSerialLength ? 0 : kMaxVersionAndSerialLength - versionLength;
}

// Empty when a keypad with firmware version reports serial back in full;
// otherwise why not, in a few words.
std::string SerialMisfit(const std::string& serial, const std::string& version);

// Printable ASCII (0x20 to 0x7E) only: what the command line takes as a
// serial number (the keypad keeps any bytes but zero).
bool IsSerialText(std::string_view text);

// The keypad's bytes for a person: printable ASCII as it stands, a backslash
// doubled, any other byte as \xHH.
std::string Printable(std::string_view bytes);

// One or two hex digits, either case, no prefix.
bool ParseHexByte(std::string_view text, std::uint8_t& value);
// Two upper-case hex digits.
std::string FormatHexByte(std::uint8_t value);

}  // namespace vexosettings
