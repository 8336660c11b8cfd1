#include "KeypadList.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "facts/DeviceFacts.h"
#include "HidPaths.h"
#include "KeypadTexts.h"
#include "UsbPort.h"

namespace vexo {

namespace {

struct Listed {
    std::string path;
    std::uint16_t productId;
};

// The keypad's own (vendor-defined) interface of each keypad device.
std::vector<Listed> EnumeratedKeypadDevices() {
    std::vector<Listed> listed;
    for (const HidInterface& device : PreferVendorDefined(EnumeratedInterfaces(kVendorId, 0)))
        if (device.productId == kApplicationProductId || device.productId == kLoaderProductId)
            listed.push_back({device.path, device.productId});
    return listed;
}

// An unknown port counts as no match. Otherwise two keypads whose ports are both empty would
// collapse into one entry.
bool OnPortAlreadyListed(const std::vector<Keypad>& keypads, const std::string& port) {
    return !port.empty() &&
           std::any_of(keypads.begin(), keypads.end(), [&](const Keypad& k) { return k.port == port; });
}

const char* ModeName(const Keypad& keypad) { return keypad.inLoader ? "loader" : "application"; }

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

nlohmann::json OrNull(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

// The keypad's bytes in a row of the table: no tab or line end of theirs
// splits it.
std::string InRow(const std::string& bytes) { return OrDash(Printable(bytes)); }

// The keypad's bytes in the JSON list, as the settings document has them.
nlohmann::json InJson(const std::string& bytes) { return OrNull(BytesAsCharacters(bytes)); }

}  // namespace

std::vector<Keypad> AttachedKeypads() {
    std::vector<Keypad> keypads;
    for (const Listed& device : EnumeratedKeypadDevices()) {
        Keypad keypad{device.path, UsbPortOf(device.path), device.productId == kLoaderProductId, {}, {}};
        if (!OnPortAlreadyListed(keypads, keypad.port)) keypads.push_back(std::move(keypad));
    }
    return keypads;
}

void AskKeypadsAtOnce(std::vector<Keypad>& keypads, const std::function<void(Keypad&)>& ask) {
    std::vector<std::thread> askers;
    askers.reserve(keypads.size());
    for (Keypad& keypad : keypads) {
        if (keypad.inLoader) continue;
        try {
            askers.emplace_back([&ask, &keypad] { ask(keypad); });
        } catch (const std::system_error&) {
            ask(keypad);  // no thread to spare: this one asks it
        }
    }
    for (std::thread& asker : askers) asker.join();
}

bool FitsChoice(const Keypad& keypad, const KeypadChoice& choice) {
    if (!choice.port.empty() && keypad.port != choice.port) return false;
    return choice.serialNumber.empty() ||
           (!keypad.inLoader && NamesSerialNumber(choice.serialNumber, keypad.serialNumber));
}

std::optional<Keypad> ChooseKeypad(const std::vector<Keypad>& keypads, const KeypadChoice& choice) {
    const auto chosen =
        std::find_if(keypads.begin(), keypads.end(), [&](const Keypad& k) { return FitsChoice(k, choice); });
    if (chosen == keypads.end()) return std::nullopt;
    return *chosen;
}

std::string FormatKeypadTable(const std::vector<Keypad>& keypads) {
    if (keypads.empty()) return "No keypad is attached\n";
    std::string table;
    for (const Keypad& k : keypads)
        table +=
            OrDash(k.port) + "\t" + ModeName(k) + "\t" + InRow(k.serialNumber) + "\t" + InRow(k.firmwareVersion) + "\n";
    return table;
}

std::string FormatKeypadJson(const std::vector<Keypad>& keypads) {
    nlohmann::json list = nlohmann::json::array();
    for (const Keypad& k : keypads)
        list.push_back({{"port", OrNull(k.port)},
                        {"mode", ModeName(k)},
                        {"serial_number", InJson(k.serialNumber)},
                        {"firmware_version", InJson(k.firmwareVersion)}});
    // In ASCII: every character beyond it as an escape.
    return list.dump(2, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace vexo
