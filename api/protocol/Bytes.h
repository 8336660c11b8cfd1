#pragma once

#include <cstdint>
#include <vector>

#include "facts/DeviceFacts.h"

namespace vexo {

using Bytes = std::vector<std::uint8_t>;

// Control bytes of the keypad's frames and reports.
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kReportCount = 0x40;

// An output report (kReportSize bytes, DeviceFacts.h) carries the two header
// bytes 3F 40 and up to 62 frame bytes.
inline constexpr std::size_t kReportHeaderSize = 2;
inline constexpr std::size_t kFrameBytesPerReport = kReportSize - kReportHeaderSize;

// STX, four header characters, payload, ETX, checksum.
inline constexpr std::size_t kFrameOverhead = 7;
inline constexpr std::size_t kMaxPayload = 255;

}  // namespace vexo
