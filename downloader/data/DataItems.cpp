/*
 * Finds embedded data by its type and name numbers with a linear search; the first match wins.
 */
#include "DataItems.h"

#include "EmbeddedItems.h"

namespace vexo {

std::optional<DataItem> FindDataItem(int type, int name) {
    for (const EmbeddedItem& item : kEmbeddedItems)
        if (item.type == type && item.name == name) return DataItem{item.bytes, item.size};
    return std::nullopt;
}

std::vector<char> TerminatedCopy(int type, int name) {
    const std::optional<DataItem> item = FindDataItem(type, name);
    // A missing item gives a vector without even the final zero, unlike an item of size 0.
    if (!item) return {};
    std::vector<char> copy(item->bytes, item->bytes + item->size);
    copy.push_back('\0');
    return copy;
}

bool CarriesStandInRamLoader() { return kRamLoaderIsStandIn; }

}  // namespace vexo
