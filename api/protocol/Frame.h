#pragma once

#include <cstdint>
#include <string>

#include "Bytes.h"
#include "CommandRequest.h"

namespace vexo {

// Two uppercase hexadecimal characters per byte, high nibble first.
std::string HexEncode(const Bytes& bytes);

struct HexPair {
    bool valid = false;
    std::uint8_t value = 0;
};

// Decodes two characters with the keypad's lenient arithmetic: 0-9, A-F and
// a-f decode as hex digits; other characters up to 0x66 decode by the same
// arithmetic (8-bit wrap-around); a character above 0x66 is invalid.
HexPair HexDecodePair(std::uint8_t high, std::uint8_t low);

// 3F 40, then STX, type, length modulo 256, payload, ETX and checksum (the XOR
// of STX through ETX).
Bytes EncodeFrame(std::uint8_t type, const Bytes& payload);

// True for the command codes that the worker sends; any other request is
// discarded unsent.
bool IsSendableCommand(std::int32_t code);

// EncodeFrame for a queued command, with the payload its code carries.
Bytes BuildCommandFrame(const CommandRequest& request);

}  // namespace vexo
