/*
 * Copies hidapi's linked device list into strings that outlive it; no match gives an empty vector.
 */
#include "HidPaths.h"

#include <hidapi.h>

namespace vexo {

std::vector<std::string> EnumeratedPaths(std::uint16_t vendorId, std::uint16_t productId) {
    std::vector<std::string> paths;
    hid_device_info* devices = hid_enumerate(vendorId, productId);
    // Copying a path can throw, and hidapi's list must be freed then too.
    try {
        for (const hid_device_info* d = devices; d != nullptr; d = d->next) paths.emplace_back(d->path);
    } catch (...) {
        hid_free_enumeration(devices);
        throw;
    }
    hid_free_enumeration(devices);
    return paths;
}

}  // namespace vexo
