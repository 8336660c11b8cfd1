#include "MessageHeader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "CommandCodes.h"
#include "Frame.h"
#include "ReplyFault.h"

namespace vexo {

bool MessageHeader::Decode(const std::uint8_t* characters, std::size_t count) {
    try {
        // The record is reused, so the last message's values must go first. When the type cannot
        // be decoded it stays 0, which no command has, and Dispatch records an unknown type.
        type = 0;
        length = 0;
        payloadSize = 0;
        if (count < 4) throw MH_TOO_SHORT;
        const HexPair typePair = HexDecodePair(characters[0], characters[1]);
        if (!typePair.valid) throw MH_BAD_TYPE;
        type = typePair.value;
        const HexPair lengthPair = HexDecodePair(characters[2], characters[3]);
        if (!lengthPair.valid) throw MH_BAD_LENGTH;
        length = lengthPair.value;
        // The length comes from one byte, so it is at most 255 and fits the array. A short frame
        // yields what it has: count 10 and length 20 give 6.
        payloadSize = std::min<std::size_t>(static_cast<std::size_t>(length), count - 4);
        std::copy_n(characters + 4, payloadSize, payload.begin());
        return true;
    } catch (MH_ERROR code) {
        // A malformed header is still dispatched: the dispatcher records what it makes of it.
        error = code;
        return true;
    } catch (...) {
        error = -1;
        return false;
    }
}

bool MessageHeader::Dispatch(ReplySink& sink) const {
    try {
        if (type == kAckType || type == kNakType) {
            sink.NoteControlFrame(type == kAckType ? ReplySink::ControlFrame::kBareAck
                                                   : ReplySink::ControlFrame::kBareNak);
            return true;
        }
        const CommandInfo* command = FindCommand(type);
        if (command == nullptr) throw kUnknownMessageType;
        return command->answer == CommandAnswer::kStatus ? HandleStatusMessage(sink, *this)
                                                         : HandleAcknowledgement(sink, *this);
    } catch (ReplyFault code) {
        sink.RecordError(code);
    } catch (...) {
        sink.RecordError(kReplyUnknownError);
    }
    return false;
}

namespace {

// Nine single bytes (0 to 8) and the 20 key codes at 9 to 28.
constexpr std::size_t kStatusFixedBytes = 29;

// The zero-terminated text at offset, if its terminator lies within both the
// payload and the text limit; advances offset past the terminator.
bool TakeStatusText(const std::uint8_t* payload, std::size_t size, std::size_t& offset, std::string& text) {
    // The extra 1 is for the terminator after 51 characters: from offset 29 the search ends before
    // index 81.
    const std::size_t limit = std::min(size, offset + MessageHeader::kMaxStatusText + 1);
    const std::uint8_t* begin = payload + offset;
    const std::uint8_t* end = std::find(begin, payload + limit, 0);
    if (end == payload + limit) return false;
    text.assign(begin, end);
    offset = static_cast<std::size_t>(end - payload) + 1;
    return true;
}

}  // namespace

bool MessageHeader::ParseStatus(DeviceReply& reply) const {
    try {
        if (payloadSize < kStatusFixedBytes) return false;
        reply.status = payload[0];
        reply.led_level = payload[1];
        reply.led_state_jack_in = payload[3];
        reply.led_state_jack_out = payload[4];
        reply.dim_state_jack_in = payload[5];
        reply.dim_state_jack_out = payload[6];
        reply.jack_status = payload[7];
        reply.keypad_table = payload[8];
        std::memcpy(reply.code_table, &payload[9], sizeof reply.code_table);
        std::size_t offset = kStatusFixedBytes;
        // The order matters, as the first call moves offset to the serial number: a version of 3
        // characters at 29 has its zero at 32, so the next text starts at 33. On false, reply may
        // be partly filled.
        return TakeStatusText(payload.data(), payloadSize, offset, reply.version) &&
               TakeStatusText(payload.data(), payloadSize, offset, reply.serial_number);
    } catch (...) {
        return false;
    }
}

bool HandleStatusMessage(ReplySink& sink, const MessageHeader& header) {
    try {
        auto reply = std::make_unique<DeviceReply>();
        if (!header.ParseStatus(*reply)) throw kReplyParseFailed;
        reply->type = header.type;
        sink.DeliverReply(std::move(reply));
        return true;
    } catch (ReplyFault code) {
        sink.RecordError(code);
    } catch (...) {
        sink.RecordError(kReplyUnknownError);
    }
    return false;
}

bool HandleAcknowledgement(ReplySink& sink, const MessageHeader& header) {
    try {
        auto reply = std::make_unique<DeviceReply>();
        reply->type = header.type;
        sink.DeliverReply(std::move(reply));
        return true;
    } catch (...) {
        sink.RecordError(kReplyUnknownError);
    }
    return false;
}

}  // namespace vexo
