/*
 * Turns a loader result into one line of text for a person. Describe starts with the words for the
 * outcome, adds the message byte and its name when the loader itself answered with one, and ends
 * with the detail in parentheses if there is any. The two lookups behind it return string
 * literals, keep no state and have a fallback for values outside their enums.
 */
#include "LoaderResult.h"

#include <cstdio>

namespace vexo::bsl {

namespace {

// Takes the raw byte, which may match no enumerator. The cast is still well defined because the
// enum has a fixed underlying type, and such a value reaches the last return.
const char* MessageName(std::uint8_t message) {
    switch (static_cast<LoaderMessage>(message)) {
    case LoaderMessage::kSuccess:
        return "success";
    case LoaderMessage::kFlashWriteCheckFailed:
        return "flash write check failed";
    case LoaderMessage::kFlashFailBitSet:
        return "flash fail bit set";
    case LoaderMessage::kVoltageChanged:
        return "voltage change during program";
    case LoaderMessage::kLocked:
        return "BSL locked";
    case LoaderMessage::kPasswordError:
        return "password error";
    case LoaderMessage::kByteWriteForbidden:
        return "byte write forbidden";
    case LoaderMessage::kUnknownCommand:
        return "unknown command";
    case LoaderMessage::kPacketTooLong:
        return "packet length exceeds buffer size";
    }
    return "a message byte the protocol does not define";
}

const char* OutcomeText(LoaderOutcome outcome) {
    // There is no default label, so a compiler can warn when a new outcome has no text here.
    switch (outcome) {
    case LoaderOutcome::kOk:
        return "ok";
    case LoaderOutcome::kNotOpen:
        return "no loader connection is open";
    case LoaderOutcome::kNotFound:
        return "no loader attached";
    case LoaderOutcome::kOpenFailed:
        return "the loader could not be opened";
    case LoaderOutcome::kRefused:
        return "arguments refused, nothing sent";
    case LoaderOutcome::kSendFailed:
        return "the command could not be sent";
    case LoaderOutcome::kTimeOut:
        return "time-out: no answer";
    case LoaderOutcome::kDeviceGone:
        return "the read failed: device gone";
    case LoaderOutcome::kMalformedReport:
        return "malformed report";
    case LoaderOutcome::kUnexpectedAnswer:
        return "an answer of another kind or length";
    case LoaderOutcome::kLoaderMessage:
        return "the loader's message";
    }
    return "an unknown outcome";
}

}  // namespace

std::string Describe(const LoaderResult& result) {
    std::string text = OutcomeText(result.outcome);
    if (result.outcome == LoaderOutcome::kLoaderMessage) {
        // A blank, "0x", two digits and the final zero take 6 of the 8 bytes.
        char byte[8];
        std::snprintf(byte, sizeof byte, " 0x%02X", result.message);
        text += byte;
        text += " (";
        text += MessageName(result.message);
        text += ")";
    }
    if (!result.detail.empty()) text += " (" + result.detail + ")";
    return text;
}

}  // namespace vexo::bsl
