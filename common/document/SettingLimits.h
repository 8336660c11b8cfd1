// The limits that both the command line and the settings document check
// before anything is sent, and the texts around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "facts/DeviceFacts.h"
#include "device/KeypadTexts.h"

namespace vexo {

// Empty when a keypad with firmware version reports serial back in full;
// otherwise why not, in a few words.
std::string SerialMisfit(const std::string& serial, const std::string& version);

// Printable ASCII (0x20 to 0x7E) only: what the command line takes as a
// serial number (the keypad keeps any bytes but zero).
bool IsSerialText(std::string_view text);

// One or two hex digits, either case, no prefix.
bool ParseHexByte(std::string_view text, std::uint8_t& value);
// Two upper-case hex digits.
std::string FormatHexByte(std::uint8_t value);

}  // namespace vexo
