#include "Chip.h"

namespace vexosim {

std::uint16_t ProductIdFor(Mode mode) {
    switch (mode) {
        case Mode::Application: return kApplicationProductId;
        case Mode::RomLoader:
        case Mode::RamLoader: return kLoaderProductId;
    }
    return kLoaderProductId;
}

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::Application: return "application";
        case Mode::RomLoader: return "rom-loader";
        case Mode::RamLoader: return "ram-loader";
    }
    return "unknown";
}

Chip::Chip(StateImage& image)
    : state(image.chip), mem(image.chip.memory), faultTable(image.faults), app(image.keypad, mem, faultTable) {}

void Chip::Reset() {
    state.mode = static_cast<std::uint8_t>(mem.ReadWord(kResetVector) != 0xFFFF ? Mode::Application : Mode::RomLoader);
    Restart();
}

void Chip::Restart() {
    switch (mode()) {
        case Mode::Application:
            app.Boot();
            break;
        case Mode::RomLoader:
        case Mode::RamLoader:
            break;  // the loaders keep no state of their own yet
    }
}

int Chip::CommandStartingWith(const Report& report) const {
    return mode() == Mode::Application ? app.CommandStartingWith(report) : -1;
}

void Chip::OnOutputReport(const Report& report, Port& port) {
    switch (mode()) {
        case Mode::Application:
            if (app.OnOutputReport(report, port) == KeypadApplication::Exit::StartLoader) {
                state.mode = static_cast<std::uint8_t>(Mode::RomLoader);
                port.Reenumerate(ProductIdFor(Mode::RomLoader));
            }
            break;
        case Mode::RomLoader:
        case Mode::RamLoader:
            // The loaders' command sets come with their own models; until
            // then a loader takes reports and answers nothing.
            break;
    }
}

}  // namespace vexosim
