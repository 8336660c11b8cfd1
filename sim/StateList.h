// The virtual bus of libvexosim.so: the state files that VEXO_SIM_STATE
// names, in its order, each on a USB port of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexosim {

// The state file paths of VEXO_SIM_STATE, in order (empty entries skipped).
std::vector<std::string> StatePaths();

// The port of the keypad at place index (from 0) of the list, as Linux
// names USB ports: "1-1.1", "1-1.2", ... behind one hub on bus 1. A keypad
// keeps its port through its re-enumerations and across processes that list
// it at the same place.
std::string PortAtPlace(std::size_t index);

struct ListedKeypad {
    std::string path;
    std::string port;
};

// The listed state file whose file name (the part after the last '/') is
// fileName, or whose keyboard interface's node is (the file name with
// kKeyboardPathSuffix): the first one when several share it; nothing when
// none does.
std::optional<ListedKeypad> ListedByFileName(const std::string& fileName);

// The listed keypad whose hidapi path (its state file's path, or its
// keyboard interface's) is interfacePath, with its place in the list from 0;
// nothing when none is.
struct PlacedKeypad {
    std::string path;
    std::size_t place;
};
std::optional<PlacedKeypad> ListedByInterfacePath(const std::string& interfacePath);

// Whether the keypad of a state file is on the bus now (not unplugged, not
// between two enumerations); false when the file cannot be read.
bool OnTheBus(const std::string& path);

// The keypad of a state file as the bus shows it now: whether it is there,
// and the enumeration it is in (each re-enumeration counts one up); absent
// when the file cannot be read.
struct BusPresence {
    bool present = false;
    std::uint32_t generation = 0;
    bool operator==(const BusPresence&) const = default;
};
BusPresence PresenceOf(const std::string& path);

}  // namespace vexosim
