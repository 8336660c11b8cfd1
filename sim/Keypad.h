// The keypad's application firmware: takes the host's output reports,
// assembles command frames, acts on them and answers through its Port.
// Its settings live in RAM (the working copy) and in the settings segment of
// flash; its version comes from the image's version record.
#pragma once

#include <cstdint>

#include "Faults.h"
#include "Memory.h"
#include "Port.h"
#include "StateLayout.h"
#include "VexoSim.h"

namespace vexosim {

class KeypadApplication {
public:
    enum class Exit { Stay, StartLoader };

    KeypadApplication(KeypadRam& ramState, Memory& chipMemory, FaultTable& faultTable)
        : ram(ramState), memory(chipMemory), faults(faultTable) {}

    // Start of the firmware: the settings from flash, or the factory settings
    // when the segment holds no valid record; no frame in assembly.
    void Boot();

    // The command code of the frame that report would begin, or -1 when the
    // report continues a frame or begins none.
    int CommandStartingWith(const Report& report) const;

    // Takes one output report. Returns StartLoader when the firmware jumps
    // into the ROM bootstrap loader (it has queued its acknowledgement).
    Exit OnOutputReport(const Report& report, Port& port);

    Settings working() const;
    void SetWorking(const Settings& settings);
    Settings stored() const;  // the record in flash, or the factory settings
    // Stores settings in flash and loads them as the working settings.
    FlashResult Store(const Settings& settings);
    std::string version() const;

private:
    Exit Execute(Port& port);
    void ResetAssembly();

    KeypadRam& ram;
    Memory& memory;
    FaultTable& faults;
};

}  // namespace vexosim
