/*
 * Encodes and decodes the keypad's frames. Answers are built whole in one zero-filled report,
 * while incoming headers are decoded a hex pair at a time and checked with the same XOR checksum.
 */
#include "KeypadFrame.h"

#include <cassert>

namespace vexosim {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Returns -1 for a non-hex byte, which DecodeHexPair can tell apart from the digit 0.
int HexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::uint8_t FrameChecksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) sum ^= b;
    return sum;
}

bool DecodeHexPair(std::uint8_t high, std::uint8_t low, std::uint8_t& value) {
    const int h = HexValue(high);
    const int l = HexValue(low);
    if (h < 0 || l < 0) return false;
    // '4' and '0' give 4 << 4 | 0 = 64. On failure value keeps its old content.
    value = static_cast<std::uint8_t>(h << 4 | l);
    return true;
}

Report AnswerReport(std::uint8_t type, std::span<const std::uint8_t> payload, std::uint8_t checksumXor) {
    assert(payload.size() + kFrameOverhead <= kFrameBytesPerReport);
    Report report{};
    const std::size_t length = payload.size() + kFrameOverhead;
    report[0] = kReportId;
    report[1] = static_cast<std::uint8_t>(length);
    std::uint8_t* frame = report.data() + 2;
    frame[0] = kStx;
    frame[1] = static_cast<std::uint8_t>(kHex[type >> 4]);
    frame[2] = static_cast<std::uint8_t>(kHex[type & 0xF]);
    frame[3] = static_cast<std::uint8_t>(kHex[payload.size() >> 4]);
    frame[4] = static_cast<std::uint8_t>(kHex[payload.size() & 0xF]);
    for (std::size_t i = 0; i < payload.size(); ++i) frame[5 + i] = payload[i];
    frame[5 + payload.size()] = kEtx;
    // Acknowledging type 2 sends 02 30 32 30 31 00 03, whose XOR is 02; a checksumXor of FF turns
    // that into FD.
    frame[6 + payload.size()] = static_cast<std::uint8_t>(
        FrameChecksum(std::span<const std::uint8_t>(frame, 6 + payload.size())) ^ checksumXor);
    return report;
}

Report ControlReport(std::uint8_t control) {
    Report report{};
    report[0] = kReportId;
    report[1] = 1;
    report[2] = control;
    return report;
}

}  // namespace vexosim
