// The keypad as the library and the programs that talk to it know it: the
// codec, the device boundary, the downloader, its bootstrap-loader layer and
// vexo-settings. The virtual keypad keeps its own copy of these facts on
// purpose: it must not share what it is tested against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexo {

inline constexpr std::uint16_t kVendorId = 0x2047;
// The keypad running its application firmware, and running a bootstrap loader.
inline constexpr std::uint16_t kApplicationProductId = 0x09BF;
inline constexpr std::uint16_t kLoaderProductId = 0x0200;

// The loader layer's name for the first attached loader.
inline constexpr char kLoaderConnection[] = "PID=0x0200,VID=0x2047,DEVICEINDEX=0";

// Both modes use report id 0x3F and 64-byte reports (the id and 63 bytes).
inline constexpr std::uint8_t kReportId = 0x3F;
inline constexpr std::size_t kReportSize = 64;

// SetLedJackState's jack selectors: the jack-in and the jack-out pair of states.
inline constexpr int kJackIn = 1;
inline constexpr int kJackOut = 2;
// The key codes of one code table (LoadCodeTable, the status answer).
inline constexpr std::size_t kCodeTableLength = 20;

// What the keypad can hold, checked before anything is sent by the C
// interface and by vexo-settings: the LED level, the LED states and the dim
// states are one byte each, the keypad table is 0 to 2.
inline constexpr int kMaxByteValue = 255;
inline constexpr int kMaxKeypadTable = 2;
constexpr bool IsByteValue(long long value) { return value >= 0 && value <= kMaxByteValue; }
constexpr bool IsKeypadTable(long long value) { return value >= 0 && value <= kMaxKeypadTable; }
constexpr bool IsJack(long long value) { return value == kJackIn || value == kJackOut; }
// The keypad reports its firmware version and serial number in its status
// answer, a frame of 7 + 29 fixed payload bytes + both texts and their zeros
// that must fit the 62 frame bytes of one input report: version and serial
// number together hold at most 24 characters, and the keypad keeps no more
// of a serial number than it can report.
inline constexpr std::size_t kMaxVersionAndSerialLength = 24;
// The most serial-number characters a keypad with that firmware version keeps.
constexpr std::size_t SerialRoom(std::size_t versionLength) {
    return versionLength >= kMaxVersionAndSerialLength ? 0 : kMaxVersionAndSerialLength - versionLength;
}

// How long the programs give the keypad to answer one command.
inline constexpr std::int32_t kCommandTimeoutMs = 3000;

}  // namespace vexo
