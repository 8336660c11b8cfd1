#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "Bytes.h"

namespace vexo {

// The assembly of one incoming frame from the bytes of input reports.
struct MessageIncoming {
    enum ERROR_CODE : std::int32_t { FEED_FAILED = -1 };
    enum Result : std::int32_t { INCOMPLETE = 0, MESSAGE = 1, BAD_CHECKSUM = 2, ACK = 3, NAK = 4 };
    enum State : std::int32_t { HUNTING = 0, COLLECTING = 1, CHECKING = 2 };

    // No keypad frame is longer than one report's 62 frame bytes, so no
    // content is longer than this; a longer collection is dropped.
    static constexpr std::size_t kMaxContent = kFrameBytesPerReport - 3;

    // FEED_FAILED once an exception passed Feed: the record's defined field,
    // which only tests read.
    std::int32_t error = 0;
    std::int32_t result = INCOMPLETE;
    Bytes content;  // the bytes between STX and ETX
    std::uint8_t checksum = 0;
    std::int32_t state = HUNTING;

    // Consumes bytes from the front of buffer (the rest of one input report)
    // and advances the assembly; read result afterwards.
    void Feed(Bytes& buffer);

private:
    bool FeedStep(Bytes& buffer, int& etxPosition, std::size_t& contentStart);
    bool Hunt(Bytes& buffer, int& etxPosition, std::size_t& contentStart);
    bool Collect(Bytes& buffer, int etxPosition, std::size_t contentStart);
    bool Check(Bytes& buffer);
    bool DropOverlongFrame(Bytes& buffer, std::size_t contentStart);
};

// Feeds one input report's bytes to current until they are used up: each
// finished frame (message, ACK, NAK) goes to the back of finished, a frame
// with a bad checksum is dropped, and a fresh assembly follows either.
// Returns how many frames were dropped for their checksum.
std::size_t FeedReport(Bytes& report, std::unique_ptr<MessageIncoming>& current,
                       std::deque<std::unique_ptr<MessageIncoming>>& finished);

}  // namespace vexo
