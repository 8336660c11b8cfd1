#pragma once

#include <cstdint>
#include <memory>

#include "DeviceReply.h"

namespace vexo {

// Where decoded answers go: the connection's reply slot and its last error.
class ReplySink {
public:
    // The keypad's one-byte frames, which answer no command in particular.
    enum class ControlFrame { kBareAck, kBareNak };

    virtual ~ReplySink() = default;
    // Puts the reply into the slot (freeing the one it displaces), then counts it.
    virtual void DeliverReply(std::unique_ptr<DeviceReply> reply) = 0;
    virtual void RecordError(std::int32_t code) = 0;
    virtual void NoteControlFrame(ControlFrame frame) = 0;
};

}  // namespace vexo
