#pragma once

#include <cstdint>

namespace vexo {

// What the codec records when a message does not become a reply. The library
// stores each as the RETURN_CODES value of the same number (Worker.cpp checks
// that they agree); the codec stays below the public header.
enum ReplyFault : std::int32_t {
    kUnknownMessageType = -9995,
    kReplyParseFailed = -9989,
    kReplyUnknownError = -9983,
};

}  // namespace vexo
