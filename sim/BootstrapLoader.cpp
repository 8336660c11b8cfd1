/*
 * Plays the chip's ROM and RAM loaders, one output report at a time. OnOutputReport checks the
 * framing, asks the fault table whether to disturb the command, and hands the core bytes to
 * Execute, which filters them by loader kind and lock state before a handler runs. The handlers
 * share the chip's memory and the two lock flags in ram, which Start sets and the password and
 * toggle commands change. Answers go out through the Port, while the returned Exit tells the
 * caller what becomes of the chip.
 */
#include "BootstrapLoader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "FirmwareLayout.h"

namespace vexosim {
namespace {

constexpr std::size_t kDataPerAnswer = kMaxCoreBytes - 1;  // after the 3A

bool IsRomCommand(std::uint8_t code) { return code == kRxPassword || code == kRxDataBlockFast || code == kLoadPc; }

bool IsRamCommand(std::uint8_t code) {
    switch (code) {
    case kRxDataBlock:
    case kRxPassword:
    case kEraseSegment:
    case kToggleInfoLock:
    case kMassErase:
    case kCrcCheck:
    case kLoadPc:
    case kTxDataBlock:
    case kTxBslVersion:
    case kTxBufferSize:
    case kRxDataBlockFast:
        return true;
    default:
        return false;
    }
}

// The fast data block and load PC stay silent even when they are refused, so Execute drops the
// locked message for them.
bool Answers(std::uint8_t code) { return code != kRxDataBlockFast && code != kLoadPc; }

// Low byte first: 00 25 00 gives 0x2500. The callers check the core's size before they cut out
// these bytes.
std::uint32_t Address24(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16));
}

std::uint16_t Length16(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The length byte counts the code and the data but not itself or the report id: a success message
// is 3F 02 3B 00. Bytes after the data stay zero. More than kDataPerAnswer data bytes would not
// fit, so longer data has to be split by the caller.
Report AnswerReport(std::uint8_t code, std::span<const std::uint8_t> data) {
    Report r{};
    r[0] = 0x3F;
    r[1] = static_cast<std::uint8_t>(1 + data.size());
    r[2] = code;
    std::copy(data.begin(), data.end(), r.begin() + 3);
    return r;
}

void Message(Port& port, std::uint8_t message) {
    const std::uint8_t byte[] = {message};
    port.SendInputReport(AnswerReport(kMessageAnswer, byte));
}

void Data(Port& port, std::span<const std::uint8_t> data) { port.SendInputReport(AnswerReport(kDataAnswer, data)); }

struct Range {
    std::uint32_t address;
    std::uint16_t length;
};

// The range of a command core of code, 24-bit address and 16-bit length;
// when the core is malformed or the range leaves the memory model, answers
// the error message and gives nothing.
std::optional<Range> RangeOf(std::span<const std::uint8_t> core, Port& port) {
    // One code byte, three of address and two of length.
    if (core.size() != 6) {
        Message(port, kMsgUnknownCommand);
        return std::nullopt;
    }
    const Range range{Address24(core.subspan(1, 3)), Length16(core.subspan(4, 2))};
    if (!Memory::InModel(range.address, range.length)) {
        Message(port, kMsgForbidden);
        return std::nullopt;
    }
    return range;
}

// The key 0xA5 in the high byte and PMMSWBOR or PMMSWPOR in the low one.
bool IsResetRequest(std::uint32_t address, std::span<const std::uint8_t> data) {
    // The low byte comes first, so the key is data[1]: 04 A5 written to 0x0120 matches, while a
    // longer block covering the same register does not.
    return address == kPmmCtl0 && data.size() == 2 && data[1] == 0xA5 && (data[0] & 0x0C) != 0;
}

// A write that reaches WDTCTL without the password 0x5A in its high byte:
// the watchdog answers it with a PUC.
bool IsWatchdogViolation(std::uint32_t address, std::span<const std::uint8_t> data) {
    const std::uint64_t end = static_cast<std::uint64_t>(address) + data.size();
    // The register takes up 0x015C and 0x015D; a block that ends before it or starts after it is
    // no concern here.
    if (address > kWdtCtl + 1 || end <= kWdtCtl) return false;
    // A block that stops at the low byte brings no password and counts as a violation. Otherwise
    // the index finds the high byte within the data: for four bytes at 0x015A it is data[3].
    return end <= kWdtCtl + 1 || data[kWdtCtl + 1 - address] != 0x5A;
}

// Main flash whose word at the address is programmed: the application's code.
bool IsApplicationCode(const Memory& memory, std::uint32_t address) {
    return Memory::IsMainFlash(address) && memory.ReadWord(address) != 0xFFFF;
}

// Lets a command act while dropping its answers.
class SilentPort final : public Port {
public:
    // Keeps only a reference, so the inner port must outlive this one. Time, re-enumeration and
    // unplugging still reach it.
    explicit SilentPort(Port& inner) : port(inner) {}
    void SendInputReport(const Report&) override {}
    void Busy(std::uint32_t micros) override { port.Busy(micros); }
    void Reenumerate(std::uint16_t productId) override { port.Reenumerate(productId); }
    void Vanish() override { port.Vanish(); }

private:
    Port& port;
};

using Window = std::array<std::uint8_t, kRamLoaderImageEnd - kRamLoaderStart>;

// Searches every offset, since the descriptor has no fixed place in the image. It looks for length
// 18, type 1 and, at bytes 8 to 11, vendor and product with the low byte first: 47 20 00 02.
bool HasLoaderDeviceDescriptor(const Window& w) {
    for (std::size_t i = 0; i + 18 <= w.size(); ++i) {
        if (w[i] == 18 && w[i + 1] == 0x01 && w[i + 8] == (kVendorId & 0xFF) && w[i + 9] == (kVendorId >> 8) &&
            w[i + 10] == (kLoaderProductId & 0xFF) && w[i + 11] == (kLoaderProductId >> 8))
            return true;
    }
    return false;
}

// Walks HID short items from a usage page item on: true when a main input
// or output item inside an application collection has report id 0x3F and
// 63 reports of 8 bits.
bool ReportItemsFitTheLoader(const Window& w, std::size_t from) {
    // -1 stands for an item not seen yet and matches none of the wanted values, so all three have
    // to be declared before the input or output item.
    long reportId = -1, reportSize = -1, reportCount = -1;
    bool inApplication = false;
    for (std::size_t i = from; i < w.size();) {
        const std::uint8_t prefix = w[i];
        if (prefix == 0xFE) return false;  // long items carry no report layout
        // The low two bits of the prefix give the data size, with 3 meaning four bytes: 0x75 is
        // followed by one byte, 0x06 by two.
        const std::size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // An item running past the window ends the walk, which also keeps the reads below within
        // the array.
        if (i + 1 + n > w.size()) return false;
        long value = 0;
        for (std::size_t k = 0; k < n; ++k) value |= static_cast<long>(w[i + 1 + k]) << (8 * k);
        // The size bits are masked off, so a value matches however many bytes it was written with:
        // 0x85 and 0x86 are both a report id.
        switch (prefix & 0xFC) {
        case 0x84:
            reportId = value;
            break;
        case 0x74:
            reportSize = value;
            break;
        case 0x94:
            reportCount = value;
            break;
        case 0xA0:
            if (value == 0x01) inApplication = true;
            break;
        case 0x80:
        case 0x90:
            // Report id, size and count hold until they are replaced, so they may also come before
            // the collection opens.
            if (inApplication && reportId == 0x3F && reportSize == 8 && reportCount == 63) return true;
            break;
        case 0xC0:
            // Once the application collection is open, the first end of a collection stops the
            // walk, even that of a nested one. Ends seen earlier are passed over.
            if (inApplication) return false;
            break;
        default:
            break;
        }
        i += 1 + n;
    }
    return false;
}

// Any 05 or 06 byte may be a usage page item with one or two data bytes, or just a byte of code.
// Each is tried as a start, and a failed walk only moves the search on.
bool HasLoaderReportDescriptor(const Window& w) {
    for (std::size_t i = 0; i < w.size(); ++i) {
        if ((w[i] == 0x05 || w[i] == 0x06) && ReportItemsFitTheLoader(w, i)) return true;
    }
    return false;
}

}  // namespace

bool HoldsRamLoaderImage(const Memory& memory) {
    Window w{};
    if (memory.Read(kRamLoaderStart, w) != MemoryStatus::Ok) return false;
    // Vendor 00 (the chip maker) and a USB peripheral-interface version.
    if (w[0] != 0x00 || w[3] < 0x30 || w[3] > 0x4F) return false;
    // The word at offset 4 is the one at kRamLoaderEntry; all zeros or all ones there do not count
    // as an instruction.
    const std::uint16_t entry = static_cast<std::uint16_t>(w[4] | (w[5] << 8));
    if (entry == 0x0000 || entry == 0xFFFF) return false;
    return HasLoaderDeviceDescriptor(w) && HasLoaderReportDescriptor(w);
}

void BootstrapLoader::Start() {
    ram.locked = 1;
    ram.info_a_locked = 1;
}

void BootstrapLoader::StartRamLoader() {
    // Read before Start, which sets the lock again and would lose the state to be inherited. Info
    // segment A ends up locked in either case.
    const bool unlocked = InheritsUnlock(loaderVariant()) && !locked();
    Start();
    if (unlocked) ram.locked = 0;
}

// The password has to pass, or a locked loader could never be opened. Mass erase is listed too,
// but the ROM loader has already turned it down as unknown in Execute.
bool BootstrapLoader::Unprotected(std::uint8_t code) const {
    return code == kRxPassword || code == kMassErase ||
           (code == kTxBslVersion && AnswersVersionLocked(loaderVariant()));
}

int BootstrapLoader::CommandOf(const Report& report) {
    // The upper bound keeps the core span, which starts at byte 2, inside the report.
    if (report[0] != 0x3F || report[1] == 0 || report[1] > kMaxCoreBytes) return -1;
    return report[2];
}

BootstrapLoader::Exit BootstrapLoader::OnOutputReport(Kind kind, const Report& report, Port& port) {
    const int code = CommandOf(report);
    // A malformed report is dropped without an answer and before the fault table is asked.
    if (code < 0) return Exit::Stay;
    const std::span<const std::uint8_t> core(report.data() + 2, report[1]);
    const Fault fault =
        faults.Take({Fault::UnplugOnCommand, Fault::NoAnswer, Fault::UnplugAfterCommand, Fault::UnplugMidCommand},
                    FaultScope::Loader, code);
    // The device is gone before the command has any effect.
    if (fault == Fault::UnplugOnCommand) {
        port.Vanish();
        return Exit::Stay;
    }
    if (fault == Fault::UnplugAfterCommand || fault == Fault::UnplugMidCommand) {
        // The power goes during the command: carried out (its answer lost),
        // or a data block half written; whatever it would start next never
        // starts.
        const bool block = (code == kRxDataBlock || code == kRxDataBlockFast) && core.size() > 4;
        // A mid-command unplug on anything but a block with data executes nothing at all.
        if (fault == Fault::UnplugAfterCommand || block) {
            SilentPort silent(port);
            // Keeps the four header bytes and half the data, rounded down: a full core of 62 bytes
            // has 58 data bytes, so 33 bytes are passed on. The Exit is ignored because the power
            // is gone.
            Execute(kind, block && fault == Fault::UnplugMidCommand ? core.first(4 + (core.size() - 4) / 2) : core,
                    silent);
        }
        port.Vanish();
        return Exit::Stay;
    }
    // Only the answer is lost: the Exit is still returned, so a load PC or a reset takes effect.
    if (fault == Fault::NoAnswer) {
        SilentPort silent(port);
        return Execute(kind, core, silent);
    }
    return Execute(kind, core, port);
}

BootstrapLoader::Exit BootstrapLoader::Execute(Kind kind, std::span<const std::uint8_t> core, Port& port) {
    const std::uint8_t code = core[0];
    // Tested before the lock, so an unknown code is answered as unknown by a locked loader too.
    // core[0] exists because CommandOf refuses a report without core bytes.
    if (!(kind == Kind::Rom ? IsRomCommand(code) : IsRamCommand(code))) {
        Message(port, kMsgUnknownCommand);
        return Exit::Stay;
    }
    if (locked() && !Unprotected(code)) {
        if (Answers(code)) Message(port, kMsgLocked);
        return Exit::Stay;
    }
    switch (code) {
    case kRxPassword:
        return RxPassword(core, port);
    case kRxDataBlock:
        return WriteBlock(kind, core, false, port);
    case kRxDataBlockFast:
        return WriteBlock(kind, core, true, port);
    case kLoadPc:
        return LoadPc(core);
    case kEraseSegment:
    case kMassErase:
        Erase(core, port);
        break;
    case kCrcCheck:
        CrcCheck(core, port);
        break;
    case kTxDataBlock:
        TxDataBlock(core, port);
        break;
    case kToggleInfoLock:
        if (core.size() != 1) {
            Message(port, kMsgUnknownCommand);
            break;
        }
        // A toggle, not a set: sending it twice leaves segment A as it was.
        ram.info_a_locked ^= 1;
        Message(port, kMsgSuccess);
        break;
    case kTxBslVersion: {
        if (core.size() != 1) {
            Message(port, kMsgUnknownCommand);
            break;
        }
        std::uint8_t version[4];
        // The version is the first four bytes of the image in RAM, so the answer follows whatever
        // the host loaded there.
        memory.Read(kRamLoaderStart, version);
        if (faults.Take({Fault::OtherVersion}, FaultScope::Loader, code) == Fault::OtherVersion) ++version[3];
        Data(port, version);
        break;
    }
    case kTxBufferSize: {
        if (core.size() != 1) {
            Message(port, kMsgUnknownCommand);
            break;
        }
        // The size counts the whole core, command code included, and goes out low byte first: 3E
        // 00.
        const std::uint8_t size[] = {static_cast<std::uint8_t>(kMaxCoreBytes), 0x00};
        Data(port, size);
        break;
    }
    default:
        break;
    }
    return Exit::Stay;
}

BootstrapLoader::Exit BootstrapLoader::RxPassword(std::span<const std::uint8_t> core, Port& port) {
    if (core.size() != 1 + kPasswordBytes) {
        Message(port, kMsgUnknownCommand);
        return Exit::Stay;
    }
    // Refuses even a correct password and locks the loader, but unlike a real mismatch leaves the
    // flash alone.
    if (faults.Take({Fault::RejectPassword}, FaultScope::Loader, kRxPassword) == Fault::RejectPassword) {
        ram.locked = 1;
        Message(port, kMsgPasswordError);
        return Exit::Stay;
    }
    std::uint8_t vectors[kPasswordBytes];
    memory.Read(kPasswordStart, vectors);
    // The password is whatever memory holds at kPasswordStart now, so programming or erasing those
    // bytes changes it.
    if (std::equal(core.begin() + 1, core.end(), vectors)) {
        ram.locked = 0;
        Message(port, kMsgSuccess);
    } else {
        // The chip's protection against reading out its flash by guessing.
        ram.locked = 1;
        // The erase time passes before the answer goes out, so a host has to wait longer for a
        // refusal than for a success.
        port.Busy(memory.MassErase().micros);
        Message(port, kMsgPasswordError);
    }
    return Exit::Stay;
}

bool BootstrapLoader::TouchesLockedInfoA(std::uint32_t address, std::size_t size) const {
    // An overlap test with exclusive ends: two bytes at 0x197F reach 0x1981 and touch the segment,
    // one byte there does not. A block that touches it at all is refused whole.
    return ram.info_a_locked != 0 && address < kInfoEnd && address + size > kInfoAStart;
}

// The register checks come first, then RAM, then flash, and a block must lie entirely in one of
// the two memories. A fast block does the same work, but its result is never reported.
BootstrapLoader::Exit BootstrapLoader::WriteBlock(Kind kind, std::span<const std::uint8_t> core, bool fast,
                                                  Port& port) {
    const auto answer = [&](std::uint8_t message) {
        if (!fast) Message(port, message);
        return Exit::Stay;
    };
    // Four bytes are a valid core with no data; fewer lack a full address.
    if (core.size() < 4) return answer(kMsgUnknownCommand);
    const std::uint32_t address = Address24(core.subspan(1, 3));
    const std::span<const std::uint8_t> data = core.subspan(4);

    if (kind == Kind::Rom) {
        // The ROM loader only loads a loader: RAM, or nothing.
        if (Memory::IsAllRam(address, data.size())) memory.WriteRam(address, data);
        return Exit::Stay;
    }
    // Has to come before the range checks, which look only for RAM and flash and would answer
    // forbidden. The reset leaves no time for an answer, so none is sent.
    if (IsResetRequest(address, data) || IsWatchdogViolation(address, data)) return Exit::Reset;
    // An empty block succeeds at any address that gets this far, even one that would be forbidden
    // for data.
    if (data.empty()) return answer(kMsgSuccess);
    if (Memory::IsAllRam(address, data.size())) {
        memory.WriteRam(address, data);
        return answer(kMsgSuccess);
    }
    if (!Memory::IsAllFlash(address, data.size())) return answer(kMsgForbidden);
    if (TouchesLockedInfoA(address, data.size())) return answer(kMsgFlashFail);

    // Takes the usual time and reports success while the flash stays unchanged, so a host notices
    // only by checking the contents itself, for instance with a CRC.
    if (faults.Take({Fault::WriteNotSticking}, FaultScope::Loader, core[0]) == Fault::WriteNotSticking) {
        port.Busy(Memory::ProgramMicros(address, data.size(), true));
        return answer(kMsgSuccess);
    }
    port.Busy(memory.Program(address, data, true).micros);
    // The loader reads back what it wrote: bits that were already cleared
    // cannot be set by programming.
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Writing F0 over 0F leaves 00, which differs from F0 and fails the check. The flash keeps
        // the changed bits; nothing is rolled back.
        if (memory.ReadByte(address + static_cast<std::uint32_t>(i)) != data[i]) return answer(kMsgWriteCheckFailed);
    }
    return answer(kMsgSuccess);
}

void BootstrapLoader::Erase(std::span<const std::uint8_t> core, Port& port) {
    const bool mass = core[0] == kMassErase;
    if (core.size() != (mass ? 1u : 4u)) {
        Message(port, kMsgUnknownCommand);
        return;
    }
    // The 0 for a mass erase is only a filler: each use of address below is guarded by !mass.
    const std::uint32_t address = mass ? 0 : Address24(core.subspan(1, 3));
    if (!mass && !Memory::IsFlash(address)) {
        Message(port, kMsgForbidden);
        return;
    }
    // One byte is enough to test, as the host names a segment by an address inside it. Mass erase
    // skips this check.
    if (!mass && TouchesLockedInfoA(address, 1)) {
        Message(port, kMsgFlashFail);
        return;
    }
    // The erase time passes but the memory is not touched.
    if (faults.Take({Fault::FailErase}, FaultScope::Loader, core[0]) == Fault::FailErase) {
        port.Busy(kEraseMicros);
        Message(port, kMsgFlashFail);
        return;
    }
    port.Busy((mass ? memory.MassErase() : memory.EraseSegment(address)).micros);
    Message(port, kMsgSuccess);
}

void BootstrapLoader::CrcCheck(std::span<const std::uint8_t> core, Port& port) {
    const std::optional<Range> range = RangeOf(core, port);
    if (!range) return;
    const auto [address, length] = *range;
    // The failure is a message where the host expects data, and it comes only after the range was
    // accepted.
    if (faults.Take({Fault::FailCrc}, FaultScope::Loader, kCrcCheck) == Fault::FailCrc) {
        Message(port, kMsgUnknownCommand);
        return;
    }
    std::vector<std::uint8_t> bytes(length);
    memory.Read(address, bytes);
    const std::uint16_t crc = Crc16(bytes);
    // Low byte first: a CRC of 0x1234 is sent as 34 12.
    const std::uint8_t answer[] = {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)};
    Data(port, answer);
}

void BootstrapLoader::TxDataBlock(std::span<const std::uint8_t> core, Port& port) {
    const std::optional<Range> range = RangeOf(core, port);
    if (!range) return;
    const auto [address, length] = *range;
    // The answer must fit the host's report queue.
    const std::size_t reports = std::max<std::size_t>(1, (length + kDataPerAnswer - 1) / kDataPerAnswer);
    // The count is rounded up, so 62 bytes need two reports, and is at least one. Refusing here,
    // before anything is sent, spares the host a partial answer.
    if (reports > kInQueueCapacity) {
        Message(port, kMsgTooLong);
        return;
    }
    std::vector<std::uint8_t> bytes(length);
    memory.Read(address, bytes);
    // Counts reports rather than bytes, so a length of 0 still gets one data answer with nothing
    // in it. The last report may be short: 62 bytes go out as 61 and 1.
    for (std::size_t at = 0, sent = 0; sent < reports; at += kDataPerAnswer, ++sent)
        Data(port, std::span(bytes).subspan(at, std::min(kDataPerAnswer, bytes.size() - at)));
}

// Has no Port because load PC never answers; the host sees the result only in what the device does
// next. A core of the wrong size is ignored.
BootstrapLoader::Exit BootstrapLoader::LoadPc(std::span<const std::uint8_t> core) {
    if (core.size() != 4) return Exit::Stay;
    const std::uint32_t address = Address24(core.subspan(1, 3));
    // Programmed main flash at the address is enough; it need not be the start of the application.
    if (IsApplicationCode(memory, address)) return Exit::StartApplication;
    // An image counts only when started at exactly kRamLoaderEntry; any other address in RAM
    // crashes the chip.
    if (address != kRamLoaderEntry || !HoldsRamLoaderImage(memory)) return Exit::Crash;
    // Asked only once the start is sure to succeed, so a load PC that crashes does not reach this
    // fault.
    return faults.Take({Fault::UnplugAfterRamLoader}, FaultScope::Loader, kLoadPc) == Fault::UnplugAfterRamLoader
               ? Exit::StartRamLoaderUnplugged
               : Exit::StartRamLoader;
}

}  // namespace vexosim
