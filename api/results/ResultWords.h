// The library's return codes in words, in one table: the C interface's
// text (vexo_error_text) and the programs' shorter one (their messages on
// standard error, LibraryResult.h).
#pragma once

#include <cstdint>

#include "VexoApi.h"

namespace vexo {

struct ResultWords {
    const char* forCallers;   // what failed, and what to try
    const char* forPrograms;  // what failed, after the code in a program's line
};

constexpr ResultWords WordsOfResult(std::int32_t code) {
    switch (static_cast<VexoApi::RETURN_CODES>(code)) {
    case VexoApi::SUCCESS:
        return {"success", "success"};
    case VexoApi::NOT_CONNECTED:
        return {
            "not connected: no keypad is open on this handle (is it plugged in, running its application, "
            "and may this user open it?)",
            "not connected"};
    case VexoApi::TIMEOUT:
        return {"time-out: the keypad did not answer in time", "no answer within the time-out"};
    case VexoApi::WRITE_FAILED:
        return {"the command could not be sent to the keypad", "a report of the command could not be written"};
    case VexoApi::UNKNOWN_ERROR:
        return {"unknown error: memory ran out or the keypad was lost (connect a new handle)",
                "an unexpected failure, or a failed read"};
    case VexoApi::NULL_DEVICE_INFO:
        return {"no settings record was given", "no record for the settings"};
    case VexoApi::REPLY_PARSE_FAILED:
        return {"the keypad's status message could not be read", "an answer that could not be read"};
    case VexoApi::UNKNOWN_MESSAGE_TYPE:
        return {"the keypad sent a message of an unknown type", "an answer of an unknown message type"};
    case VexoApi::MUTEX_TIMEOUT:
        return {"the handle's command queue stayed locked (is the handle used from two threads?)",
                "the command queue stayed busy"};
    case VexoApi::INVALID_PARAMETER:
        return {"invalid argument: a value out of range or a null pointer", "a value out of range"};
    }
    return {"not a code of this library", "a code the library does not define"};
}

}  // namespace vexo
