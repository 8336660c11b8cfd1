/*
 * Ties the chip's mode to the firmware that runs in it. Reports go to the application or to a
 * loader according to the mode, and the Exit that comes back selects the next mode, which firmware
 * is started and how the device shows on the bus. Mode and halt flag live in the StateImage, so
 * the image must outlive the Chip.
 */
#include "Chip.h"

#include <cstring>

namespace vexosim {

std::uint16_t ProductIdFor(Mode mode) {
    switch (mode) {
    case Mode::Application:
        return kApplicationProductId;
    case Mode::RomLoader:
    case Mode::RamLoader:
        return kLoaderProductId;
    }
    return kLoaderProductId;
}

const char* ModeName(Mode mode) {
    switch (mode) {
    case Mode::Application:
        return "application";
    case Mode::RomLoader:
        return "rom-loader";
    case Mode::RamLoader:
        return "ram-loader";
    }
    return "unknown";
}

// The application and the loader keep using mem and faultTable, so those two members must be
// declared, and thus built, before them.
Chip::Chip(StateImage& image)
    : state(image.chip),
      mem(image.chip.memory),
      faultTable(image.faults),
      app(image.keypad, mem, faultTable),
      bsl(image.loader, mem, faultTable, image.chip.loader_variant) {}

void Chip::Reset() {
    // An erased vector reads 0xFFFF, which means that there is no application to start.
    state.mode = static_cast<std::uint8_t>(mem.ReadWord(kResetVector) != 0xFFFF ? Mode::Application : Mode::RomLoader);
    Restart();
}

void Chip::Restart() {
    state.halted = 0;
    switch (mode()) {
    case Mode::Application:
        app.Boot();
        break;
    case Mode::RomLoader:
    case Mode::RamLoader:
        bsl.Start();
        break;
    }
}

void Chip::PowerOn() {
    // Has to be read first, as Reset and Restart overwrite the mode and the halt flag.
    const bool ranFromRam = mode() == Mode::RamLoader || halted();
    std::memset(state.memory + kRamStart, 0, kRamEnd - kRamStart);
    if (ranFromRam) {
        Reset();
    } else {
        Restart();
    }
}

std::optional<CommandRef> Chip::CommandStartingWith(const Report& report) const {
    if (halted()) return std::nullopt;
    const int code = mode() == Mode::Application ? app.CommandStartingWith(report) : BootstrapLoader::CommandOf(report);
    if (code < 0) return std::nullopt;
    return CommandRef{mode() == Mode::Application ? FaultScope::Application : FaultScope::Loader, code};
}

void Chip::OnOutputReport(const Report& report, Port& port) {
    if (halted()) return;
    switch (mode()) {
    case Mode::Application:
        if (app.OnOutputReport(report, port) == KeypadApplication::Exit::StartLoader) {
            // The mode changes before the bus is told, so the new product id and the firmware
            // state agree.
            state.mode = static_cast<std::uint8_t>(Mode::RomLoader);
            bsl.Start();
            port.Reenumerate(ProductIdFor(Mode::RomLoader));
        }
        break;
    case Mode::RomLoader:
    case Mode::RamLoader: {
        const auto kind = mode() == Mode::RomLoader ? BootstrapLoader::Kind::Rom : BootstrapLoader::Kind::Ram;
        switch (bsl.OnOutputReport(kind, report, port)) {
        case BootstrapLoader::Exit::Stay:
            break;
        case BootstrapLoader::Exit::StartRamLoader:
            state.mode = static_cast<std::uint8_t>(Mode::RamLoader);
            bsl.StartRamLoader();
            port.Reenumerate(kLoaderProductId);
            break;
        case BootstrapLoader::Exit::StartRamLoaderUnplugged:
            state.mode = static_cast<std::uint8_t>(Mode::RamLoader);
            // The loader is started although the device leaves the bus, so the saved mode is still
            // RamLoader and PowerOn will reset the chip.
            bsl.StartRamLoader();
            port.Vanish();
            break;
        case BootstrapLoader::Exit::StartApplication:
            state.mode = static_cast<std::uint8_t>(Mode::Application);
            Restart();
            port.Reenumerate(kApplicationProductId);
            break;
        case BootstrapLoader::Exit::Reset:
            Reset();
            // Reset may end in the application or the ROM loader, so the id is looked up
            // afterwards.
            port.Reenumerate(product_id());
            break;
        case BootstrapLoader::Exit::Crash:
            // The mode stays as it was; the halt flag alone makes the chip ignore reports until a
            // restart clears it.
            state.halted = 1;
            port.Vanish();
            break;
        }
        break;
    }
    }
}

}  // namespace vexosim
