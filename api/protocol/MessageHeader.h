#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Bytes.h"
#include "DeviceReply.h"
#include "ReplySink.h"

namespace vexo {

// One decoded message. The worker keeps one and reuses it for every message.
struct MessageHeader {
    enum MH_ERROR : std::int32_t {
        MH_TOO_SHORT = -8999,
        MH_BAD_TYPE = -8997,
        MH_BAD_LENGTH = -8996,
    };
    // Types the worker gives the one-byte frames.
    static constexpr std::int32_t kAckType = 16;
    static constexpr std::int32_t kNakType = 17;
    // Texts of a status payload have at most this many characters.
    static constexpr std::size_t kMaxStatusText = 51;

    // The MH_ERROR of the last failed decode: the record's defined field,
    // which only tests read.
    std::int32_t error = -1;
    std::int32_t type = 0;
    std::int32_t length = 0;
    std::array<std::uint8_t, kMaxPayload> payload{};
    // How many payload bytes this message really carried (at most length).
    std::size_t payloadSize = 0;

    // Decodes the type and length characters of a checked frame's content and
    // copies its payload. Returns false only when the message is not to be
    // dispatched; a malformed header is recorded in error and still dispatched.
    bool Decode(const std::uint8_t* characters, std::size_t count);

    // Hands the message to its handler; an unknown type records -9995.
    bool Dispatch(ReplySink& sink) const;

    // Fills reply from a status payload; false when the payload is too short
    // or a text has no terminator within its 51 characters or the payload.
    bool ParseStatus(DeviceReply& reply) const;
};

bool HandleStatusMessage(ReplySink& sink, const MessageHeader& header);
bool HandleAcknowledgement(ReplySink& sink, const MessageHeader& header);

}  // namespace vexo
