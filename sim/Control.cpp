// The control interface of VexoSim.h over the state file and the models.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "Chip.h"
#include "FirmwareLayout.h"
#include "StateFile.h"
#include "Timing.h"
#include "VexoSim.h"
#include "VirtualBus.h"

namespace vexosim {

// Kept behind a pointer so that the public header needs no knowledge of StateFile.
struct Device::State {
    std::shared_ptr<StateFile> file;
};

namespace {

// One locked view of a device: its chip and its bus, brought up to now.
struct Session {
    // The member order matters: chip and bus are built on the image that the lock gives, and they
    // are destroyed before the lock is released. Anything that touches the image must therefore
    // happen while the Session lives.
    explicit Session(StateFile& file) : lock(file), chip(lock.image()), bus(lock.image(), MonotonicNs()) {}
    StateFile::Lock lock;
    Chip chip;
    VirtualBus bus;
};

}  // namespace

// These go into the settings record of a newly created device, unless its firmware image covers
// the settings segment itself.
Settings FactorySettings() {
    Settings s;
    s.led_level = 3;
    s.led_state_jack_in = 1;
    s.led_state_jack_out = 0;
    s.dim_state_jack_in = 0;
    s.dim_state_jack_out = 1;
    s.jack_status = 0;
    s.keypad_table = 0;
    std::memcpy(s.code_table, "123456789*0#ABCDEFGH", kCodeTableLength);
    return s;
}

namespace {

// A new state file holding a chip whose flash program() fills, booted.
std::shared_ptr<StateFile> CreateChip(const std::string& path, const std::function<void(Memory&)>& program) {
    // The order counts: programming needs erased flash, Reset reads the vector that program() may
    // have written, and the bus is attached with the product id of the mode that Reset chose. The
    // Session ends on return, which releases the lock before the Device uses the file.
    std::shared_ptr<StateFile> file = StateFile::Create(path);
    Session s(*file);
    s.chip.memory().EraseAll();
    program(s.chip.memory());
    s.chip.Reset();
    s.bus.SetProfile(Profile::Fast);
    s.bus.AttachFresh(s.chip.product_id());
    return file;
}

bool CoversSettingsSegment(const FirmwareSection& section) {
    // 64 bits keep the end from wrapping for a section near the top of the 32-bit range. A partial
    // overlap is enough to count.
    const std::uint64_t end = static_cast<std::uint64_t>(section.address) + section.bytes.size();
    return section.address < kSettingsSegmentAddress + kMainSegmentSize && end > kSettingsSegmentAddress;
}

}  // namespace

Device Device::Create(const std::string& path, const std::string& firmwareVersion) {
    // Both checks come before CreateChip, so a refused version leaves no state file behind.
    if (firmwareVersion.size() > kMaxVersionLength)
        throw std::invalid_argument("firmware version \"" + firmwareVersion + "\" is longer than " +
                                    std::to_string(kMaxVersionLength) + " characters");
    if (firmwareVersion.find('\0') != std::string::npos)
        throw std::invalid_argument("firmware version contains a zero byte");
    std::shared_ptr<StateFile> file = CreateChip(path, [&](Memory& memory) {
        ProgramMinimalImage(memory, firmwareVersion);
        WriteSettingsRecord(memory, ToPod(FactorySettings()));
    });
    // The private constructor takes over the new State, and the destructor deletes it.
    return Device(path, new State{std::move(file)});
}

Device Device::CreateWithFirmware(const std::string& path, const FirmwareImage& image) {
    bool coversSettings = false;
    // Every byte is checked before the file is created, so a bad image throws without leaving a
    // half-programmed device.
    for (const FirmwareSection& section : image.sections) {
        for (std::size_t i = 0; i < section.bytes.size(); ++i) {
            const std::uint64_t address = static_cast<std::uint64_t>(section.address) + i;
            // The range test comes first, which makes the narrowing to 32 bits lossless for
            // IsFlash.
            if (address >= kAddressSpace || !Memory::IsFlash(static_cast<std::uint32_t>(address))) {
                char text[16];
                std::snprintf(text, sizeof text, "0x%05llX", static_cast<unsigned long long>(address));
                throw std::invalid_argument(std::string("firmware image byte at ") + text + " is not in flash");
            }
        }
        coversSettings = coversSettings || CoversSettingsSegment(section);
    }
    std::shared_ptr<StateFile> file = CreateChip(path, [&](Memory& memory) {
        for (const FirmwareSection& section : image.sections) memory.Program(section.address, section.bytes);
        // An image that touches the settings segment keeps its own bytes there; factory settings
        // on top would mix with them.
        if (!coversSettings) WriteSettingsRecord(memory, ToPod(FactorySettings()));
    });
    return Device(path, new State{std::move(file)});
}

Device Device::CreateBlank(const std::string& path) {
    // Nothing is programmed, so the reset vector stays erased and the chip comes up in its ROM
    // loader.
    std::shared_ptr<StateFile> file = CreateChip(path, [](Memory&) {});
    return Device(path, new State{std::move(file)});
}

Device::Device(const std::string& path) : Device(path, new State{StateFile::Open(path)}) {}

Device::Device(const std::string& path, State* state_) : state(state_), statePath(path) {}

// A moved-from Device holds a null state, for which delete does nothing.
Device::~Device() { delete state; }

Device::Device(Device&& other) noexcept
    : state(std::exchange(other.state, nullptr)), statePath(std::move(other.statePath)) {}

Device& Device::operator=(Device&& other) noexcept {
    // Without this test, a self-assignment would delete the state and then go on with a null one.
    if (this != &other) {
        delete state;
        state = std::exchange(other.state, nullptr);
        statePath = std::move(other.statePath);
    }
    return *this;
}

const std::string& Device::path() const { return statePath; }

// Methods that open a Session get their file here, so using a moved-from Device throws instead of
// following a null pointer.
StateFile& Device::file() const {
    if (state == nullptr) throw std::logic_error("vexosim::Device used after it was moved from");
    return *state->file;
}

void Device::SetProfile(Profile profile) {
    Session s(file());
    s.bus.SetProfile(profile);
}

// The temporary Session lives until the end of the return statement, so the value is read under
// the lock. The other one-line getters work the same way.
Profile Device::profile() const { return Session(file()).bus.profile(); }

void Device::SetReenumerationDelay(std::chrono::milliseconds delay) {
    // A negative delay must be stopped here, because the cast below would turn it into a huge
    // unsigned one.
    if (delay.count() < 0 || delay.count() > kLongestReenumerationDelayMs)
        throw std::invalid_argument("a re-enumeration delay of " + std::to_string(delay.count()) +
                                    " ms is not from 0 to " + std::to_string(kLongestReenumerationDelayMs) + " ms");
    Session s(file());
    s.bus.SetReenumerationDelay(static_cast<std::uint32_t>(delay.count()));
}

std::chrono::milliseconds Device::reenumeration_delay() const {
    return std::chrono::milliseconds(Session(file()).bus.reenumeration_delay_ms());
}

Mode Device::mode() const { return Session(file()).chip.mode(); }

std::uint16_t Device::enumerated_product_id() const { return Session(file()).bus.product_id(); }

Settings Device::working_settings() const { return Session(file()).chip.application().working(); }

Settings Device::stored_settings() const { return Session(file()).chip.application().stored(); }

void Device::SetWorkingSettings(const Settings& settings) {
    Session s(file());
    s.chip.application().SetWorking(settings);
}

void Device::StoreSettings(const Settings& settings) {
    Session s(file());
    s.chip.application().Store(settings);
}

std::string Device::firmware_version() const { return Session(file()).chip.application().version(); }

std::uint16_t Device::reset_vector() const { return Session(file()).chip.memory().ReadWord(kResetVector); }

bool Device::halted() const { return Session(file()).chip.halted(); }

bool Device::loader_locked() const {
    Session s(file());
    // The lock flag keeps its last value after a loader has handed over to the application, so it
    // means something only in a loader mode.
    return s.chip.mode() != Mode::Application && s.chip.loader().locked();
}

void Device::SetMarkerShown(bool shown) {
    Session s(file());
    // The image stores the opposite, hidden, so a zero byte means that the marker is shown.
    s.lock.image().identity.marker_hidden = shown ? 0 : 1;
}

bool Device::marker_shown() const { return Session(file()).lock.image().identity.marker_hidden == 0; }

void Device::SetLoaderVariant(LoaderVariant variant) {
    Session s(file());
    s.chip.SetLoaderVariant(variant);
}

LoaderVariant Device::loader_variant() const { return Session(file()).chip.loader_variant(); }

void Device::SetInterfaceLayout(InterfaceLayout layout) {
    Session s(file());
    s.lock.image().identity.interfaces = static_cast<std::uint8_t>(layout);
}

InterfaceLayout Device::interface_layout() const {
    return static_cast<InterfaceLayout>(Session(file()).lock.image().identity.interfaces);
}

// Gives the lowest address where the flash differs from the image. With exact, main flash outside
// the image must also be erased, apart from the settings segment.
std::optional<std::uint32_t> Device::FirstDifference(const FirmwareImage& image, bool exact) const {
    Session s(file());
    const Memory& memory = s.chip.memory();
    std::vector<bool> covered(kAddressSpace, false);
    std::optional<std::uint32_t> first;
    const auto note = [&](std::uint32_t address) {
        // Sections may come in any order, so a later one can still lower the result.
        if (!first || address < *first) first = address;
    };
    for (const FirmwareSection& section : image.sections) {
        for (std::size_t i = 0; i < section.bytes.size(); ++i) {
            const std::uint64_t address = static_cast<std::uint64_t>(section.address) + i;
            if (address >= kAddressSpace) {
                // A byte beyond the address space cannot be on the chip, so it counts as a
                // difference. The rest of the section lies higher still and is skipped.
                note(static_cast<std::uint32_t>(address));
                break;
            }
            covered[address] = true;
            if (memory.ReadByte(static_cast<std::uint32_t>(address)) != section.bytes[i])
                note(static_cast<std::uint32_t>(address));
        }
    }
    if (exact) {
        for (std::uint32_t a = kMainFlashLowStart; a < kMainFlashHighEnd; ++a) {
            // The addresses only rise from here, so nothing below the known difference is left to
            // find.
            if (first && a >= *first) break;
            if (!Memory::IsMainFlash(a) || covered[a]) continue;
            // The application keeps its own record here, which the image need not contain. Bytes
            // that the image does cover have already been compared above.
            if (a >= kSettingsSegmentAddress && a < kSettingsSegmentAddress + kMainSegmentSize) continue;
            if (memory.ReadByte(a) != 0xFF) note(a);
        }
    }
    return first;
}

void Device::AddFault(const FaultRule& rule) {
    Session s(file());
    s.chip.faults().Add(rule);
}

void Device::ClearFaults() {
    Session s(file());
    s.chip.faults().Clear();
}

std::vector<FaultRule> Device::faults() const { return Session(file()).chip.faults().Rules(); }

std::vector<std::uint8_t> Device::ReadMemory(std::uint32_t address, std::size_t length) const {
    std::vector<std::uint8_t> bytes(length);
    Session s(file());
    const MemoryStatus status = s.chip.memory().Read(address, bytes);
    // A failed read throws, so a caller never receives the zero-filled buffer as if it were
    // memory.
    if (status != MemoryStatus::Ok) throw std::out_of_range("ReadMemory: " + MemoryStatusText(status));
    return bytes;
}

void Device::Unplug() {
    Session s(file());
    s.bus.Unplug();
}

void Device::Plug() {
    Session s(file());
    s.bus.Plug(s.chip);
}

std::vector<std::vector<std::uint8_t>> Device::report_log() const {
    Session s(file());
    const ReportLog& log = s.lock.image().log;
    // The total counts every report since the last clear, while the ring keeps only the newest
    // ones.
    const std::uint64_t count = std::min<std::uint64_t>(log.total, kReportLogCapacity);
    std::vector<std::vector<std::uint8_t>> reports;
    reports.reserve(count);
    // Goes from the oldest kept report to the newest. With a capacity of 4 and a total of 6, n
    // runs from 2 to 5 and reads the slots 2, 3, 0 and 1.
    for (std::uint64_t n = log.total - count; n < log.total; ++n) {
        const std::uint8_t* r = log.reports[n % kReportLogCapacity];
        reports.emplace_back(r, r + kReportSize);
    }
    return reports;
}

std::uint64_t Device::reports_taken() const {
    Session s(file());
    return s.lock.image().log.total;
}

void Device::ClearReportLog() {
    Session s(file());
    // The old bytes remain in the ring, but report_log derives its count from the total and no
    // longer reaches them.
    s.lock.image().log.total = 0;
}

}  // namespace vexosim
