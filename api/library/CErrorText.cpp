// The texts of vexo_error_text and vexo_cause_text: what failed, why, and
// what to try.
#include "results/ResultWords.h"
#include "vexo.h"

// Turns the library's result codes and failure causes into constant English texts for callers of
// the C interface. Result codes go through the word table shared in results/ResultWords.h, of
// which only the wording meant for callers is handed out. Causes are mapped here by a switch over
// a private enum that mirrors the VEXO_CAUSE_ values. Neither function keeps state.
extern "C" const char* vexo_error_text(int32_t code) { return vexo::WordsOfResult(code).forCallers; }

namespace {

// The fixed underlying type lets vexo_cause_text cast an arbitrary int32_t to Cause with a defined
// result, even when no enumerator has that value.
enum Cause : std::int32_t {
    kNone = VEXO_CAUSE_NONE,
    kNoAnswer = VEXO_CAUSE_NO_ANSWER,
    kNak = VEXO_CAUSE_NAK,
    kOtherAnswer = VEXO_CAUSE_OTHER_ANSWER,
    kBadChecksum = VEXO_CAUSE_BAD_CHECKSUM,
    kUnknownMessageType = VEXO_CAUSE_UNKNOWN_MESSAGE_TYPE,
    kMalformedStatus = VEXO_CAUSE_MALFORMED_STATUS,
    kWriteFailed = VEXO_CAUSE_WRITE_FAILED,
    kDeviceGone = VEXO_CAUSE_DEVICE_GONE,
    kNotConnected = VEXO_CAUSE_NOT_CONNECTED,
    kBusy = VEXO_CAUSE_BUSY,
    kInvalidArgument = VEXO_CAUSE_INVALID_ARGUMENT,
    kLibrary = VEXO_CAUSE_LIBRARY,
};

}  // namespace

extern "C" const char* vexo_cause_text(int32_t cause) {
    // There is no default label, so a compiler that checks enum switches can point out a cause
    // added above without a text.
    switch (static_cast<Cause>(cause)) {
    case kNone:
        return "no command has failed";
    case kNoAnswer:
        return "the keypad did not answer in time (unplugged, or busy?)";
    case kNak:
        return "the keypad refused the command (NAK)";
    case kOtherAnswer:
        return "only answers that were not this command's came back";
    case kBadChecksum:
        return "the keypad's answer had a bad checksum";
    case kUnknownMessageType:
        return "the keypad answered with a message of an unknown type";
    case kMalformedStatus:
        return "the keypad's status message could not be read";
    case kWriteFailed:
        return "the command could not be sent to the keypad (the write failed)";
    case kDeviceGone:
        return "the keypad is gone (unplugged or restarted): connect again";
    case kNotConnected:
        return "no keypad is open on this handle";
    case kBusy:
        return "the keypad stayed busy with another program for the whole time-out";
    case kInvalidArgument:
        return "an argument was refused before anything was sent";
    case kLibrary:
        return "the library failed (memory ran out, or the handle's queue stayed locked)";
    }
    // Reached for a number outside the list, such as 13 or -1, so the caller gets a printable text
    // and not a null pointer.
    return "not a cause of this library";
}
