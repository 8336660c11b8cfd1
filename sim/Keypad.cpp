#include "Keypad.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FirmwareLayout.h"
#include "KeypadFrame.h"

namespace vexosim {
namespace {

// The keypad's command codes: the simulator's own copy, like its other facts.
enum Command : std::uint8_t {
    kGetStatus = 1,
    kSetLedLevel = 2,
    kSetLedJackState = 3,
    kLoadCodeTable = 5,
    kSetKeypadTable = 7,
    kStoreSettings = 9,
    kFactoryReset = 10,
    kStartLoader = 12,
    kSetSerialNumber = 14,
    kGetJackStatus = 15,
};

// Lies outside the Command codes, so an answer with this type matches no request.
constexpr std::uint8_t kUnknownAnswerType = 0x20;

struct Header {
    std::uint8_t type;
    std::uint8_t length;
};

// Needs five readable bytes: STX, two hex digits of type, two of length. The type may already be
// written when the length fails to decode, so use the header only after a true result.
bool ParseHeader(const std::uint8_t* frame, Header& header) {
    return frame[0] == kStx && DecodeHexPair(frame[1], frame[2], header.type) &&
           DecodeHexPair(frame[3], frame[4], header.length);
}

bool StartsFrame(const Report& report, Header& header) {
    return report[0] == kReportId && report[1] == kOutputCount && ParseHeader(report.data() + 2, header);
}

// What the firmware answers, before any fault changes it.
struct Answer {
    // Starts as Nak, so a command case that breaks out early, for instance on a wrong payload
    // length, is refused without further code.
    enum class Kind { Frame, Nak } kind = Kind::Nak;
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
};

Answer Acknowledge(std::uint8_t type) { return {Answer::Kind::Frame, type, {0x00}}; }

// Builds nine fixed bytes, the code table, then version and serial number, each ended by a zero.
// The order is the wire format, so a new field can't be slipped in between.
std::vector<std::uint8_t> StatusPayload(const SettingsPod& s, const std::string& version, bool longVersion) {
    std::vector<std::uint8_t> p = {0x00,
                                   s.led_level,
                                   0x00,
                                   s.led_state_jack_in,
                                   s.led_state_jack_out,
                                   s.dim_state_jack_in,
                                   s.dim_state_jack_out,
                                   s.jack_status,
                                   s.keypad_table};
    p.insert(p.end(), s.code_table, s.code_table + kCodeTableLength);
    if (longVersion) {
        // An empty version becomes "V" because the modulo below would otherwise divide by zero. A
        // version of "1.2" yields "1.21.21." and so on until the payload is full, leaving no
        // terminator and no serial number.
        const std::string text = version.empty() ? std::string("V") : version;
        for (std::size_t i = 0; p.size() < kStatusPayloadMax; ++i)
            p.push_back(static_cast<std::uint8_t>(text[i % text.size()]));
        return p;
    }
    p.insert(p.end(), version.begin(), version.end());
    p.push_back(0);
    // strnlen stops at the capacity, as a serial number that fills the array has no terminating
    // zero.
    p.insert(p.end(), s.serial_number, s.serial_number + strnlen(s.serial_number, kSerialCapacity));
    p.push_back(0);
    return p;
}

}  // namespace

void KeypadApplication::Boot() {
    ResetAssembly();
    ram.working = ReadSettingsRecord(memory).value_or(ToPod(FactorySettings()));
    // The serial number's limit depends on the version's length, so it is clipped against the
    // version now in memory.
    ClipSerial(ram.working, version().size());
}

// A frame_need of zero marks that no frame is in progress; both OnOutputReport and
// CommandStartingWith test it.
void KeypadApplication::ResetAssembly() {
    ram.frame_have = 0;
    ram.frame_need = 0;
}

// Applies the same header test as OnOutputReport but changes nothing. The checksum is not looked
// at, so the command may still be refused.
int KeypadApplication::CommandStartingWith(const Report& report) const {
    Header header{};
    if (ram.frame_need != 0 || !StartsFrame(report, header)) return -1;
    return header.type;
}

KeypadApplication::Exit KeypadApplication::OnOutputReport(const Report& report, Port& port) {
    if (ram.frame_need == 0) {
        Header header{};
        if (!StartsFrame(report, header)) {
            port.SendInputReport(ControlReport(kNak));
            return Exit::Stay;
        }
        // The header's length counts only the payload: a one-byte payload gives 7 + 1 = 8 frame
        // bytes to collect.
        ram.frame_need = static_cast<std::uint16_t>(kFrameOverhead + header.length);
        ram.frame_have = 0;
    } else if (report[0] != kReportId || report[1] != kOutputCount) {
        // A continuation must come with the output report header as well.
        ResetAssembly();
        port.SendInputReport(ControlReport(kNak));
        return Exit::Stay;
    }
    // The last report of a frame is padded, so only the bytes still missing are copied.
    const std::size_t take = std::min<std::size_t>(kFrameBytesPerReport, ram.frame_need - ram.frame_have);
    std::memcpy(ram.frame + ram.frame_have, report.data() + 2, take);
    ram.frame_have = static_cast<std::uint16_t>(ram.frame_have + take);
    if (ram.frame_have < ram.frame_need) return Exit::Stay;
    const Exit exit = Execute(port);
    // Reset only after Execute, which still reads the frame and frame_need; the next report then
    // starts a new frame.
    ResetAssembly();
    return exit;
}

KeypadApplication::Exit KeypadApplication::Execute(Port& port) {
    const std::size_t length = ram.frame_need - kFrameOverhead;
    Header header{};
    ParseHeader(ram.frame, header);
    const std::uint8_t* payload = ram.frame + 5;
    if (ram.frame[5 + length] != kEtx ||
        FrameChecksum(std::span<const std::uint8_t>(ram.frame, 6 + length)) != ram.frame[6 + length]) {
        port.SendInputReport(ControlReport(kNak));
        return Exit::Stay;
    }

    const int code = header.type;
    const bool statusAnswer = code == kGetStatus || code == kGetJackStatus;
    const Fault fault = statusAnswer
                            ? faults.Take({Fault::NoAnswer, Fault::BadChecksum, Fault::AckInstead, Fault::NakInstead,
                                           Fault::UnknownType, Fault::UnplugOnCommand, Fault::LongVersion,
                                           Fault::UnplugAfterCommand, Fault::UnplugMidCommand},
                                          FaultScope::Application, code)
                            : faults.Take({Fault::NoAnswer, Fault::BadChecksum, Fault::AckInstead, Fault::NakInstead,
                                           Fault::UnknownType, Fault::UnplugOnCommand, Fault::UnplugAfterCommand,
                                           Fault::UnplugMidCommand},
                                          FaultScope::Application, code);
    // A frame is taken whole or not at all.
    if (fault == Fault::UnplugOnCommand || fault == Fault::UnplugMidCommand) {
        port.Vanish();
        return Exit::Stay;
    }

    const std::string versionText = version();
    Answer answer;
    Exit exit = Exit::Stay;
    switch (code) {
    case kGetStatus:
    case kGetJackStatus:
        answer = {Answer::Kind::Frame, static_cast<std::uint8_t>(code),
                  StatusPayload(ram.working, versionText, fault == Fault::LongVersion)};
        break;
    case kSetLedLevel:
        if (length != 1) break;
        ram.working.led_level = payload[0];
        answer = Acknowledge(kSetLedLevel);
        break;
    case kSetLedJackState:
        if (length != 3) break;
        if (payload[0] == 1) {
            ram.working.led_state_jack_in = payload[1];
            ram.working.dim_state_jack_in = payload[2];
        } else if (payload[0] == 2) {
            ram.working.led_state_jack_out = payload[1];
            ram.working.dim_state_jack_out = payload[2];
        }
        answer = Acknowledge(kSetLedJackState);
        break;
    case kLoadCodeTable:
        if (length != kCodeTableLength) break;
        std::memcpy(ram.working.code_table, payload, kCodeTableLength);
        answer = Acknowledge(kLoadCodeTable);
        break;
    case kSetKeypadTable:
        if (length != 1) break;
        ram.working.keypad_table = payload[0];
        answer = Acknowledge(kSetKeypadTable);
        break;
    case kStoreSettings:
        port.Busy(WriteSettingsRecord(memory, ram.working).micros);
        answer = Acknowledge(kStoreSettings);
        break;
    case kFactoryReset:
        ram.working = ToPod(FactorySettings());
        ClipSerial(ram.working, versionText.size());
        port.Busy(WriteSettingsRecord(memory, ram.working).micros);
        answer = Acknowledge(kFactoryReset);
        break;
    case kStartLoader:
        answer = Acknowledge(kStartLoader);
        exit = Exit::StartLoader;
        break;
    case kSetSerialNumber: {
        const std::size_t n =
            std::min({strnlen(reinterpret_cast<const char*>(payload), length), MaxSerialLength(versionText.size())});
        std::memset(ram.working.serial_number, 0, kSerialCapacity);
        std::memcpy(ram.working.serial_number, payload, n);
        answer = Acknowledge(kSetSerialNumber);
        break;
    }
    default:
        break;  // codes the firmware does not know: NAK
    }

    switch (fault) {
    case Fault::NoAnswer:
        break;
    case Fault::UnplugAfterCommand:
        // Carried out, then the power is gone: no answer, no switch.
        port.Vanish();
        return Exit::Stay;
    case Fault::AckInstead:
        port.SendInputReport(ControlReport(kAck));
        break;
    case Fault::NakInstead:
        port.SendInputReport(ControlReport(kNak));
        break;
    default:
        if (answer.kind == Answer::Kind::Frame) {
            const std::uint8_t answerType = fault == Fault::UnknownType ? kUnknownAnswerType : answer.type;
            port.SendInputReport(AnswerReport(answerType, answer.payload, fault == Fault::BadChecksum ? 0xFF : 0));
        } else {
            port.SendInputReport(ControlReport(kNak));
        }
        break;
    }
    return exit;
}

Settings KeypadApplication::working() const { return FromPod(ram.working); }

void KeypadApplication::SetWorking(const Settings& settings) {
    ram.working = ToPod(settings);
    ClipSerial(ram.working, version().size());
}

// Reads flash afresh and leaves the working copy alone, so the two differ after a change that has
// not been stored.
Settings KeypadApplication::stored() const {
    SettingsPod pod = ReadSettingsRecord(memory).value_or(ToPod(FactorySettings()));
    ClipSerial(pod, version().size());
    return FromPod(pod);
}

FlashResult KeypadApplication::Store(const Settings& settings) {
    // Going through SetWorking first means the record is written with the clipped serial number.
    SetWorking(settings);
    return WriteSettingsRecord(memory, ram.working);
}

std::string KeypadApplication::version() const { return ReadVersion(memory); }

}  // namespace vexosim
