// vexosim-ctl: drives a virtual keypad's state file from the command line,
// for tests that run whole programs with libvexosim.so preloaded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/VexoSim.h"

namespace {

using vexosim::Device;
using vexosim::Settings;

constexpr const char* kUsage =
    "usage: vexosim-ctl COMMAND FILE [ARGUMENTS]\n"
    "  create FILE [--version TEXT | --firmware TXT | --mode application|rom-loader]\n"
    "              [--loader-variant VARIANT]\n"
    "                                    a new device: a keypad in application mode whose minimal\n"
    "                                    image reports TEXT (default 1.0); or one whose flash holds\n"
    "                                    the TI-TXT image TXT, booted as its reset vector says; or,\n"
    "                                    with --mode rom-loader, a chip with blank main flash\n"
    "                                    running its ROM bootstrap loader. VARIANT: how its RAM\n"
    "                                    loader behaves where the documents leave it open: strict\n"
    "                                    (default), inherit-unlock, open-version,\n"
    "                                    inherit-unlock-open-version\n"
    "  profile FILE fast|realistic       timing profile\n"
    "  reenumeration-delay FILE MS       how long the device stays off the bus when it changes its\n"
    "                                    mode (0 to 60000 ms; 0, the default: the profile's time)\n"
    "  settings FILE KEY=VALUE...        set working settings; keys: led_level, led_state_jack_in,\n"
    "                                    led_state_jack_out, dim_state_jack_in, dim_state_jack_out,\n"
    "                                    jack_status, keypad_table (0-255), code_table (20 hex bytes,\n"
    "                                    comma-separated), serial_number (text)\n"
    "  store FILE                        store the working settings in flash\n"
    "  fault FILE KIND [--code N] [--times N] [--skip N] [--scope application|loader]\n"
    "                                    add a fault rule: it fires on commands of code N (default 0:\n"
    "                                    any) of the scope's command set (keypad commands, or loader\n"
    "                                    core commands such as 0x1B), after letting --skip of them\n"
    "                                    pass (default 0), --times times (default -1: always).\n"
    "                                    KIND: no-answer, bad-checksum, ack-instead, nak-instead,\n"
    "                                    unknown-type, long-version, unplug-on-command, fail-write,\n"
    "                                    fail-open, no-strings, count-without-id, no-location\n"
    "                                    (Windows: no location path for its USB device); loader kinds\n"
    "                                    (always loader scope):\n"
    "                                    reject-password, other-version, fail-erase,\n"
    "                                    write-not-sticking, unplug-after-ram-loader, fail-crc\n"
    "  clear-faults FILE                 remove all fault rules\n"
    "  unplug FILE | plug FILE           pull the device off the bus, bring it back (a power cycle)\n"
    "  marker FILE on|off                whether its serial number string says it is the virtual\n"
    "                                    keypad (default on); off, it stands for a real keypad\n"
    "  interfaces FILE LAYOUT            the application's HID interfaces: single (default: the\n"
    "                                    vendor-defined one), vendor-first or keyboard-first (a\n"
    "                                    boot keyboard beside it, after or before it)\n"
    "  show FILE                         print the device as KEY=VALUE lines: mode, product_id (0\n"
    "                                    while away), firmware_version, profile,\n"
    "                                    reenumeration_delay_ms, reset_vector,\n"
    "                                    halted, loader_locked, loader_variant, marker, interfaces,\n"
    "                                    the working. and stored. settings, the fault.N rules\n"
    "  verify FILE TXT [--image-only]    exit 0, saying what matched, when flash holds exactly the\n"
    "                                    bytes of the TI-TXT image TXT and the rest of main flash\n"
    "                                    (but the settings segment) is erased; with --image-only,\n"
    "                                    when it holds the image's bytes; else exit 1 naming the\n"
    "                                    first address that differs\n";

// A mistake in the command line: reported with the usage, exit code 2.
struct UsageError {
    // Not derived from std::exception, so main's two handlers cannot mix up a mistake in the
    // command line with a failure of the device or a file.
    std::string message;
};

// Returns nothing unless the whole text is one number from min to max. Base 0 takes the C
// prefixes, so "0x1B" gives 27 and "010" gives 8. A number too large for long comes back from
// strtol as its largest or smallest value, which fails the range check as long as callers pass
// narrower bounds, as they do here.
std::optional<long> ParseInteger(const std::string& text, long min, long max) {
    // strtol would stop at once on empty text with end at the terminator, and the check below
    // would take that for a complete 0.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || value < min || value > max) return std::nullopt;
    return value;
}

std::uint8_t ParseByte(const std::string& key, const std::string& text) {
    const std::optional<long> value = ParseInteger(text, 0, 255);
    if (!value) throw UsageError{key + ": \"" + text + "\" is not a number from 0 to 255"};
    return static_cast<std::uint8_t>(*value);
}

// Fills table from exactly kCodeTableLength hex items. A bad item throws after the items before it
// have been written, so the caller must throw the table away on failure; the settings command does
// so by working on a copy.
void ParseCodeTable(const std::string& text, std::uint8_t (&table)[vexosim::kCodeTableLength]) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');) items.push_back(item);
    // getline yields no item after a final comma, so "31,32," would count as two. The added empty
    // item makes it three, and a list of 20 good bytes with a comma at its end is refused instead
    // of passing unnoticed.
    if (!text.empty() && text.back() == ',') items.push_back("");
    if (items.size() != vexosim::kCodeTableLength)
        throw UsageError{"code_table: expected 20 hex bytes separated by commas, got " + std::to_string(items.size())};
    for (std::size_t i = 0; i < vexosim::kCodeTableLength; ++i) {
        const std::string& item = items[i];
        char* end = nullptr;
        const unsigned long value = std::strtoul(item.c_str(), &end, 16);
        // strtoul accepts a sign and wraps negative numbers, so "-1" would end up as FF without
        // the test of the first character. The limit of two characters keeps each value within a
        // byte, and the test of end refuses text such as "3G" or "0x".
        if (item.empty() || item.size() > 2 || *end != '\0' || item[0] == '+' || item[0] == '-')
            throw UsageError{"code_table: \"" + item + "\" is not a hex byte"};
        table[i] = static_cast<std::uint8_t>(value);
    }
}

// Writes the same form that ParseCodeTable reads, so the value of a code_table line from show can
// be given back to the settings command as it is.
std::string HexList(const std::uint8_t (&bytes)[vexosim::kCodeTableLength]) {
    std::string text;
    // Two hex digits and the terminator need three bytes; a byte value never prints wider.
    char buffer[4];
    for (std::size_t i = 0; i < vexosim::kCodeTableLength; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        if (i != 0) text += ',';
        text += buffer;
    }
    return text;
}

// Changes one field of s in place, or throws UsageError. It touches no device, so the caller
// decides when, and whether, the result takes effect.
void ApplySetting(Settings& s, const std::string& assignment) {
    // Only the first equals sign separates, so the value may hold more of them:
    // "serial_number=A=B" sets the serial number to "A=B". An empty value clears the serial
    // number, while the byte settings refuse it in ParseInteger.
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos) throw UsageError{"\"" + assignment + "\" is not KEY=VALUE"};
    const std::string key = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    // Maps each one-byte setting to its field in s, so that they share one parse and one range
    // check. A new byte setting needs an entry here, a line in PrintSettings and its name in
    // kUsage.
    const std::map<std::string, std::uint8_t*> bytes = {
        {"led_level", &s.led_level},
        {"led_state_jack_in", &s.led_state_jack_in},
        {"led_state_jack_out", &s.led_state_jack_out},
        {"dim_state_jack_in", &s.dim_state_jack_in},
        {"dim_state_jack_out", &s.dim_state_jack_out},
        {"jack_status", &s.jack_status},
        {"keypad_table", &s.keypad_table},
    };
    if (auto it = bytes.find(key); it != bytes.end()) {
        *it->second = ParseByte(key, value);
    } else if (key == "code_table") {
        ParseCodeTable(value, s.code_table);
    } else if (key == "serial_number") {
        s.serial_number = value;
    } else {
        throw UsageError{"unknown setting \"" + key + "\""};
    }
}

// The prefix keeps the two sets of settings apart in the output of show. The int{} conversions
// matter: a std::uint8_t goes to the stream as a character, so a led_level of 3 would otherwise
// appear as a control character.
void PrintSettings(const std::string& prefix, const Settings& s) {
    std::cout << prefix << "led_level=" << int{s.led_level} << '\n'
              << prefix << "led_state_jack_in=" << int{s.led_state_jack_in} << '\n'
              << prefix << "led_state_jack_out=" << int{s.led_state_jack_out} << '\n'
              << prefix << "dim_state_jack_in=" << int{s.dim_state_jack_in} << '\n'
              << prefix << "dim_state_jack_out=" << int{s.dim_state_jack_out} << '\n'
              << prefix << "jack_status=" << int{s.jack_status} << '\n'
              << prefix << "keypad_table=" << int{s.keypad_table} << '\n'
              << prefix << "code_table=" << HexList(s.code_table) << '\n'
              << prefix << "serial_number=" << s.serial_number << '\n';
}

// Each getter takes the device's lock by itself, so the lines are no single snapshot: when a
// program is using the keypad at the same time, the mode may already be older than the product id
// printed below it.
void Show(const Device& device) {
    char pid[8];
    // Four digits hold every 16-bit value, so the text takes seven of the eight bytes with its
    // terminator. A device that is away shows as 0x0000.
    std::snprintf(pid, sizeof pid, "0x%04x", device.enumerated_product_id());
    char vector[8];
    std::snprintf(vector, sizeof vector, "0x%04x", device.reset_vector());
    std::cout << "mode=" << vexosim::ModeName(device.mode()) << '\n'
              << "product_id=" << pid << '\n'
              << "firmware_version=" << device.firmware_version() << '\n'
              << "profile=" << (device.profile() == vexosim::Profile::Fast ? "fast" : "realistic") << '\n'
              << "reenumeration_delay_ms=" << device.reenumeration_delay().count() << '\n'
              << "reset_vector=" << vector << '\n'
              << "halted=" << (device.halted() ? 1 : 0) << '\n'
              << "loader_locked=" << (device.loader_locked() ? 1 : 0) << '\n'
              << "loader_variant=" << vexosim::LoaderVariantName(device.loader_variant()) << '\n'
              << "marker=" << (device.marker_shown() ? "on" : "off") << '\n'
              << "interfaces=" << vexosim::InterfaceLayoutName(device.interface_layout()) << '\n';
    PrintSettings("working.", device.working_settings());
    PrintSettings("stored.", device.stored_settings());
    const std::vector<vexosim::FaultRule> rules = device.faults();
    // The number is the rule's place in the current list, not a lasting name, and times is what
    // the rule has left rather than what it was given. Without rules no fault line is printed.
    for (std::size_t i = 0; i < rules.size(); ++i)
        std::cout << "fault." << i << '=' << vexosim::FaultName(rules[i].fault) << ",code=" << rules[i].command_code
                  << ",times=" << rules[i].times << ",skip=" << rules[i].skip
                  << ",scope=" << vexosim::FaultScopeName(rules[i].scope) << '\n';
}

// The device of create's --version, --firmware or --mode.
Device Create(const std::string& path, const std::map<std::string, std::string>& options) {
    // The order of these tests sets no precedence, because Run has already refused more than one
    // of the three options. The image is read and parsed before CreateWithFirmware is called, so
    // an unreadable or malformed one leaves an existing state file alone.
    if (auto it = options.find("--firmware"); it != options.end())
        return Device::CreateWithFirmware(path, vexosim::ReadTiTxtFile(it->second));
    if (auto mode = options.find("--mode"); mode != options.end()) {
        // Comparing with ModeName keeps the spelling the same as in show's mode line. The RAM
        // loader has a name too but is refused below, since a new device starts only from flash or
        // from the ROM loader.
        if (mode->second == vexosim::ModeName(vexosim::Mode::RomLoader)) return Device::CreateBlank(path);
        if (mode->second == vexosim::ModeName(vexosim::Mode::Application)) return Device::Create(path);
        throw UsageError{"--mode: \"" + mode->second + "\" is not application or rom-loader"};
    }
    const auto version = options.find("--version");
    return Device::Create(path, version == options.end() ? "1.0" : version->second);
}

// The options after the positional arguments: --name value pairs.
std::map<std::string, std::string> Options(const std::vector<std::string>& args, std::size_t from,
                                           const std::vector<std::string>& allowed) {
    std::map<std::string, std::string> options;
    // Steps by pairs and takes the second of each as the value whatever it looks like, which is
    // how "--times -1" works. A switch without a value, such as verify's --image-only, therefore
    // cannot go through here.
    for (std::size_t i = from; i < args.size(); i += 2) {
        if (std::find(allowed.begin(), allowed.end(), args[i]) == allowed.end())
            throw UsageError{"unexpected argument \"" + args[i] + "\""};
        if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
        // An option given twice keeps its last value and counts once in the size of the map, which
        // create uses to find options that exclude each other.
        options[args[i]] = args[i + 1];
    }
    return options;
}

// What a successful verify checked, for the person who runs it.
std::string Verified(const vexosim::FirmwareImage& image, const std::string& txt, bool exact) {
    // Adds up the bytes of all sections; an image with sections of 16 and 2 bytes is reported as
    // "18 bytes" and "2 sections".
    std::size_t bytes = 0;
    for (const vexosim::FirmwareSection& section : image.sections) bytes += section.bytes.size();
    const std::size_t sections = image.sections.size();
    std::string text = "flash holds the " + std::to_string(bytes) + " bytes of " + txt + " (" +
                       std::to_string(sections) + (sections == 1 ? " section)" : " sections)");
    // Claims the erased rest only for an exact check, so exact must be the value that
    // FirstDifference was given.
    if (exact) text += ", and the rest of main flash but the settings segment is erased";
    return text + "\n";
}

// The count includes the command and FILE, so 3 means one argument after FILE, and the message
// takes those two off again. It must be at least 2, or the unsigned subtraction would wrap around.
void ExpectCount(const std::vector<std::string>& args, std::size_t count) {
    if (args.size() != count)
        throw UsageError{args[0] + ": expected " + std::to_string(count - 2) + " argument(s) after FILE"};
}

// Carries out one command and returns the exit code: 0, or 1 when verify finds a difference.
// Everything else that goes wrong leaves as an exception for main to report. Most commands check
// their arguments before they bind to the state file, so a mistake in them is reported even when
// the file does not exist.
int Run(const std::vector<std::string>& args) {
    if (args.size() < 2) throw UsageError{args.empty() ? "no command given" : args[0] + ": no FILE given"};
    const std::string& command = args[0];
    const std::string& path = args[1];

    if (command == "create") {
        const auto options = Options(args, 2, {"--version", "--firmware", "--mode", "--loader-variant"});
        vexosim::LoaderVariant variant = vexosim::LoaderVariant::Strict;
        const auto variantOption = options.find("--loader-variant");
        // Checked before Create, which overwrites FILE: a misspelled variant must not cost the
        // user an existing device.
        if (variantOption != options.end() && !vexosim::ParseLoaderVariant(variantOption->second, variant))
            throw UsageError{"--loader-variant: \"" + variantOption->second + "\" is not a loader variant"};
        // The variant goes with any of the other three, so it is taken off the count before the
        // test. "--mode rom-loader --loader-variant strict" leaves 1 and passes; adding "--version
        // 2.0" leaves 2 and is refused.
        if (options.size() - (variantOption != options.end()) > 1)
            throw UsageError{"create: --version, --firmware and --mode exclude each other"};
        Create(path, options).SetLoaderVariant(variant);
    } else if (command == "profile") {
        ExpectCount(args, 3);
        if (args[2] != "fast" && args[2] != "realistic")
            throw UsageError{"profile: \"" + args[2] + "\" is not fast or realistic"};
        Device(path).SetProfile(args[2] == "fast" ? vexosim::Profile::Fast : vexosim::Profile::Realistic);
    } else if (command == "reenumeration-delay") {
        ExpectCount(args, 3);
        // The limit comes from the constant, but the 60000 in the message below and in kUsage is
        // typed out, so all three have to change together.
        const std::optional<long> delay = ParseInteger(args[2], 0, vexosim::kLongestReenumerationDelayMs);
        if (!delay) throw UsageError{"reenumeration-delay: \"" + args[2] + "\" is not a time from 0 to 60000 ms"};
        Device(path).SetReenumerationDelay(std::chrono::milliseconds(*delay));
    } else if (command == "settings") {
        if (args.size() < 3) throw UsageError{"settings: no KEY=VALUE given"};
        Device device(path);
        // Starts from the settings in use, so keys that are not named keep their values. The
        // device gets the result only after every assignment has parsed; one bad assignment among
        // several changes nothing.
        Settings settings = device.working_settings();
        for (std::size_t i = 2; i < args.size(); ++i) ApplySetting(settings, args[i]);
        device.SetWorkingSettings(settings);
    } else if (command == "store") {
        ExpectCount(args, 2);
        Device device(path);
        device.StoreSettings(device.working_settings());
    } else if (command == "fault") {
        if (args.size() < 3) throw UsageError{"fault: no KIND given"};
        vexosim::FaultRule rule;
        // The name "none" parses as a fault, so it needs its own test. That test must come second,
        // because ParseFault is what fills rule.fault.
        if (!vexosim::ParseFault(args[2], rule.fault) || rule.fault == vexosim::Fault::None)
            throw UsageError{"fault: unknown kind \"" + args[2] + "\""};
        // Options left out keep the defaults of FaultRule: any command, without a limit, skipping
        // nothing, in application scope.
        const auto options = Options(args, 3, {"--code", "--times", "--skip", "--scope"});
        if (auto it = options.find("--code"); it != options.end()) {
            const std::optional<long> code = ParseInteger(it->second, 0, 255);
            if (!code) throw UsageError{"--code: \"" + it->second + "\" is not a command code from 0 to 255"};
            rule.command_code = static_cast<int>(*code);
        }
        if (auto it = options.find("--times"); it != options.end()) {
            // The minimum of -1 stands for always, and the upper bound keeps the conversion to int
            // from losing anything.
            const std::optional<long> times = ParseInteger(it->second, -1, 1'000'000);
            if (!times) throw UsageError{"--times: \"" + it->second + "\" is not -1 or a count"};
            rule.times = static_cast<int>(*times);
        }
        if (auto it = options.find("--skip"); it != options.end()) {
            const std::optional<long> skip = ParseInteger(it->second, 0, 1'000'000);
            if (!skip) throw UsageError{"--skip: \"" + it->second + "\" is not a count"};
            rule.skip = static_cast<int>(*skip);
        }
        if (auto it = options.find("--scope"); it != options.end()) {
            if (!vexosim::ParseFaultScope(it->second, rule.scope))
                throw UsageError{"--scope: \"" + it->second + "\" is not application or loader"};
        }
        // A rule can be spelled correctly and still be refused here, for example when the table is
        // full. That is an error of the device, so it ends with exit code 1 and without the usage
        // text.
        Device(path).AddFault(rule);
    } else if (command == "clear-faults") {
        ExpectCount(args, 2);
        Device(path).ClearFaults();
    } else if (command == "unplug") {
        ExpectCount(args, 2);
        Device(path).Unplug();
    } else if (command == "plug") {
        ExpectCount(args, 2);
        Device(path).Plug();
    } else if (command == "marker") {
        ExpectCount(args, 3);
        if (args[2] != "on" && args[2] != "off") throw UsageError{"marker: \"" + args[2] + "\" is not on or off"};
        Device(path).SetMarkerShown(args[2] == "on");
    } else if (command == "interfaces") {
        ExpectCount(args, 3);
        vexosim::InterfaceLayout layout = vexosim::InterfaceLayout::Single;
        if (!vexosim::ParseInterfaceLayout(args[2], layout))
            throw UsageError{"interfaces: \"" + args[2] + "\" is not single, vendor-first or keyboard-first"};
        Device(path).SetInterfaceLayout(layout);
    } else if (command == "show") {
        ExpectCount(args, 2);
        Show(Device(path));
    } else if (command == "verify") {
        // The order of the tests matters: args[3] is looked at only once there are known to be
        // four arguments.
        if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != "--image-only"))
            throw UsageError{"verify: expected TXT [--image-only] after FILE"};
        const vexosim::FirmwareImage image = vexosim::ReadTiTxtFile(args[2]);
        // Three arguments mean that --image-only was not given, so the rest of main flash must be
        // erased as well.
        const std::optional<std::uint32_t> differs = Device(path).FirstDifference(image, args.size() == 3);
        // A difference is a result, not a mistake in the command line, so it goes to standard
        // error with exit code 1 and no usage text. Five digits cover the whole memory: 0x4400
        // prints as 0x04400.
        if (differs) {
            char address[16];
            std::snprintf(address, sizeof address, "0x%05X", *differs);
            std::cerr << "vexosim-ctl: flash differs from " << args[2] << " at " << address << "\n";
            return 1;
        }
        std::cout << Verified(image, args[2], args.size() == 3);
    } else {
        throw UsageError{"unknown command \"" + command + "\""};
    }
    return 0;
}

}  // namespace

// Exit code 0 means done; 1 a failure of the device, a file or the output, or a difference found
// by verify; 2 a mistake in the command line, the one case that prints the usage. Test scripts can
// tell the last two apart by the code alone.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const int rc = Run(args);
        // Output may still sit in the stream's buffer here. Flushing before the test brings out a
        // write that fails, such as on a full disk, while the exit code can still report it;
        // otherwise a script could take a cut-off show for a complete one.
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "vexosim-ctl: cannot write to standard output\n";
            return 1;
        }
        return rc;
    } catch (const UsageError& e) {
        std::cerr << "vexosim-ctl: " << e.message << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vexosim-ctl: " << e.what() << "\n";
        return 1;
    }
}
