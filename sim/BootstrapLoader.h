// The chip's bootstrap loaders: the ROM loader in its loader flash, with its
// three commands, and the RAM loader that the host loads through it, with
// the full command set (behaviour described in sim/VirtualKeypad.md). They take the
// host's output reports and answer through the Port; what becomes of the
// chip afterwards (another loader, the application, a reset, nothing) they
// leave to the Chip.
//
// The chip maker's documents leave two things open about the RAM loader; the
// model offers each plausible answer as a variant (LoaderVariant, kept in the
// chip's state), and hosts must work on all of them:
// - Whether a RAM loader started by an unlocked ROM loader starts unlocked.
//   The documented host sequence opens the RAM loader afresh and sends the
//   password again (hosts that follow it, ours among them, do). A widely used independent host sends none after the
//   load and talks to the RAM loader at once, which works if the RAM loader
//   takes over the unlocked state that the ROM loader leaves behind:
//   InheritUnlock. Since load PC is refused while locked, such a RAM loader
//   always starts unlocked.
// - Whether TX BSL version answers while locked. The FRAM loader's guide
//   marks it protected, and a public report of a flash F5xx loader shows it
//   answering 04 before the password; what the USB RAM loader 00.06.05.34
//   does is not documented, and the same independent host asks for the
//   version first thing: OpenVersion answers it.
// InheritUnlockOpenVersion has both. Strict, the default, has neither: the
// strictest of them, which asks most of a host (the password again, the
// version only after it). On Strict and InheritUnlock a rejected password
// shows as a locked version query; only the open-version variants let a
// host see its RAM-loader password refused after a good version.
#pragma once

#include <cstdint>
#include <span>

#include "Faults.h"
#include "Memory.h"
#include "Port.h"
#include "StateLayout.h"
#include "VexoSim.h"

namespace vexosim {

// The loader's command and message codes: the simulator's own copy, like its
// other facts.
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
inline constexpr std::uint32_t kWdtCtl = 0x015C;  // 16 bits; its password 0x5A in the high byte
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
        StartRamLoader,           // load PC at the entry of a well-formed image
        StartRamLoaderUnplugged,  // the same, and the device leaves the bus for good
        StartApplication,         // load PC into application code
        Reset,                    // a reset request written to PMMCTL0, or a PUC by a WDTCTL password violation
        Crash,                    // load PC into something that is neither loader nor application
    };

    BootstrapLoader(LoaderRam& ramState, Memory& chipMemory, FaultTable& faultTable, const std::uint8_t& variantByte)
        : ram(ramState), memory(chipMemory), faults(faultTable), variant(variantByte) {}

    // A loader starts locked, with info segment A write-protected.
    void Start();
    // The RAM loader that this loader's load PC starts: locked, but unlocked
    // in the InheritUnlock variants when this loader was unlocked.
    void StartRamLoader();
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
    // Whether the code may run while the loader is locked.
    bool Unprotected(std::uint8_t code) const;
    LoaderVariant loaderVariant() const { return static_cast<LoaderVariant>(variant); }

    LoaderRam& ram;
    Memory& memory;
    FaultTable& faults;
    const std::uint8_t& variant;  // the chip's LoaderVariant
};

}  // namespace vexosim
