// Control interface of the virtual keypad.
//
// What the virtual keypad models (its state files, hidapi behaviour, the
// application's protocol, the bootstrap loaders, flash conventions, strings,
// interfaces, USB ports and the marker) is described in sim/VirtualKeypad.md.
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
// The keypad's facts, the simulator's own copy: it shares nothing with the
// code it is tested against.
inline constexpr std::uint16_t kVendorId = 0x2047;
inline constexpr std::uint16_t kApplicationProductId = 0x09BF;
inline constexpr std::uint16_t kLoaderProductId = 0x0200;
// The key codes of one code table.
inline constexpr std::size_t kCodeTableLength = 20;
// The serial number string of the virtual keypad while its marker is shown.
inline constexpr const char* kVirtualKeypadMarker = "VEXOSIM-VIRTUAL-KEYPAD (not a real keypad)";

// Flash conventions of the keypad firmware (sim/VirtualKeypad.md).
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
    std::uint8_t code_table[kCodeTableLength] = {};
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
    // Faults of the host's view of the device.
    NoLocation,  // Windows' configuration manager gives its USB device no location path
    // Unplugs at a command, as a power loss may land (any scope): the command
    // carried out, its answer lost; or half carried out: the first half of a
    // data block's bytes written (any other command: not carried out).
    UnplugAfterCommand,
    UnplugMidCommand,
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
// Run: every command the host sends, in any mode, counted across the whole
// update (application frames and loader commands alike).
enum class FaultScope : std::uint8_t { Application = 0, Loader = 1, Run = 2 };

// Names as vexosim-ctl spells them: "application", "rom-loader",
// "ram-loader"; "no-answer", "bad-checksum", "ack-instead", "nak-instead",
// "unknown-type", "long-version", "unplug-on-command", "fail-write",
// "fail-open", "no-strings", "count-without-id", "reject-password", "other-version",
// "fail-erase", "write-not-sticking", "unplug-after-ram-loader", "fail-crc",
// "no-location", "unplug-after-command", "unplug-mid-command" (and "none");
// scopes "application", "loader", "run"; loader variants "strict",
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
// CountWithoutId fire per open, NoLocation per read of a location path
// (the stand-in for Windows' configuration manager), in any mode, and ignore
// code, scope and skip; NoStrings makes the strings of that handle fail; CountWithoutId
// makes its hid_write return one less than it was given for a numbered
// report, as hidapi's Windows backend does under Wine (hidapi promises only
// -1 on failure). UnplugOnCommand vanishes before the command
// takes effect. A rule of run scope counts (and fires on) the commands of
// both scopes; with UnplugOnCommand, NoAnswer, UnplugAfterCommand and
// UnplugMidCommand it stops an update at its Nth command (skip N-1).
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
