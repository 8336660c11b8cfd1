#pragma once

#include <cstdint>
#include <memory>

#include "protocol/DeviceReply.h"

namespace vexo {

// Where decoded answers go: the connection's reply slot and its last error.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    // Puts the reply into the slot (freeing the one it displaces), then counts it.
    virtual void DeliverReply(std::unique_ptr<DeviceReply> reply) = 0;
    virtual void RecordError(std::int32_t code) = 0;
};

}  // namespace vexo
