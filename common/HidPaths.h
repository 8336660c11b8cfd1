// Enumeration before an open, for the programs' own device lookups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

// The paths of the HID devices with these identifiers, in hidapi's
// enumeration order (0 matches any identifier, as in hid_enumerate).
std::vector<std::string> EnumeratedPaths(std::uint16_t vendorId, std::uint16_t productId);

}  // namespace vexo
