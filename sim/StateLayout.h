// The fixed layout of a device state file.
//
// The file is mapped shared into every process that uses the device, so the
// layout is plain data only: fixed-size fields, no pointers, no constructors.
// Times are CLOCK_MONOTONIC nanoseconds, valid across processes of one boot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "VexoSim.h"

namespace vexosim {

inline constexpr std::size_t kReportSize = 64;
inline constexpr std::uint32_t kAddressSpace = 0x24400;  // up to the end of main flash
inline constexpr std::size_t kInQueueCapacity = 64;      // as hidraw's per-reader queue
// The bus's queue of input reports, from which each handle takes its own.
inline constexpr std::size_t kInRingCapacity = 1024;
inline constexpr std::size_t kReportLogCapacity = 4096;
inline constexpr std::size_t kFaultCapacity = 32;
inline constexpr std::size_t kSerialCapacity = 32;  // RAM and flash field, zero included

inline constexpr char kStateMagic[8] = {'V', 'X', 'S', 'I', 'M', 'S', 'T', '1'};
inline constexpr std::uint32_t kStateFormat = 4;

struct StateHeader {
    char magic[8];
    std::uint32_t format;
    std::uint32_t size;  // sizeof(StateImage), so that another layout is refused
};

// One input report on its way to the host.
struct InReport {
    std::uint64_t seq;
    std::int64_t ready_ns;  // readable from then on
    std::uint8_t bytes[kReportSize];
};

// The virtual USB attachment: presence, enumeration and report timing.
struct BusState {
    std::uint8_t present;
    std::uint8_t profile;         // Profile
    std::uint16_t product_id;     // valid while present
    std::uint32_t generation;     // bumped at every detach; handles of older generations are dead
    std::uint8_t detach_pending;  // leaving at detach_at_ns
    std::uint8_t attach_pending;  // coming back at attach_at_ns (set at the detach)
    std::uint16_t attach_product_id;
    std::uint32_t reenumeration_delay_ms;  // absent this long between two identities; 0: the profile's gap
    std::int64_t detach_at_ns;
    std::int64_t attach_at_ns;
    std::int64_t next_out_ns;      // the next free OUT slot
    std::int64_t next_in_ns;       // the next free IN slot
    std::uint64_t next_seq;        // sequence number of the next input report
    InReport in[kInRingCapacity];  // ring, indexed by seq % capacity
};

// The keypad's settings as its firmware holds them in RAM.
struct SettingsPod {
    std::uint8_t led_level;
    std::uint8_t led_state_jack_in;
    std::uint8_t led_state_jack_out;
    std::uint8_t dim_state_jack_in;
    std::uint8_t dim_state_jack_out;
    std::uint8_t jack_status;
    std::uint8_t keypad_table;
    std::uint8_t code_table[kCodeTableLength];
    char serial_number[kSerialCapacity];  // zero-terminated
};

// RAM of the keypad application: its working settings and the command frame
// being assembled from output reports.
struct KeypadRam {
    SettingsPod working;
    std::uint16_t frame_have;
    std::uint16_t frame_need;  // 0: waiting for the first report of a frame
    std::uint8_t frame[7 + 255];
};

// RAM of the bootstrap loaders.
struct LoaderRam {
    std::uint8_t locked;         // no password accepted since the loader started
    std::uint8_t info_a_locked;  // info segment A write-protected
    std::uint8_t reserved[6];
};

struct ChipState {
    std::uint8_t mode;    // Mode
    std::uint8_t halted;  // running nothing (a load PC into nowhere) until powered on
    std::uint8_t reserved[6];
    std::uint8_t memory[kAddressSpace];  // indexed by address
    std::uint8_t loader_variant;         // LoaderVariant: the loader model where the documents leave it open
    std::uint8_t reserved_variant[7];
};

struct FaultSlot {
    std::uint8_t fault;  // Fault; None marks a free slot
    std::uint8_t scope;  // FaultScope
    std::uint8_t reserved[2];
    std::int32_t command_code;
    std::int32_t times;  // left to fire; -1 always
    std::int32_t skip;   // matching commands still to let pass
};

struct ReportLog {
    std::uint64_t total;                                    // reports logged since the last clear
    std::uint8_t reports[kReportLogCapacity][kReportSize];  // ring, indexed by n % capacity
};

// How the device names itself on USB.
struct IdentityState {
    std::uint8_t marker_hidden;  // 0: the serial number string says it is the virtual keypad
    std::uint8_t interfaces;     // InterfaceLayout of the application
    std::uint8_t reserved[6];
};

struct StateImage {
    StateHeader header;
    BusState bus;
    ChipState chip;
    KeypadRam keypad;
    LoaderRam loader;
    FaultSlot faults[kFaultCapacity];
    ReportLog log;
    IdentityState identity;
};

static_assert(std::is_trivially_copyable_v<StateImage> && std::is_standard_layout_v<StateImage>);

}  // namespace vexosim
