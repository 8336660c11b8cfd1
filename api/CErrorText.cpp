// The texts of vexo_error_text: what failed, and what to try.
#include "VexoApi.h"
#include "vexo.h"

// Each text is a string literal, so the caller must not free it and the pointer stays valid for
// the life of the library.
extern "C" const char* vexo_error_text(int32_t code) {
    // There is no default label, so a compiler that checks enum switches can point out an
    // enumerator left out here. Add a case along with each new code.
    switch (static_cast<VexoApi::RETURN_CODES>(code)) {
    case VexoApi::SUCCESS:
        return "success";
    case VexoApi::NOT_CONNECTED:
        return "not connected: no keypad is open on this handle (is it plugged in, running its application, "
               "and may this user open it?)";
    case VexoApi::TIMEOUT:
        return "time-out: the keypad did not answer in time";
    case VexoApi::WRITE_FAILED:
        return "the command could not be sent to the keypad";
    case VexoApi::UNKNOWN_ERROR:
        return "unknown error: memory ran out or the keypad was lost (connect a new handle)";
    case VexoApi::NULL_DEVICE_INFO:
        return "no settings record was given";
    case VexoApi::REPLY_PARSE_FAILED:
        return "the keypad's status message could not be read";
    case VexoApi::UNKNOWN_MESSAGE_TYPE:
        return "the keypad sent a message of an unknown type";
    case VexoApi::MUTEX_TIMEOUT:
        return "the handle's command queue stayed locked (is the handle used from two threads?)";
    case VexoApi::INVALID_PARAMETER:
        return "invalid argument: a value out of range or a null pointer";
    }
    // Reached by a number that matches none of the cases, so the caller gets a printable text and
    // not null.
    return "not a code of this library";
}
