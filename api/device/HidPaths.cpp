/*
 * Lists HID interfaces through hidapi and narrows them to the paths worth opening. The records are
 * first copied out of hidapi's list, then filtered by value, and the paths keep the order of
 * enumeration, so a caller that takes the front one gets the first match.
 */
#include "HidPaths.h"

#include <hidapi.h>

#include <algorithm>

namespace vexo {

std::vector<HidInterface> EnumeratedInterfaces(std::uint16_t vendorId, std::uint16_t productId) {
    std::vector<HidInterface> interfaces;
    hid_device_info* devices = hid_enumerate(vendorId, productId);
    try {
        for (const hid_device_info* d = devices; d != nullptr; d = d->next)
            interfaces.push_back({d->path, d->vendor_id, d->product_id, d->usage_page, d->interface_number});
    } catch (...) {
        // Growing the vector or copying a path can throw, and hidapi's list has no owner that
        // would free it.
        hid_free_enumeration(devices);
        throw;
    }
    hid_free_enumeration(devices);
    return interfaces;
}

std::vector<HidInterface> WithIds(std::vector<HidInterface> interfaces, std::uint16_t vendorId,
                                  std::uint16_t productId) {
    // hid_enumerate takes an id of 0 as any; this comparison is exact, so 0 matches only a real 0.
    std::erase_if(interfaces,
                  [&](const HidInterface& i) { return i.vendorId != vendorId || i.productId != productId; });
    return interfaces;
}

bool IsVendorDefined(std::uint16_t usagePage) { return usagePage >= 0xFF00; }

std::vector<HidInterface> PreferVendorDefined(std::vector<HidInterface> interfaces) {
    const auto vendorDefined = [](const HidInterface& i) { return IsVendorDefined(i.usagePage); };
    // Without this test a list with no vendor-defined interface would end up empty. Pages 0x0001
    // and 0xFF00 leave only the second; 0x0001 and 0x000C both stay.
    if (std::any_of(interfaces.begin(), interfaces.end(), vendorDefined))
        std::erase_if(interfaces, [&](const HidInterface& i) { return !vendorDefined(i); });
    return interfaces;
}

std::vector<std::string> PathsOf(const std::vector<HidInterface>& interfaces) {
    std::vector<std::string> paths;
    for (const HidInterface& i : interfaces) paths.push_back(i.path);
    return paths;
}

std::vector<std::string> KeypadPaths(std::uint16_t vendorId, std::uint16_t productId) {
    return PathsOf(PreferVendorDefined(EnumeratedInterfaces(vendorId, productId)));
}

std::vector<std::string> KeypadPathsWithIds(std::uint16_t vendorId, std::uint16_t productId) {
    // The ids are filtered first, or another device's vendor-defined interface could push out the
    // wanted device's ordinary one.
    return PathsOf(PreferVendorDefined(WithIds(EnumeratedInterfaces(vendorId, productId), vendorId, productId)));
}

// A null device asks for hidapi's global error; a null text gives an empty string.
std::string HidErrorText(hid_device_* device) {
    std::string narrow;
    for (const wchar_t* text = hid_error(device); text != nullptr && *text != L'\0'; ++text)
        narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return narrow;
}

}  // namespace vexo
