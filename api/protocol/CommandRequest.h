#pragma once

#include <cstdint>

#include "Bytes.h"

namespace vexo {

// One queued command. Created by a command method, owned by the command queue
// once queued, freed by the worker after its frame has been sent.
struct CommandRequest {
    std::int32_t code = 0;
    std::int32_t param1 = 0;
    std::int32_t param2 = 0;
    std::int32_t param3 = 0;
    // Code 5: the code table; code 14: the serial-number text. A copy, so the
    // request does not depend on the caller's buffer.
    Bytes data;
    // Numbers the connection's commands, so that an answer can be told to
    // be this one's.
    std::uint32_t turn = 0;
};

}  // namespace vexo
