// Control interface of the virtual keypad.
//
// A virtual keypad lives in a device state file, mapped shared into every
// process that uses it, so that it persists across processes the way a real
// keypad persists across runs. The hidapi-interface library (libvexosim.so)
// serves the devices named by the environment variable VEXO_SIM_STATE: one
// state file path, or several separated by ':' (';' on Windows), enumerated in
// that order.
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
// hid_write acts as hidraw over usbhid's interrupt OUT endpoint (as measured
// against a USB gadget on Linux 6.1): fewer than 2 bytes are refused (-1,
// EINVAL); a first byte 0 (hidapi's "no report id") is left out; the rest
// goes to the device as one transfer, which it takes as 64-byte reports, the
// last one shorter; the return value is the length given.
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
// The bootstrap loaders (product 0x0200) take output reports 3F NL <core
// command>, NL being 1 to 62; other reports are dropped unanswered. Answers
// are input reports 3F NL 3A <data> or 3F NL 3B <message byte>, zero-padded.
// Addresses are 24 bits, low byte first; lengths 16 bits, low byte first.
// - ROM loader (entered by command 12, or at boot when the reset vector is
//   blank): RX password 0x11, RX data block fast 0x1B (into RAM only; other
//   ranges are dropped) and load PC 0x17; every other code answers 3B 07.
// - RAM loader (runs after a load PC at 0x2504 while RAM holds a well-formed
//   loader image: vendor byte 00 and an interface byte 0x30-0x4F at 0x2500,
//   an instruction at the entry 0x2504, and within 0x2500-0x2FE9 a USB device
//   descriptor of vendor 0x2047 / product 0x0200 and a HID report descriptor
//   whose input or output item has report id 0x3F, report size 8 and report
//   count 63): 0x10 RX data block (3B 00; 01 when flash does not read back
//   what was written, as over unerased bytes; 02 for a locked info segment
//   A; 06 for a range that is not all RAM or all flash), 0x1B the same
//   without an answer, 0x11 RX password, 0x12 erase segment (the 512-byte
//   main or 128-byte info segment holding the address), 0x13 toggles the
//   lock of info segment A (0x1980-0x19FF, locked whenever a loader starts),
//   0x15 mass erase (main flash; info memory kept), 0x16 CRC check (3A CRCL
//   CRCH, CRC-16/CCITT-FALSE over the range in address order), 0x17 load PC,
//   0x18 TX data block (3A and up to 61 data bytes per report; a range of
//   more than 64 reports answers 3B 08), 0x19 TX BSL version (3A and the
//   four bytes at 0x2500), 0x1A TX buffer size (3A 3E 00: the 62 core bytes
//   a report carries). Unknown codes answer 3B 07, and so does a command too
//   short or too long for its layout (commands without an answer drop it).
//   Ranges reaching beyond the memory model (0 to 0x243FF) are refused with
//   3B 06 and touch nothing.
// - Both loaders start locked: until RX password has been accepted, every
//   other command they know answers 3B 04 or, without an answer, is dropped,
//   except mass erase, which the RAM loader carries out locked or not (and
//   stays locked), and, in the open-version variants, TX BSL version.
//   RX password compares its 32 bytes with 0xFFE0-0xFFFF; a wrong one answers
//   3B 05 and mass-erases main flash (info memory kept), so that 32 bytes of
//   0xFF are the password from then on; the loader is locked afterwards.
// - Load PC at 0x2504 with a well-formed image in RAM re-enumerates (the
//   device leaves, and returns after the gap as 0x0200 running the RAM
//   loader, locked, or in the inherit-unlock variants unlocked). Load PC
//   into application code (a main-flash address whose word is programmed)
//   starts the application: the device re-enumerates as 0x09BF, its
//   application booted as after a reset. A load PC anywhere else, or at
//   0x2504 without such an image, leaves the chip running nothing: the
//   device leaves and stays away until Plug, which powers it on afresh (the
//   reset vector decides).
// - Resets, by RX data block (fast or not) of the RAM loader, unanswered:
//   a write of the word 0xA504 (or 0xA508: key 0xA5 with PMMSWBOR or
//   PMMSWPOR) to PMMCTL0 at 0x0120, and a write to WDTCTL at 0x015C-0x015D
//   that does not carry the watchdog password 0x5A in its high byte (a
//   password violation: a PUC). The chip re-enumerates into the application
//   when the reset vector is programmed (which reloads its settings from
//   flash and reports the version record of the image it now runs), else
//   into the ROM loader. Other writes to 0x0120, and writes to WDTCTL with
//   its password, are refused (06).
// - Loader variants: where the chip maker's documents leave the RAM
//   loader's behaviour open, a device runs one of the variants of
//   LoaderVariant below, kept in its state file (Device::SetLoaderVariant).
// - Timing (realistic profile): flash erase 23 ms; programming by a data
//   block uses the block mode (49 us for the first word, 37 us for each
//   further one, 55 us for the last), a single word 64 us. While the chip is
//   busy the device takes no output report, so hid_write blocks until it
//   does: a host that writes back to back is paced by the device.
// - Power: Unplug and Plug, or a rule's unplug, are a power cycle. Plug
//   boots the mode the device was in, except that RAM is lost: a device
//   that was running its RAM loader or nothing at all boots as its reset
//   vector says.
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
// Interfaces: in a composite layout (SetInterfaceLayout) the application
// has a boot keyboard interface beside its vendor-defined one, listed by
// hid_enumerate in interface order as hidapi's hidraw backend lists two
// hidraw nodes of one device: the keyboard with usage page 1, usage 6 and
// the path kKeyboardPathSuffix appended to the state file's path, the
// vendor interface as above; the interface numbers are 0 and 1 in the
// layout's order, strings and release the same for both. The loaders keep
// one interface. The keyboard interface takes every write (its length
// returned, the bytes dropped, as a keyboard takes unknown output reports)
// and gives no input reports: a host that opens it instead of the vendor
// interface gets no answers. hid_open opens the first listed, as hidapi.
// USB ports: the keypad at place N (from 1) of VEXO_SIM_STATE sits on port
// "1-1.N" and keeps it through its re-enumerations. For a caller that asks
// libudev for a hidraw node's USB parent (udev_device_new_from_subsystem_
// sysname "hidraw" with the file name of a listed state file, then
// udev_device_get_parent_with_subsystem_devtype "usb" "usb_device" and
// udev_device_get_sysname), the library answers with that port while the
// keypad is on the bus (its keyboard interface's node, the file name with
// kKeyboardPathSuffix, sits on the same port); every other libudev call and
// device goes to the real libudev. Listed state files should therefore have
// distinct file names.
// The marker: unless it is hidden (SetMarkerShown), the serial number string
// is kVirtualKeypadMarker in every mode, over both front ends, so that a
// program can tell the virtual keypad from a real one. It is longer than any
// serial number a keypad keeps (kSerialCapacity), so no real keypad shows it
// by chance or by a setting. Hidden, the device stands for a real keypad.
//
// Errors: the Device methods throw std::runtime_error naming the file when
// it cannot be created, opened or mapped or is no state file of this layout;
// std::invalid_argument, std::length_error or std::out_of_range for bad
// arguments.
// All methods may be called from any thread; each takes the device's lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32) && defined(VEXOSIM_BUILDING)
#define VEXOSIM_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define VEXOSIM_EXPORT __declspec(dllimport)
#elif defined(VEXOSIM_BUILDING)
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
// The serial number string of the virtual keypad while its marker is shown.
inline constexpr const char* kVirtualKeypadMarker = "VEXOSIM-VIRTUAL-KEYPAD (not a real keypad)";

// Flash conventions of the keypad firmware (see above).
inline constexpr std::uint32_t kVersionRecordAddress = 0x4400;
inline constexpr char kVersionRecordTag[4] = {'V', 'X', 'F', 'W'};
inline constexpr std::size_t kMaxVersionLength = 24;
// The longest time off the bus that Device::SetReenumerationDelay takes.
inline constexpr long kLongestReenumerationDelayMs = 60'000;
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
    NoAnswer,         // the command is taken but not answered
    BadChecksum,      // the answer's checksum byte is wrong
    AckInstead,       // a one-byte ACK report instead of the answer
    NakInstead,       // a one-byte NAK report instead of the answer
    UnknownType,      // the answer carries message type 0x20
    LongVersion,      // a status answer whose version text has no terminator in its report
    UnplugOnCommand,  // the device vanishes (and stays away) when the command arrives
    FailWrite,        // hid_write of the command's report returns -1
    FailOpen,         // hid_open / hid_open_path fail as for a hidraw node without permission
    NoStrings,        // hid_get_manufacturer_string / hid_get_product_string fail
    CountWithoutId,   // hid_write takes the report and counts it without its report id
    // Faults of the bootstrap loaders.
    RejectPassword,        // RX password answers 3B 05 whatever it carries, and erases nothing
    OtherVersion,          // TX BSL version answers the image's bytes with the last one plus 1 (00 06 05 35)
    FailErase,             // erase segment or mass erase answers 3B 02 and erases nothing
    WriteNotSticking,      // one data block into flash leaves flash unchanged, yet answers 3B 00
    UnplugAfterRamLoader,  // the load PC that starts the RAM loader leaves the bus for good
    FailCrc,               // CRC check answers 3B 07 instead of the CRC
};

// How the RAM loader behaves where the documents leave it open (see
// sim/BootstrapLoader.h for why each is plausible):
//   Strict (the default)   starts locked whatever started it; TX BSL
//                          version answers 3B 04 while locked.
//   InheritUnlock          started by load PC from an unlocked loader, it
//                          starts unlocked; version protected.
//   OpenVersion            starts locked; TX BSL version answers while locked.
//   InheritUnlockOpenVersion  both.
// TX buffer size stays protected in every variant.
enum class LoaderVariant : std::uint8_t { Strict = 0, InheritUnlock, OpenVersion, InheritUnlockOpenVersion };
inline constexpr LoaderVariant kLoaderVariants[] = {LoaderVariant::Strict, LoaderVariant::InheritUnlock,
                                                    LoaderVariant::OpenVersion,
                                                    LoaderVariant::InheritUnlockOpenVersion};
// Whether a RAM loader started by an unlocked loader starts unlocked.
VEXOSIM_EXPORT bool InheritsUnlock(LoaderVariant variant);
// Whether TX BSL version answers while the RAM loader is locked.
VEXOSIM_EXPORT bool AnswersVersionLocked(LoaderVariant variant);

// The HID interfaces of the keypad's application, in interface order:
//   Single         the vendor-defined interface alone (the default)
//   VendorFirst    the vendor-defined interface 0, a boot keyboard 1
//   KeyboardFirst  a boot keyboard 0, the vendor-defined interface 1
enum class InterfaceLayout : std::uint8_t { Single = 0, VendorFirst, KeyboardFirst };
inline constexpr InterfaceLayout kInterfaceLayouts[] = {InterfaceLayout::Single, InterfaceLayout::VendorFirst,
                                                        InterfaceLayout::KeyboardFirst};
// What the keyboard interface's path adds to the state file's path.
inline constexpr const char* kKeyboardPathSuffix = "#keyboard";

// Which command codes a rule's command_code and skip count refer to: the
// framed keypad commands of the application, or the loaders' core commands
// (0x10 to 0x1B).
enum class FaultScope : std::uint8_t { Application = 0, Loader = 1 };

// Names as vexosim-ctl spells them: "application", "rom-loader",
// "ram-loader"; "no-answer", "bad-checksum", "ack-instead", "nak-instead",
// "unknown-type", "long-version", "unplug-on-command", "fail-write",
// "fail-open", "no-strings", "count-without-id", "reject-password", "other-version",
// "fail-erase", "write-not-sticking", "unplug-after-ram-loader", "fail-crc"
// (and "none"); scopes "application", "loader"; loader variants "strict",
// "inherit-unlock", "open-version", "inherit-unlock-open-version".
VEXOSIM_EXPORT const char* ModeName(Mode mode);
VEXOSIM_EXPORT std::string FaultName(Fault fault);
// False for a name that is not one of the fault names.
VEXOSIM_EXPORT bool ParseFault(const std::string& name, Fault& fault);
VEXOSIM_EXPORT const char* FaultScopeName(FaultScope scope);
VEXOSIM_EXPORT bool ParseFaultScope(const std::string& name, FaultScope& scope);
VEXOSIM_EXPORT const char* LoaderVariantName(LoaderVariant variant);
// "single", "vendor-first", "keyboard-first".
VEXOSIM_EXPORT const char* InterfaceLayoutName(InterfaceLayout layout);
VEXOSIM_EXPORT bool ParseInterfaceLayout(const std::string& name, InterfaceLayout& layout);
// False for a name that is not one of the variant names.
VEXOSIM_EXPORT bool ParseLoaderVariant(const std::string& name, LoaderVariant& variant);

// When a fault fires: on commands of the given code (0: any command) of the
// rule's scope, once the first skip matching commands have passed, for the
// given number of times (-1: always). Rules are tried in the order added;
// a rule that is still skipping counts the command and lets the next rules
// try. One rule fires per decision: per command, and for a loader data
// block into flash once more for WriteNotSticking.
// Application scope (the keypad firmware): all kinds but the loader ones.
// LongVersion fires only on commands 1 and 15 and fills all 55 payload
// bytes, so the version text has no terminator within the report.
// Loader scope (both loaders): UnplugOnCommand, NoAnswer (the command acts,
// its answer is dropped), FailWrite, and the loader kinds, which take loader
// scope whatever the rule says; RejectPassword fires on 0x11, OtherVersion
// on 0x19, FailErase on 0x12 and 0x15, WriteNotSticking on 0x10 and 0x1B
// into flash, UnplugAfterRamLoader on the 0x17 that starts the RAM loader,
// FailCrc on 0x16.
// FailWrite fires on the first report of a command: hid_write returns -1
// and the device does not take the report. FailOpen, NoStrings and
// CountWithoutId fire per open, in any mode, and ignore code, scope and
// skip; NoStrings makes the strings of that handle fail; CountWithoutId
// makes its hid_write return one less than it was given for a numbered
// report, as hidapi's Windows backend does under Wine (hidapi promises only
// -1 on failure). UnplugOnCommand vanishes before the command
// takes effect.
struct FaultRule {
    Fault fault = Fault::None;
    int command_code = 0;
    int times = -1;
    int skip = 0;
    FaultScope scope = FaultScope::Application;

    bool operator==(const FaultRule&) const = default;
};

// A firmware image as TI-TXT holds it: sections of bytes at consecutive
// addresses, in file order.
struct FirmwareSection {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const FirmwareSection&) const = default;
};
struct FirmwareImage {
    std::vector<FirmwareSection> sections;

    bool operator==(const FirmwareImage&) const = default;
};

// Reads TI-TXT: "@ADDR" lines (hex, four digits or more, below 0x1000000),
// data lines of hex byte pairs separated by single blanks (upper or lower
// case, trailing blanks allowed), CR LF or LF line ends, and a final "q".
// Throws std::invalid_argument "line N: what is wrong" for anything else.
VEXOSIM_EXPORT FirmwareImage ParseTiTxt(const std::string& text);
// The same from a file; throws std::runtime_error naming an unreadable file.
VEXOSIM_EXPORT FirmwareImage ReadTiTxtFile(const std::string& path);
// TI-TXT text of an image: 16 bytes a line, upper-case hex, CR LF, "q".
VEXOSIM_EXPORT std::string FormatTiTxt(const FirmwareImage& image);

// One virtual keypad, bound to its state file.
class VEXOSIM_EXPORT Device {
public:
    // Creates (or overwrites) a state file: a present, enumerated keypad in
    // application mode running a firmware that reports firmwareVersion, with
    // its factory settings stored in flash, fast profile, no faults, the
    // Strict loader variant. Handles open on a device that the file held
    // before fail from then on. Throws std::invalid_argument for a version
    // longer than kMaxVersionLength or containing a zero byte.
    static Device Create(const std::string& path, const std::string& firmwareVersion = "1.0");
    // Creates a keypad whose flash holds image (each byte programmed over
    // erased flash) and, unless the image covers the settings segment, the
    // factory settings; it boots as its reset vector says. Throws
    // std::invalid_argument naming the first address of the image that is
    // not flash.
    static Device CreateWithFirmware(const std::string& path, const FirmwareImage& image);
    // Creates a chip whose main flash is blank: it runs its ROM loader.
    static Device CreateBlank(const std::string& path);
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
    // How long the device stays off the bus when it re-enumerates (a mode
    // change); 0, the default, is the profile's time. Takes effect at the
    // next re-enumeration, in either front end.
    void SetReenumerationDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds reenumeration_delay() const;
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
    // The word at the reset vector 0xFFFE (0xFFFF: blank).
    std::uint16_t reset_vector() const;
    // Whether the chip runs nothing (after a load PC into nowhere), until Plug.
    bool halted() const;
    // Whether the running loader still waits for its password (false in
    // application mode).
    bool loader_locked() const;
    // Whether the serial number string is the marker of the virtual keypad
    // (the default). Takes effect at the next enumeration and open (for the
    // USB gadget: its next bind).
    void SetMarkerShown(bool shown);
    bool marker_shown() const;
    // The variant of the loader model; a created device runs Strict. A
    // change takes effect at the next command; a running loader keeps its
    // lock state.
    void SetLoaderVariant(LoaderVariant variant);
    LoaderVariant loader_variant() const;
    // The application's HID interfaces; a created device has Single. Takes
    // effect at the next enumeration and open (for the USB gadget: its next
    // bind).
    void SetInterfaceLayout(InterfaceLayout layout);
    InterfaceLayout interface_layout() const;
    // The first address at which memory differs from the image's bytes, or
    // nothing when it holds them all. With exact, main flash outside the
    // image must also be erased, except the settings segment (the
    // application's own).
    std::optional<std::uint32_t> FirstDifference(const FirmwareImage& image, bool exact = true) const;

    // Throws std::length_error when the 32 rules of the table are taken,
    // std::invalid_argument for a rule without a kind, with times below -1
    // or skip below 0, or of a keypad-answer kind in loader scope.
    void AddFault(const FaultRule& rule);
    void ClearFaults();
    // The rules with the firings they have left.
    std::vector<FaultRule> faults() const;

    // Bytes of the chip's memory (0 to 0x243FF), for inspecting flash.
    std::vector<std::uint8_t> ReadMemory(std::uint32_t address, std::size_t length) const;

    // Pulls the device off the bus: it vanishes from enumeration and open
    // handles fail. Plug brings it back, powered on afresh: the application
    // or the ROM loader it ran starts again; a chip that ran its RAM loader
    // (lost with RAM) or nothing boots as its reset vector says.
    void Unplug();
    void Plug();

    // Every output report the device has taken (64 bytes each, report id
    // first, shorter ones padded with zeros), oldest first, since creation
    // or ClearReportLog; the last 4096 of them.
    std::vector<std::vector<std::uint8_t>> report_log() const;
    // How many output reports the device has taken since creation or
    // ClearReportLog, without copying them.
    std::uint64_t reports_taken() const;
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
