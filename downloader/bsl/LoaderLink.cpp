// The device boundary of the loader layer: every hidapi call it makes.
#include "LoaderLink.h"

#include <hidapi.h>

#include <charconv>
#include <map>
#include <sstream>

#include "facts/DeviceFacts.h"
#include "device/HidPaths.h"

namespace vexo::bsl {

namespace {

// The report id and the length byte take the first two bytes of each report, which leaves 62 of 64
// for the core.
constexpr std::size_t kMaxCore = kReportSize - 2;

// from_chars knows no 0x prefix, so it is cut off here, and the whole rest must be digits:
// "0x0200" gives 512, "12a" nothing. A minus sign passes; the caller's range check catches it.
std::optional<long> ParseNumber(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    long value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (error != std::errc() || stop != end || begin == end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<LoaderAddress> ParseConnectionText(const std::string& text) {
    std::map<std::string, long> fields;
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        const std::size_t equals = part.find('=');
        if (equals == std::string::npos) return std::nullopt;
        const std::string key = part.substr(0, equals);
        const auto value = ParseNumber(part.substr(equals + 1));
        if (!value || fields.count(key) != 0) return std::nullopt;
        fields[key] = *value;
    }
    // Keys are distinct by now, so three fields that include these three names leave no room for
    // an unknown key.
    if (fields.size() != 3 || !fields.count("PID") || !fields.count("VID") || !fields.count("DEVICEINDEX"))
        return std::nullopt;
    const long pid = fields["PID"], vid = fields["VID"], index = fields["DEVICEINDEX"];
    // Must come before the casts, which would wrap: 0x12047 would turn into the valid id 0x2047.
    if (pid < 0 || pid > 0xFFFF || vid < 0 || vid > 0xFFFF || index < 0 || index > 255) return std::nullopt;
    return LoaderAddress{static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid), static_cast<int>(index)};
}

LoaderLink::~LoaderLink() { Close(); }

LoaderOutcome LoaderLink::Open(const std::string& path) {
    Close();
    device = hid_open_path(path.c_str());
    return device != nullptr ? LoaderOutcome::kOk : LoaderOutcome::kOpenFailed;
}

void LoaderLink::Close() {
    if (device == nullptr) return;
    hid_close(device);
    // Makes a second Close do nothing, as when the destructor runs after an explicit one.
    device = nullptr;
}

LoaderOutcome LoaderLink::Send(const Bytes& core) {
    if (device == nullptr) return LoaderOutcome::kNotOpen;
    if (core.size() > kMaxCore) return LoaderOutcome::kRefused;
    // The bytes after the core stay zero; the full report size is written whatever the core's
    // length.
    std::uint8_t report[kReportSize] = {kReportId, static_cast<std::uint8_t>(core.size())};
    std::copy(core.begin(), core.end(), report + 2);
    // hidapi promises only -1 on failure: its Windows backend counts the
    // report without its id under Wine.
    if (hid_write(device, report, kReportSize) < 0) return LoaderOutcome::kSendFailed;
    return LoaderOutcome::kOk;
}

Received CoreOfReport(int count, const std::uint8_t* report) {
    if (count == 0) return {LoaderOutcome::kTimeOut, {}};
    if (count < 0) return {LoaderOutcome::kDeviceGone, {}};
    if (count < 2 || report[0] != kReportId) return {LoaderOutcome::kMalformedReport, {}};
    // The length byte is capped by what was really read: with 10 bytes read and a length byte of
    // 20, the core is the 8 bytes after the header.
    const std::size_t length = std::min<std::size_t>(report[1], static_cast<std::size_t>(count) - 2);
    return {LoaderOutcome::kOk, Bytes(report + 2, report + 2 + length)};
}

Received LoaderLink::Receive(int timeoutMs) {
    if (device == nullptr) return {LoaderOutcome::kNotOpen, {}};
    std::uint8_t report[kReportSize] = {};
    return CoreOfReport(hid_read_timeout(device, report, kReportSize, timeoutMs), report);
}

std::string LoaderLink::ErrorText() const { return HidErrorText(device); }

void LoaderLink::DiscardPending() {
    if (device == nullptr) return;
    std::uint8_t report[kReportSize];
    // A time-out of 0 does not wait, so the loop ends once nothing is queued or the read fails.
    while (hid_read_timeout(device, report, kReportSize, 0) > 0) {
    }
}

}  // namespace vexo::bsl
