// The MSP430F5529 as a whole: its memory, the mode it runs in, and the
// firmware of that mode (the keypad application or a bootstrap loader).
#pragma once

#include <cstdint>

#include "Faults.h"
#include "Keypad.h"
#include "Memory.h"
#include "Port.h"
#include "StateLayout.h"
#include "VexoSim.h"

namespace vexosim {

std::uint16_t ProductIdFor(Mode mode);

class Chip {
public:
    explicit Chip(StateImage& image);

    Mode mode() const { return static_cast<Mode>(state.mode); }
    std::uint16_t product_id() const { return ProductIdFor(mode()); }

    // Reset or power-on: the application when the reset vector is
    // programmed, else the ROM bootstrap loader.
    void Reset();
    // A fresh start of the firmware of the current mode.
    void Restart();

    // Fault rules on commands apply in application mode only.
    int CommandStartingWith(const Report& report) const;
    void OnOutputReport(const Report& report, Port& port);

    Memory& memory() { return mem; }
    FaultTable& faults() { return faultTable; }
    KeypadApplication& application() { return app; }

private:
    ChipState& state;
    Memory mem;
    FaultTable faultTable;
    KeypadApplication app;
};

}  // namespace vexosim
