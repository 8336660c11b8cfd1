#pragma once

#include <cstddef>

namespace vexo {

struct EmbeddedItem {
    int type;
    int name;
    const unsigned char* bytes;
    std::size_t size;
};

// Defined by the source that the build generates from the item files.
extern const EmbeddedItem kEmbeddedItems[4];
// Whether the RAM loader image among them is the stand-in.
extern const bool kRamLoaderIsStandIn;

}  // namespace vexo
