#include "MessageIncoming.h"

#include <algorithm>

namespace vexo {

void MessageIncoming::Feed(Bytes& buffer) {
    try {
        // The ETX position (report byte 1) and the content start hold for one call.
        int etxPosition = 0;
        std::size_t contentStart = 0;
        while (!buffer.empty() && FeedStep(buffer, etxPosition, contentStart)) {
        }
    } catch (...) {
        error = FEED_FAILED;
    }
}

// Each step returns true when the next step follows in this same call.
bool MessageIncoming::FeedStep(Bytes& buffer, int& etxPosition, std::size_t& contentStart) {
    switch (state) {
    case HUNTING:
        return Hunt(buffer, etxPosition, contentStart);
    case COLLECTING:
        return Collect(buffer, etxPosition, contentStart);
    default:
        return Check(buffer);
    }
}

bool MessageIncoming::Hunt(Bytes& buffer, int& etxPosition, std::size_t& contentStart) {
    // A one-byte ACK or NAK frame sits at report position 2; NAK is tested first.
    if (buffer.size() > 2 && (buffer[2] == kNak || buffer[2] == kAck)) {
        result = buffer[2] == kNak ? NAK : ACK;
        buffer.clear();
        return false;
    }
    etxPosition = buffer.size() > 1 ? static_cast<std::int8_t>(buffer[1]) : 0;
    const auto stx = std::find(buffer.begin(), buffer.end(), kStx);
    if (stx == buffer.end()) {
        buffer.clear();
        return false;
    }
    state = COLLECTING;
    const std::size_t next = static_cast<std::size_t>(stx - buffer.begin()) + 1;
    if (next < buffer.size()) {
        contentStart = next;
        return true;
    }
    buffer.clear();
    return false;
}

bool MessageIncoming::Collect(Bytes& buffer, int etxPosition, std::size_t contentStart) {
    const bool etxHere = etxPosition >= 0 && static_cast<std::size_t>(etxPosition) < buffer.size() &&
                         buffer[static_cast<std::size_t>(etxPosition)] == kEtx;
    std::size_t end = buffer.size();
    if (etxHere && etxPosition >= 3) end = std::min(end, contentStart + static_cast<std::size_t>(etxPosition - 3));
    end = std::max(end, contentStart);
    if (content.size() + (end - contentStart) > kMaxContent) return DropOverlongFrame(buffer, contentStart);

    content.insert(content.end(), buffer.begin() + static_cast<std::ptrdiff_t>(contentStart),
                   buffer.begin() + static_cast<std::ptrdiff_t>(end));
    if (!etxHere) {
        buffer.clear();
        return false;
    }
    buffer.erase(buffer.begin(), buffer.begin() + etxPosition + 1);
    state = CHECKING;
    return true;
}

// A frame that cannot fit one report never completes: forget it. When the
// buffer is a fresh report (the frame began in an earlier one), hunt in it.
bool MessageIncoming::DropOverlongFrame(Bytes& buffer, std::size_t contentStart) {
    content.clear();
    state = HUNTING;
    if (contentStart == 0) return true;
    buffer.clear();
    return false;
}

bool MessageIncoming::Check(Bytes& buffer) {
    checksum = kStx;
    for (std::uint8_t byte : content) checksum ^= byte;
    checksum ^= kEtx;
    if (checksum == buffer.front()) {
        result = MESSAGE;
        buffer.clear();
    } else {
        // The received checksum byte stays first in the buffer for a fresh record.
        result = BAD_CHECKSUM;
        state = HUNTING;
    }
    return false;
}

std::size_t FeedReport(Bytes& report, std::unique_ptr<MessageIncoming>& current,
                       std::deque<std::unique_ptr<MessageIncoming>>& finished) {
    std::size_t badChecksums = 0;
    while (!report.empty()) {
        current->Feed(report);
        switch (current->result) {
        case MessageIncoming::MESSAGE:
        case MessageIncoming::ACK:
        case MessageIncoming::NAK:
            finished.push_back(std::move(current));
            current = std::make_unique<MessageIncoming>();
            break;
        case MessageIncoming::BAD_CHECKSUM:
            ++badChecksums;
            current = std::make_unique<MessageIncoming>();
            break;
        default:
            break;
        }
    }
    return badChecksums;
}

}  // namespace vexo
