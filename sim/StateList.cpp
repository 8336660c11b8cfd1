/*
 * Turns the environment's list of state files into keypads with a place and a port, and asks
 * single files whether their keypad is on the bus. Both lookups parse the list afresh through
 * StatePaths, so their places agree only while the variable stays unchanged. The presence queries
 * take a path and keep nothing between calls.
 */
#include "StateList.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "StateFile.h"
#include "StateFileSystem.h"
#include "Timing.h"
#include "VirtualBus.h"
#include "VexoSim.h"

namespace vexosim {

std::vector<std::string> StatePaths() {
    std::vector<std::string> paths;
    const char* value = std::getenv(kStateVariable);
    if (value == nullptr) return paths;
    const std::string list(value);
    std::size_t start = 0;
    while (start <= list.size()) {
        // The last entry has no separator after it, so npos is cut to the length and start then
        // passes it, ending the loop. With ':' as separator, "a::b" gives end 1, 2 and 4: b gets
        // place 1, since an empty entry takes none.
        const std::size_t end = std::min(list.find(system::kPathListSeparator, start), list.size());
        if (end > start) paths.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::string PortAtPlace(std::size_t index) { return "1-1." + std::to_string(index + 1); }

std::optional<ListedKeypad> ListedByFileName(const std::string& fileName) {
    const std::vector<std::string> paths = StatePaths();
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::size_t slash = paths[index].find_last_of('/');
        const std::string name = paths[index].substr(slash == std::string::npos ? 0 : slash + 1);
        if (fileName == name || fileName == name + kKeyboardPathSuffix)
            return ListedKeypad{paths[index], PortAtPlace(index)};
    }
    return std::nullopt;
}

std::optional<PlacedKeypad> ListedByInterfacePath(const std::string& interfacePath) {
    const std::vector<std::string> paths = StatePaths();
    for (std::size_t place = 0; place < paths.size(); ++place)
        if (interfacePath == paths[place] || interfacePath == paths[place] + kKeyboardPathSuffix)
            return PlacedKeypad{paths[place], place};
    return std::nullopt;
}

bool OnTheBus(const std::string& path) {
    try {
        if (!system::MayOpen(path)) {
            // The bus is evaluated on a private copy, so no lock is needed.
            const std::unique_ptr<StateImage> copy = StateFile::ReadCopy(path);
            return VirtualBus(*copy, MonotonicNs()).present();
        }
        const std::shared_ptr<StateFile> file = StateFile::Open(path);
        // Declared after file, so it is released before the reference to the mapping goes.
        StateFile::Lock lock(*file);
        return VirtualBus(lock.image(), MonotonicNs()).present();
    } catch (const std::exception&) {
        return false;
    }
}

BusPresence PresenceOf(const std::string& path) {
    try {
        if (!system::MayOpen(path)) {
            const std::unique_ptr<StateImage> copy = StateFile::ReadCopy(path);
            const VirtualBus bus(*copy, MonotonicNs());
            return {bus.present(), bus.generation()};
        }
        const std::shared_ptr<StateFile> file = StateFile::Open(path);
        StateFile::Lock lock(*file);
        const VirtualBus bus(lock.image(), MonotonicNs());
        return {bus.present(), bus.generation()};
    } catch (const std::exception&) {
        // Absent with generation 0, so repeated failures compare equal and show no change.
        return {};
    }
}

}  // namespace vexosim
