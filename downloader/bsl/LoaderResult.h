// What became of the loader layer's last exchange with a loader. The BSL_*
// functions keep their one-byte results; this says why one of them failed.
#pragma once

#include <cstdint>
#include <string>

namespace vexo::bsl {

// The loader's message bytes (answer 3B <byte>).
enum class LoaderMessage : std::uint8_t {
    kSuccess = 0x00,
    kFlashWriteCheckFailed = 0x01,
    kFlashFailBitSet = 0x02,
    kVoltageChanged = 0x03,
    kLocked = 0x04,
    kPasswordError = 0x05,
    kByteWriteForbidden = 0x06,
    kUnknownCommand = 0x07,
    kPacketTooLong = 0x08,
};

enum class LoaderOutcome : std::uint8_t {
    kOk,                // answered as the command expects (or no answer was due)
    kNotOpen,           // no connection to a loader is open
    kNotFound,          // no loader with the connection's identifiers and index is attached
    kOpenFailed,        // the loader is attached but could not be opened
    kRefused,           // the layer refused the call's arguments; nothing was sent
    kSendFailed,        // the command's report could not be written: the device has gone
    kTimeOut,           // no answer within the time-out
    kDeviceGone,        // the read failed: the device has gone
    kMalformedReport,   // a report without the loader's id or shorter than its header
    kUnexpectedAnswer,  // a well-formed answer of another kind or length than the command's
    kLoaderMessage,     // the loader answered with a message other than success
};

struct LoaderResult {
    LoaderOutcome outcome = LoaderOutcome::kOk;
    // The loader's message byte, for kLoaderMessage.
    std::uint8_t message = 0;
    // hidapi's error text, where a call of hidapi's failed.
    std::string detail = {};

    bool ok() const { return outcome == LoaderOutcome::kOk; }
    // The same outcome, whatever hidapi's text.
    bool operator==(const LoaderResult& other) const { return outcome == other.outcome && message == other.message; }
};

// "time-out", "the loader's message 0x05 (password error)" and so on,
// followed by hidapi's text where there is one.
std::string Describe(const LoaderResult& result);

// The result of the last BSL_* call that exchanged reports with a loader (or
// refused to); kOk before the first.
LoaderResult LastLoaderResult();

}  // namespace vexo::bsl
