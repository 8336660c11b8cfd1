// The chip's bootstrap loaders: the ROM loader in its loader flash, with its
// three commands, and the RAM loader that the host loads through it, with
// the full command set (behaviour documented in VexoSim.h). They take the
// host's output reports and answer through the Port; what becomes of the
// chip afterwards (another loader, a reset, nothing) they leave to the Chip.
#pragma once

#include <cstdint>
#include <span>

#include "Faults.h"
#include "Memory.h"
#include "Port.h"
#include "StateLayout.h"

namespace vexosim {

enum LoaderCommand : std::uint8_t {
    kRxDataBlock = 0x10,
    kRxPassword = 0x11,
    kEraseSegment = 0x12,
    kToggleInfoLock = 0x13,
    kMassErase = 0x15,
    kCrcCheck = 0x16,
    kLoadPc = 0x17,
    kTxDataBlock = 0x18,
    kTxBslVersion = 0x19,
    kTxBufferSize = 0x1A,
    kRxDataBlockFast = 0x1B,
};

enum LoaderMessage : std::uint8_t {
    kMsgSuccess = 0x00,
    kMsgWriteCheckFailed = 0x01,
    kMsgFlashFail = 0x02,
    kMsgLocked = 0x04,
    kMsgPasswordError = 0x05,
    kMsgForbidden = 0x06,
    kMsgUnknownCommand = 0x07,
    kMsgTooLong = 0x08,
};

inline constexpr std::uint8_t kDataAnswer = 0x3A;
inline constexpr std::uint8_t kMessageAnswer = 0x3B;
inline constexpr std::size_t kMaxCoreBytes = kReportSize - 2;  // 62
inline constexpr std::size_t kPasswordBytes = 32;

inline constexpr std::uint32_t kRamLoaderStart = 0x2500;
inline constexpr std::uint32_t kRamLoaderEntry = 0x2504;
inline constexpr std::uint32_t kRamLoaderImageEnd = 0x2FEA;  // exclusive
inline constexpr std::uint32_t kPmmCtl0 = 0x0120;
inline constexpr std::uint32_t kInfoAStart = 0x1980;

// Whether RAM holds a loader image the chip can start at kRamLoaderEntry:
// version bytes of the chip maker's vendor and a USB interface, an
// instruction at the entry, and the descriptors that make it enumerate as
// the loader (vendor 0x2047, product 0x0200, report id 0x3F, 63-byte reports).
bool HoldsRamLoaderImage(const Memory& memory);

class BootstrapLoader {
public:
    enum class Kind { Rom, Ram };
    enum class Exit {
        Stay,
        StartRamLoader,          // load PC at the entry of a well-formed image
        StartRamLoaderUnplugged, // the same, and the device leaves the bus for good
        Reset,                   // a reset request written to PMMCTL0
        Crash,                   // load PC into something that is no loader
    };

    BootstrapLoader(LoaderRam& ramState, Memory& chipMemory, FaultTable& faultTable)
        : ram(ramState), memory(chipMemory), faults(faultTable) {}

    // A loader starts locked, with info segment A write-protected.
    void Start();
    bool locked() const { return ram.locked != 0; }

    // The core command code of a loader report, or -1 for a report that is
    // none (wrong report id, no core bytes, more than a report carries).
    static int CommandOf(const Report& report);

    Exit OnOutputReport(Kind kind, const Report& report, Port& port);

private:
    Exit Execute(Kind kind, std::span<const std::uint8_t> core, Port& port);
    Exit RxPassword(std::span<const std::uint8_t> core, Port& port);
    Exit WriteBlock(Kind kind, std::span<const std::uint8_t> core, bool fast, Port& port);
    void Erase(std::span<const std::uint8_t> core, Port& port);
    void CrcCheck(std::span<const std::uint8_t> core, Port& port);
    void TxDataBlock(std::span<const std::uint8_t> core, Port& port);
    Exit LoadPc(std::span<const std::uint8_t> core);
    bool TouchesLockedInfoA(std::uint32_t address, std::size_t size) const;

    LoaderRam& ram;
    Memory& memory;
    FaultTable& faults;
};

}  // namespace vexosim
