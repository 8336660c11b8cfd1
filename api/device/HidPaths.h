// Which HID device to open: hidapi's enumeration, then small filters that
// narrow it down (by identifiers, by usage page), composed by the lookups at
// the end. The library, the downloader's loader layer and its access check
// choose through these, so that they choose alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct hid_device_;

namespace vexo {

// One entry of hidapi's enumeration: one top-level collection of one HID
// interface (a hidraw node holding several is listed once for each).
struct HidInterface {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;  // 0: hidapi did not read it
    int interfaceNumber = -1;
};

// hidapi's enumeration for these identifiers, in its order (0 matches any
// identifier, as in hid_enumerate).
std::vector<HidInterface> EnumeratedInterfaces(std::uint16_t vendorId, std::uint16_t productId);

// By identifiers, exactly (as hid_open matches them: product 0 matches none).
std::vector<HidInterface> WithIds(std::vector<HidInterface> interfaces, std::uint16_t vendorId,
                                  std::uint16_t productId);

// Usage pages 0xFF00 to 0xFFFF are the vendor's own.
bool IsVendorDefined(std::uint16_t usagePage);

// By usage page: the vendor-defined collections when there are any, else all
// of them (a device with one interface, or a hidapi that reads no usage page).
std::vector<HidInterface> PreferVendorDefined(std::vector<HidInterface> interfaces);

std::vector<std::string> PathsOf(const std::vector<HidInterface>& interfaces);

// The keypad's own interfaces with these identifiers (0 matches any), one
// per keypad in enumeration order: the vendor-defined collection of each
// where it has one.
std::vector<std::string> KeypadPaths(std::uint16_t vendorId, std::uint16_t productId);

// The same with the identifiers matched exactly, as hid_open matches them.
std::vector<std::string> KeypadPathsWithIds(std::uint16_t vendorId, std::uint16_t productId);

// hid_error of the handle (null: of the last open or enumeration) in ASCII,
// other characters as '?'.
std::string HidErrorText(hid_device_* device);

}  // namespace vexo
