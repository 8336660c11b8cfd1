// Control interface of the virtual keypad.
//
// A virtual keypad lives in a device state file, mapped shared into every
// process that uses it, so that it persists across processes the way a real
// keypad persists across runs. The hidapi-interface library (libvexosim.so)
// serves the devices named by the environment variable VEXO_SIM_STATE: one
// state file path, or several separated by ':', enumerated in that order.
//
// Tests create and inspect devices through this interface (in process) or
// through the vexosim-ctl tool (for whole programs run with LD_PRELOAD).
// In process, link libvexosim.so (CMake target Vexo::sim) ahead of any
// library that carries the real hidapi, so that its hid_* functions win.
// For a whole program: LD_PRELOAD=libvexosim.so VEXO_SIM_STATE=FILE program
// (under a sanitizer, its runtime library must come first in LD_PRELOAD).
// The variable is read at every hid_enumerate / hid_open.
//
// hidapi behaviour: hid_error(NULL) is kept per thread; hid_exit leaves open
// handles working; a handle opened before the device left the bus (unplug,
// re-enumeration, Device::Create over its file) fails for good, with -1 from
// hid_write and hid_read_timeout, and a blocked read returns within a few ms.
//
// The device in application mode (product 0x09BF) speaks the framed keypad
// protocol. Output reports are 3F 40 and up to 62 frame bytes; a longer frame
// continues in the next report after its own 3F 40. The device assembles a
// frame by its length field and answers each frame with one input report
// 3F n <frame> 00.., n being the frame's length; a frame with a bad header or
// checksum, a payload of the wrong length (1 byte for commands 2 and 7,
// 3 for 3, 20 for 5) and an unknown command code get the NAK report 3F 01 15.
//   1      status message, type 1: status byte 0, led_level, 0,
//          led_state_jack_in, led_state_jack_out, dim_state_jack_in,
//          dim_state_jack_out, jack_status, keypad_table, the 20 code-table
//          bytes, the version text and 0, the serial number and 0.
//   15     an answer of type 15 with the same payload as the status message
//          (jack_status at payload byte 7).
//   2 3 5 7 9 10 12 14
//          an acknowledgement of the command's own type with the payload 00.
//          3 with jack 1 sets the jack-in pair, jack 2 the jack-out pair, any
//          other jack nothing; 9 stores the working settings in flash, 10
//          restores and stores the factory settings; 12 leaves the
//          application once its acknowledgement has been read (unread, it
//          leaves after at most 1 s anyway) and returns after the re-enumeration gap as the
//          ROM loader, product 0x0200.
//   14     sets the serial number, cut at its first zero byte and to
//          MaxSerialLength(version length) characters, so that the status
//          answer always fits one report.
//
// Flash conventions of the keypad firmware (MSP430F5529 memory: main flash
// 0x4400-0xFF7F and 0x10000-0x243FF, vectors 0xFF80-0xFFFF, reset vector
// 0xFFFE):
// - Version record at kVersionRecordAddress, the start of main flash: the
//   four bytes "VXFW", then the version text (at most kMaxVersionLength
//   characters) and a zero byte. An image without it reports an empty
//   version; a longer text is cut.
// - The device boots its application when the reset vector is programmed
//   (not 0xFFFF), else its ROM loader.
// - Settings record at kSettingsSegmentAddress, the last main-flash segment
//   (0x24200-0x243FF), 66 bytes: "VXST", format 01, led_level,
//   led_state_jack_in, led_state_jack_out, dim_state_jack_in,
//   dim_state_jack_out, jack_status, keypad_table, the 20 code-table bytes,
//   the serial number zero-padded to 32 bytes, and the CRC-16/CCITT-FALSE of
//   the 64 bytes before it (low byte first). On boot the application loads
//   it, or the factory settings when the segment holds no valid record, so
//   erasing that segment (or all main flash) loses the settings.
//
// Strings: the keypad enumerates as "Vexo" / "Vexo Keypad" with its serial
// number as serial string; the loader as "Texas Instruments" / "MSP430 USB
// BSL" without serial string. Both: usage page 0xFF00, usage 1, interface 0,
// release 0x0100, bus USB; the device path is the state file's path.
//
// Errors: the Device methods throw std::runtime_error naming the file when
// it cannot be created, opened or mapped or is no state file of this layout;
// std::invalid_argument, std::length_error or std::out_of_range for bad
// arguments.
// All methods may be called from any thread; each takes the device's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(VEXOSIM_BUILDING)
#define VEXOSIM_EXPORT __attribute__((visibility("default")))
#else
#define VEXOSIM_EXPORT
#endif

namespace vexosim {

class StateFile;

inline constexpr const char* kStateVariable = "VEXO_SIM_STATE";
inline constexpr std::uint16_t kVendorId = 0x2047;
inline constexpr std::uint16_t kApplicationProductId = 0x09BF;
inline constexpr std::uint16_t kLoaderProductId = 0x0200;

// Flash conventions of the keypad firmware (see above).
inline constexpr std::uint32_t kVersionRecordAddress = 0x4400;
inline constexpr char kVersionRecordTag[4] = {'V', 'X', 'F', 'W'};
inline constexpr std::size_t kMaxVersionLength = 24;
inline constexpr std::uint32_t kSettingsSegmentAddress = 0x24200;
inline constexpr char kSettingsRecordTag[4] = {'V', 'X', 'S', 'T'};

// The most serial-number characters the keypad keeps next to a version text
// of versionLength characters: the status answer (62 frame bytes, 29 fixed
// payload bytes, two terminating zeros) must fit one report, so
// 24 - versionLength, and none for a version of 24 characters or more.
constexpr std::size_t MaxSerialLength(std::size_t versionLength) {
    return versionLength >= kMaxVersionLength ? 0 : kMaxVersionLength - versionLength;
}

enum class Mode : std::uint8_t { Application = 0, RomLoader = 1, RamLoader = 2 };

// Fast: no report, flash or re-enumeration delays beyond a short
// re-enumeration gap. Realistic: one report per millisecond each way, flash
// timing of the datasheet, re-enumeration after about 1 s.
enum class Profile : std::uint8_t { Fast = 0, Realistic = 1 };

// The keypad's settings as its application firmware holds them.
struct Settings {
    std::uint8_t led_level = 0;
    std::uint8_t led_state_jack_in = 0;
    std::uint8_t led_state_jack_out = 0;
    std::uint8_t dim_state_jack_in = 0;
    std::uint8_t dim_state_jack_out = 0;
    std::uint8_t jack_status = 0;
    std::uint8_t keypad_table = 0;
    std::uint8_t code_table[20] = {};
    std::string serial_number;

    bool operator==(const Settings&) const = default;
};

// Factory defaults of the keypad's application firmware: led_level 3,
// led_state_jack_in 1, led_state_jack_out 0, dim_state_jack_in 0,
// dim_state_jack_out 1, jack_status 0, keypad_table 0, the code table
// "123456789*0#ABCDEFGH" in ASCII, an empty serial number.
VEXOSIM_EXPORT Settings FactorySettings();

enum class Fault : std::uint8_t {
    None = 0,
    NoAnswer,          // the command is taken but not answered
    BadChecksum,       // the answer's checksum byte is wrong
    AckInstead,        // a one-byte ACK report instead of the answer
    NakInstead,        // a one-byte NAK report instead of the answer
    UnknownType,       // the answer carries message type 0x20
    LongVersion,       // a status answer whose version text has no terminator in its report
    UnplugOnCommand,   // the device vanishes (and stays away) when the command arrives
    FailWrite,         // hid_write of the command's report returns -1
    FailOpen,          // hid_open / hid_open_path fail as for a hidraw node without permission
    NoStrings,         // hid_get_manufacturer_string / hid_get_product_string fail
};

// Names as vexosim-ctl spells them: "application", "rom-loader",
// "ram-loader"; "no-answer", "bad-checksum", "ack-instead", "nak-instead",
// "unknown-type", "long-version", "unplug-on-command", "fail-write",
// "fail-open", "no-strings" (and "none").
VEXOSIM_EXPORT const char* ModeName(Mode mode);
VEXOSIM_EXPORT std::string FaultName(Fault fault);
// False for a name that is not one of the fault names.
VEXOSIM_EXPORT bool ParseFault(const std::string& name, Fault& fault);

// When a fault fires: on commands of the given code (0: any command) in
// application mode, for the given number of times (-1: always). Rules are
// tried in the order added; one rule fires per command. LongVersion fires
// only on commands 1 and 15 and fills all 55 payload bytes, so the version
// text has no terminator within the report. FailWrite fires on the first
// report of a command frame: hid_write returns -1 and the device does not
// take the report. FailOpen and NoStrings fire per open, in any mode, and
// ignore the command code; NoStrings makes the strings of that handle fail.
// UnplugOnCommand vanishes before the command takes effect.
struct FaultRule {
    Fault fault = Fault::None;
    int command_code = 0;
    int times = -1;

    bool operator==(const FaultRule&) const = default;
};

// One virtual keypad, bound to its state file.
class VEXOSIM_EXPORT Device {
public:
    // Creates (or overwrites) a state file: a present, enumerated keypad in
    // application mode running a firmware that reports firmwareVersion, with
    // its factory settings stored in flash, fast profile, no faults. Handles
    // open on a device that the file held before fail from then on. Throws
    // std::invalid_argument for a version longer than kMaxVersionLength or
    // containing a zero byte.
    static Device Create(const std::string& path, const std::string& firmwareVersion = "1.0");
    // Binds to an existing state file.
    explicit Device(const std::string& path);
    ~Device();
    Device(Device&&) noexcept;
    Device& operator=(Device&&) noexcept;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& path() const;

    void SetProfile(Profile profile);
    Profile profile() const;
    Mode mode() const;
    // The product id under which the device enumerates now; 0 while it is
    // away (unplugged, or re-enumerating).
    std::uint16_t enumerated_product_id() const;

    // The settings the running application holds, and those stored in flash
    // (the factory settings when flash holds no valid record). The serial
    // number is cut as command 14 cuts it.
    Settings working_settings() const;
    Settings stored_settings() const;
    void SetWorkingSettings(const Settings& settings);
    // Stores settings in flash as WriteDefaultToFlash would, and loads them.
    void StoreSettings(const Settings& settings);
    std::string firmware_version() const;

    // Throws std::length_error when the 32 rules of the table are taken.
    void AddFault(const FaultRule& rule);
    void ClearFaults();
    // The rules with the firings they have left.
    std::vector<FaultRule> faults() const;

    // Bytes of the chip's memory (0 to 0x243FF), for inspecting flash.
    std::vector<std::uint8_t> ReadMemory(std::uint32_t address, std::size_t length) const;

    // Pulls the device off the bus: it vanishes from enumeration and open
    // handles fail. Plug brings it back (a fresh boot into its current mode).
    void Unplug();
    void Plug();

    // Every output report the device has taken (64 bytes each, report id
    // first, shorter writes padded with zeros), oldest first, since creation
    // or ClearReportLog; the last 4096 of them.
    std::vector<std::vector<std::uint8_t>> report_log() const;
    void ClearReportLog();

    // The binding to the mapped state file (defined inside the library).
    struct State;

private:
    Device(const std::string& path, State* state);
    StateFile& file() const;

    State* state = nullptr;  // owned; null once moved from
    std::string statePath;
};

}  // namespace vexosim
