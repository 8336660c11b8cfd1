// The MSP430F5529 as a whole: its memory, the mode it runs in, and the
// firmware of that mode (the keypad application or a bootstrap loader).
#pragma once

#include <cstdint>
#include <optional>

#include "BootstrapLoader.h"
#include "Faults.h"
#include "Keypad.h"
#include "Memory.h"
#include "Port.h"
#include "StateLayout.h"
#include "VexoSim.h"

namespace vexosim {

std::uint16_t ProductIdFor(Mode mode);

// A command as fault rules see it.
struct CommandRef {
    FaultScope scope;
    int code;
};

class Chip {
public:
    explicit Chip(StateImage& image);

    Mode mode() const { return static_cast<Mode>(state.mode); }
    std::uint16_t product_id() const { return ProductIdFor(mode()); }
    bool halted() const { return state.halted != 0; }
    LoaderVariant loader_variant() const { return static_cast<LoaderVariant>(state.loader_variant); }
    void SetLoaderVariant(LoaderVariant variant) { state.loader_variant = static_cast<std::uint8_t>(variant); }

    // Reset: the application when the reset vector is programmed, else the
    // ROM bootstrap loader.
    void Reset();
    // A fresh start of the firmware of the current mode.
    void Restart();
    // Power on after a power cycle: RAM is lost, so a chip that ran its RAM
    // loader or nothing boots as after a reset; else its mode starts afresh.
    void PowerOn();

    // The command that report begins in the current mode, if any.
    std::optional<CommandRef> CommandStartingWith(const Report& report) const;
    void OnOutputReport(const Report& report, Port& port);

    Memory& memory() { return mem; }
    FaultTable& faults() { return faultTable; }
    KeypadApplication& application() { return app; }
    BootstrapLoader& loader() { return bsl; }

private:
    ChipState& state;
    Memory mem;
    FaultTable faultTable;
    KeypadApplication app;
    BootstrapLoader bsl;
};

}  // namespace vexosim
