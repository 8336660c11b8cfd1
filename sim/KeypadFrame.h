// The keypad's side of the framed protocol: frames are STX, the message type
// and the payload length as two uppercase hex characters each, the raw
// payload, ETX, and the XOR of STX..ETX. The device answers each in one
// input report: 3F, the frame length n (so that the ETX sits at position n),
// the frame, zero padding.
#pragma once

#include <cstdint>
#include <span>

#include "Port.h"

namespace vexosim {

inline constexpr std::uint8_t kReportId = 0x3F;
inline constexpr std::uint8_t kOutputCount = 0x40;  // second byte of every output report
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::size_t kFrameOverhead = 7;
inline constexpr std::size_t kFrameBytesPerReport = kReportSize - 2;

std::uint8_t FrameChecksum(std::span<const std::uint8_t> stxThroughEtx);

// Decodes two hex characters (either case); false for anything else.
bool DecodeHexPair(std::uint8_t high, std::uint8_t low, std::uint8_t& value);

// The input report that carries a frame of type with payload (at most
// kFrameBytesPerReport - kFrameOverhead bytes). checksumXor spoils the
// checksum byte when non-zero.
Report AnswerReport(std::uint8_t type, std::span<const std::uint8_t> payload, std::uint8_t checksumXor = 0);
Report ControlReport(std::uint8_t control);  // a one-byte ACK or NAK frame

}  // namespace vexosim
