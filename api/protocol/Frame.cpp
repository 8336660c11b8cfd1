#include "Frame.h"

#include <algorithm>

#include "CommandCodes.h"

namespace vexo {

bool IsSendableCommand(std::int32_t code) { return FindCommand(code) != nullptr; }

std::string HexEncode(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

namespace {

struct HexDigit {
    bool valid;
    std::uint8_t value;
};

// The value can exceed 15 for characters that are not hex digits: 0x2F gives 0xFF, 0x3A gives 3
// and 0x47 gives 0xF0.
HexDigit DecodeHexDigit(std::uint8_t c) {
    if (c <= 0x39) return {true, static_cast<std::uint8_t>(c - 0x30)};
    if (c <= 0x46) return {true, static_cast<std::uint8_t>(c - 0x37)};
    if (c <= 0x66) return {true, static_cast<std::uint8_t>(c - 0x57)};
    return {false, 0};
}

}  // namespace

HexPair HexDecodePair(std::uint8_t high, std::uint8_t low) {
    const HexDigit h = DecodeHexDigit(high);
    const HexDigit l = DecodeHexDigit(low);
    if (!h.valid || !l.valid) return {};
    // The cast drops the high digit's excess bits, but those of the low digit are OR-ed in: '4'
    // and 0x2F give 0xFF.
    return {true, static_cast<std::uint8_t>(static_cast<std::uint8_t>(h.value << 4) | l.value)};
}

Bytes EncodeFrame(std::uint8_t type, const Bytes& payload) {
    Bytes encoded{kReportId, kReportCount, kStx};
    encoded.reserve(payload.size() + kFrameOverhead + kReportHeaderSize);
    const std::string header = HexEncode({type, static_cast<std::uint8_t>(payload.size() % 256)});
    encoded.insert(encoded.end(), header.begin(), header.end());
    encoded.insert(encoded.end(), payload.begin(), payload.end());
    encoded.push_back(kEtx);
    std::uint8_t checksum = 0;
    // Starts past 3F 40, which the checksum leaves out. Type 1 without payload gives 02 30 31 30
    // 30 03, whose XOR is 00.
    for (std::size_t i = kReportHeaderSize; i < encoded.size(); ++i) checksum ^= encoded[i];
    encoded.push_back(checksum);
    return encoded;
}

namespace {

std::uint8_t LowByte(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

Bytes RequestPayload(const CommandRequest& request) {
    const CommandInfo* command = FindCommand(request.code);
    switch (command == nullptr ? CommandPayload::kNone : command->payload) {
    case CommandPayload::kNone:
        return {};
    case CommandPayload::kParam1:
        return {LowByte(request.param1)};
    case CommandPayload::kThreeParams:
        return {LowByte(request.param1), LowByte(request.param2), LowByte(request.param3)};
    case CommandPayload::kFirstDataBytes: {
        // A negative param1 counts as 0, and one past the data is cut to its size: 20 with 12 data
        // bytes sends 12.
        const std::size_t length =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(request.param1, 0)), request.data.size());
        return Bytes(request.data.begin(), request.data.begin() + static_cast<std::ptrdiff_t>(length));
    }
    case CommandPayload::kDataToTerminator: {
        // The zero itself is not sent; data without one goes out whole.
        const auto end = std::find(request.data.begin(), request.data.end(), 0);
        return Bytes(request.data.begin(), end);
    }
    }
    return {};
}

}  // namespace

Bytes BuildCommandFrame(const CommandRequest& request) {
    return EncodeFrame(LowByte(request.code), RequestPayload(request));
}

}  // namespace vexo
