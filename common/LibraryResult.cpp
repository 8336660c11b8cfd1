/*
 * Turns the library's return codes into short phrases for messages, keeping the number in front so
 * that a code without a phrase can still be identified.
 */
#include "LibraryResult.h"

#include "VexoApi.h"

namespace vexo {

const char* LibraryResultText(std::int32_t code) {
    // Without a default label the compiler can warn of an enumerator that has no case; unlisted
    // numbers reach the last return.
    switch (static_cast<VexoApi::RETURN_CODES>(code)) {
    case VexoApi::SUCCESS:
        return "success";
    case VexoApi::NOT_CONNECTED:
        return "not connected";
    case VexoApi::TIMEOUT:
        return "no answer within the time-out";
    case VexoApi::WRITE_FAILED:
        return "a report of the command could not be written";
    case VexoApi::UNKNOWN_ERROR:
        return "an unexpected failure, or a failed read";
    case VexoApi::NULL_DEVICE_INFO:
        return "no record for the settings";
    case VexoApi::REPLY_PARSE_FAILED:
        return "an answer that could not be read";
    case VexoApi::UNKNOWN_MESSAGE_TYPE:
        return "an answer of an unknown message type";
    case VexoApi::MUTEX_TIMEOUT:
        return "the command queue stayed busy";
    case VexoApi::INVALID_PARAMETER:
        return "a value out of range";
    }
    return "a code the library does not define";
}

// For example, -3 gives "-3 (no answer within the time-out)".
std::string DescribeLibraryFailure(std::int32_t code) {
    return std::to_string(code) + " (" + LibraryResultText(code) + ")";
}

}  // namespace vexo
