#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace vexo {

// The program's built-in data items, embedded byte for byte at build time and
// found by type and name number.
enum DataItemId : int {
    kPasswordType = 256,
    kPasswordName = 101,
    kRamLoaderType = 257,
    kRamLoaderName = 102,
    kLoaderVersionType = 258,
    kLoaderVersionName = 103,
    kResetRecordType = 259,
    kResetRecordName = 104,
};

struct DataItem {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

std::optional<DataItem> FindDataItem(int type, int name);

// A copy of the item one byte longer than it, ending in a zero, so that its
// text is terminated; empty when there is no such item.
std::vector<char> TerminatedCopy(int type, int name);

// True when the RAM loader image is the stand-in, which only the virtual
// keypad runs; false when the build embeds a real image.
bool CarriesStandInRamLoader();

}  // namespace vexo
