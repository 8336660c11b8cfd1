// The device boundary of the loader layer: every hidapi call it makes.
#include "LoaderLink.h"

#include <hidapi.h>

#include <charconv>
#include <map>
#include <sstream>

namespace vexo::bsl {

namespace {

constexpr std::uint8_t kReportId = 0x3F;
constexpr std::size_t kReportSize = 64;
constexpr std::size_t kMaxCore = kReportSize - 2;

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
    if (fields.size() != 3 || !fields.count("PID") || !fields.count("VID") || !fields.count("DEVICEINDEX"))
        return std::nullopt;
    const long pid = fields["PID"], vid = fields["VID"], index = fields["DEVICEINDEX"];
    if (pid < 0 || pid > 0xFFFF || vid < 0 || vid > 0xFFFF || index < 0 || index > 255) return std::nullopt;
    return LoaderAddress{static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid), static_cast<int>(index)};
}

LoaderLink::~LoaderLink() { Close(); }

bool LoaderLink::Open(const LoaderAddress& address) {
    Close();
    hid_device_info* devices = hid_enumerate(address.vendorId, address.productId);
    int index = 0;
    for (hid_device_info* d = devices; d != nullptr; d = d->next) {
        if (index++ == address.deviceIndex) {
            device = hid_open_path(d->path);
            break;
        }
    }
    hid_free_enumeration(devices);
    return device != nullptr;
}

void LoaderLink::Close() {
    if (device == nullptr) return;
    hid_close(device);
    device = nullptr;
}

bool LoaderLink::Send(const Bytes& core) {
    if (device == nullptr || core.size() > kMaxCore) return false;
    std::uint8_t report[kReportSize] = {kReportId, static_cast<std::uint8_t>(core.size())};
    std::copy(core.begin(), core.end(), report + 2);
    // hidapi promises only -1 on failure: its Windows backend counts the
    // report without its id under Wine.
    return hid_write(device, report, kReportSize) >= 0;
}

std::optional<Bytes> LoaderLink::Receive(int timeoutMs) {
    if (device == nullptr) return std::nullopt;
    std::uint8_t report[kReportSize] = {};
    const int count = hid_read_timeout(device, report, kReportSize, timeoutMs);
    if (count < 2 || report[0] != kReportId) return std::nullopt;
    const std::size_t length = std::min<std::size_t>(report[1], static_cast<std::size_t>(count) - 2);
    return Bytes(report + 2, report + 2 + length);
}

void LoaderLink::DiscardPending() {
    if (device == nullptr) return;
    std::uint8_t report[kReportSize];
    while (hid_read_timeout(device, report, kReportSize, 0) > 0) {
    }
}

}  // namespace vexo::bsl
