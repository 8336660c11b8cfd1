/*
 * Turns the program's arguments into one Command, or into false and an error text for the user.
 * ParseCommandLine works on a copy: it first takes the keypad choice off the front, then picks the
 * command by the first word that is left. The set command walks its operands with a cursor,
 * because the number of values depends on the setting; the other commands share one routine for
 * flags and at most one FILE. Both see the operands through a wrapper that drops the first "--"
 * and remembers where it stood, so that words after it are not treated as options.
 */
#include "CommandLine.h"

#include <algorithm>

#include "common/KeypadChoiceOptions.h"
#include "document/SettingLimits.h"

namespace vexo::settings {

// The ranges and lengths in this text are written out by hand, while the parsers below check
// against named limits such as kMaxKeypadTable. A changed limit has to be changed here as well.
const char* const kUsage =
    "Usage: vexo-settings [--serial TEXT | --port PORT] COMMAND\n"
    "       vexo-settings --list [--json]\n"
    "  --serial TEXT             the keypad with this serial number (default: the first keypad)\n"
    "  --port PORT               the keypad on this USB port, as Linux names it (1-1.4)\n"
    "  --list [--json]           the attached keypads: port, mode, serial number, firmware version\n"
    "  show [--json]             every setting, the firmware version and the jack status\n"
    "  set NAME VALUE... [--store]\n"
    "                            change settings (live; --store also stores them in flash):\n"
    "                              led-level N          0 to 255\n"
    "                              jack-in LED DIM      0 to 255 each\n"
    "                              jack-out LED DIM     0 to 255 each\n"
    "                              keypad-table N       0 to 2\n"
    "                              code-table HEX x20   20 key codes, 00 to FF\n"
    "                              serial TEXT          printable ASCII, at most 24 characters\n"
    "                                                   with the firmware version\n"
    "  store                     store the live settings in the keypad's flash\n"
    "  factory-reset --yes       restore and store the factory settings\n"
    "  export FILE               write the settings to FILE (JSON; - for standard output)\n"
    "  import FILE [--force]     write, store and check the settings of FILE\n"
    "  import-backup [--force]   import the keypad's newest backup by ZintalDownloaderUtility\n"
    "After --, no argument is an option: a VALUE or FILE that begins with '-' goes there.\n"
    "Numbers are decimal or 0x-prefixed hex. Exit status: 0 success, 1 the keypad or the\n"
    "file failed, 2 usage error.\n";

namespace {

using Arguments = std::vector<std::string>;

constexpr const char* kEndOfOptions = "--";

// "-x", "--store": an option, or a value mistyped for one ("-" alone is a
// FILE: standard output).
bool LooksLikeOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// The arguments after the command's name, without the first "--", each
// knowing whether it came after it.
class Operands {
public:
    explicit Operands(const Arguments& arguments) {
        // Starts at 1 to leave out the command's name. For set serial -- -A -- the result is
        // serial, -A, -- with firstAfterEnd at 1: only the first "--" is dropped, a second one is
        // an ordinary operand.
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (arguments[i] == kEndOfOptions && firstAfterEnd == kNone) {
                firstAfterEnd = all.size();
                continue;
            }
            all.push_back(arguments[i]);
        }
    }
    std::size_t size() const { return all.size(); }
    const std::string& operator[](std::size_t i) const { return all[i]; }
    // Whether the argument at i may be an option: before "--".
    bool MayBeOption(std::size_t i) const { return i < firstAfterEnd; }

private:
    // The largest possible index, so that without a "--" the comparison in MayBeOption holds for
    // every operand.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    Arguments all;
    std::size_t firstAfterEnd = kNone;
};

// Decimal, or hex after 0x; at most max.
bool ParseNumber(const std::string& text, unsigned max, unsigned& value, std::string& error) {
    // More than two characters are required, so a bare "0x" goes the decimal way and is refused at
    // the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    unsigned result = 0;
    bool valid = !digits.empty();
    for (const char c : digits) {
        std::uint8_t digit = 0;
        // One character at a time goes to ParseHexByte, so digit is the value of a single hex
        // digit and the number may have any count of digits.
        if (hex ? !ParseHexByte(std::string(1, c), digit) : (c < '0' || c > '9')) {
            valid = false;
            break;
        }
        // Capping at max + 1 keeps a long number from wrapping around into the valid range, and
        // still marks it as too large. With max 255, "9999" runs through 9, 99, 256, 256. This
        // needs a max small enough that 16 times max + 1, plus 15, fits in unsigned.
        result = std::min(result * (hex ? 16U : 10U) + (hex ? digit : static_cast<unsigned>(c - '0')), max + 1);
    }
    if (!valid) {
        error = "'" + text + "' is not a number";
        return false;
    }
    if (result > max) {
        error = text + " is out of range (0 to " + std::to_string(max) + ")";
        return false;
    }
    value = result;
    return true;
}

// A cursor over the operands of set: each successful read moves next past what it used, so the
// calls must come in the order of the words. After a failed read the position is of no further
// use, since ParseSet gives up at the first error.
class SetArguments {
public:
    explicit SetArguments(const Operands& all) : arguments(all) {}

    bool Done() const { return next >= arguments.size(); }
    // Has no bounds check: callers make sure first that Done() is false.
    const std::string& Take() { return arguments[next++]; }
    // The next argument is the option --store, not a value.
    bool NextIsStore() const { return !Done() && arguments.MayBeOption(next) && arguments[next] == "--store"; }

    // The next argument as the value of name; false when it looks like an
    // option and does not follow "--".
    bool Value(const char* name, std::string& value, std::string& error) {
        if (Done()) {
            error = std::string("set ") + name + ": a value is missing";
            return false;
        }
        // Has to be asked before Take moves next on. With it, set serial -5 is refused as a likely
        // option, but set serial -- -5 gives the value "-5".
        const bool mayBeOption = arguments.MayBeOption(next);
        value = Take();
        if (mayBeOption && LooksLikeOption(value)) {
            error = std::string("set ") + name + ": '" + value +
                    "' looks like an option; a value that begins with '-' goes after --";
            return false;
        }
        return true;
    }

    // The cast at the end loses nothing as long as max is at most 255. Because the text comes
    // through Value, "-1" before "--" is reported as looking like an option and not as a bad
    // number.
    bool Byte(const char* name, unsigned max, std::uint8_t& value, std::string& error) {
        std::string text;
        if (!Value(name, text, error)) return false;
        unsigned number = 0;
        std::string why;
        if (!ParseNumber(text, max, number, why)) {
            error = std::string("set ") + name + ": " + why;
            return false;
        }
        value = static_cast<std::uint8_t>(number);
        return true;
    }

    bool Codes(SettingChange& change, std::string& error) {
        const std::string count = std::to_string(kCodeTableLength);
        std::size_t got = 0;
        // The order of the conditions matters: the count is tested before codes[got] is written,
        // and Done() before arguments[next] is read. A word that is no key code stays unread for
        // the checks below.
        while (got < kCodeTableLength && !Done() && ParseHexByte(arguments[next], change.codes[got])) {
            ++next;
            ++got;
        }
        if (got < kCodeTableLength) {
            // Tells a list that is too short from a mistyped code. After two codes, a following
            // jack-in or --store gives "got 2", while a word such as "zz" is itself named as the
            // wrong code. Done() stands first again to guard the access.
            const bool ended = Done() || NextIsStore() || IsSettingName(arguments[next]);
            error = ended ? "set code-table: needs " + count + " key codes, got " + std::to_string(got)
                          : "set code-table: '" + arguments[next] + "' is not a key code (one or two hex digits)";
            return false;
        }
        // Without this look ahead, a surplus code would go back to ParseSet and be reported as an
        // unknown setting. The word is only looked at, not taken.
        std::uint8_t extra = 0;
        if (!Done() && ParseHexByte(arguments[next], extra)) {
            error = "set code-table: takes " + count + " key codes, got more";
            return false;
        }
        return true;
    }

    bool Serial(SettingChange& change, std::string& error) {
        if (!Value("serial", change.serial, error)) return false;
        if (!IsSerialText(change.serial)) {
            error = "set serial: '" + change.serial + "' holds a character that is not printable ASCII";
            return false;
        }
        // Measures the serial text alone; the firmware version, which the usage text counts into
        // the same limit, plays no part in this check.
        if (change.serial.size() > kMaxVersionAndSerialLength) {
            error = "set serial: " + std::to_string(change.serial.size()) + " characters, more than the " +
                    std::to_string(kMaxVersionAndSerialLength) + " a keypad can report";
            return false;
        }
        return true;
    }

private:
    static bool IsSettingName(const std::string& text) {
        Setting setting;
        return ParseSettingName(text, setting);
    }

    // Only a reference, so the Operands must outlive this object; ParseSet keeps both as locals,
    // the operands declared first.
    const Operands& arguments;
    std::size_t next = 0;
};

// Expects change.setting to be filled in already, and reads as many values as that setting takes.
bool ParseChange(SetArguments& input, SettingChange& change, std::string& error) {
    const char* name = SettingName(change.setting);
    switch (change.setting) {
    case Setting::LED_LEVEL:
        return input.Byte(name, kMaxByteValue, change.first, error);
    case Setting::KEYPAD_TABLE:
        return input.Byte(name, kMaxKeypadTable, change.first, error);
    case Setting::JACK_IN:
    case Setting::JACK_OUT:
        // The && fixes the order, LED value before DIM value, and leaves the second unread when
        // the first is wrong.
        return input.Byte(name, kMaxByteValue, change.first, error) &&
               input.Byte(name, kMaxByteValue, change.second, error);
    case Setting::CODE_TABLE:
        return input.Codes(change, error);
    case Setting::SERIAL:
        return input.Serial(change, error);
    }
    return false;
}

bool ParseSet(const Arguments& arguments, Command& command, std::string& error) {
    const Operands operands(arguments);
    SetArguments input(operands);
    while (!input.Done()) {
        // Tested before a name is taken, so --store may stand before, between or after the
        // settings. After "--" it no longer counts as an option and is looked up as a setting
        // name.
        if (input.NextIsStore()) {
            input.Take();
            command.store = true;
            continue;
        }
        const std::string& name = input.Take();
        SettingChange change;
        if (!ParseSettingName(name, change.setting)) {
            error =
                "set: unknown setting '" + name + "' (led-level, jack-in, jack-out, keypad-table, code-table, serial)";
            return false;
        }
        // Compares the parsed setting, not its spelling, and does so before the values are read,
        // so a repeated setting is reported even if its values are wrong too.
        const bool repeated = std::any_of(command.changes.begin(), command.changes.end(),
                                          [&](const SettingChange& c) { return c.setting == change.setting; });
        if (repeated) {
            error = "set: " + name + " is given twice";
            return false;
        }
        if (!ParseChange(input, change, error)) return false;
        command.changes.push_back(change);
    }
    // Also refuses set --store without a setting; storing alone is the store command.
    if (command.changes.empty()) {
        error = "set: no setting given (see vexo-settings --help)";
        return false;
    }
    return true;
}

// A command of options and at most one FILE operand.
bool ParseSimple(const Arguments& arguments, const std::vector<std::string>& options, bool takesFile,
                 std::vector<bool>& given, std::string& file, std::string& error) {
    // Needs at least the command's name in arguments, which serves here only to begin the error
    // texts.
    const std::string& name = arguments[0];
    const Operands operands(arguments);
    // given runs parallel to options, one entry each, so a caller that passed one option may read
    // given[0] after success.
    given.assign(options.size(), false);
    bool haveFile = false;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const std::string& argument = operands[i];
        const auto option = std::find(options.begin(), options.end(), argument);
        // An option counts only before "--": import -- --force fails this test and the next one,
        // and takes "--force" as the FILE. A lone "-" does not look like an option and also ends
        // up as the FILE.
        if (operands.MayBeOption(i) && option != options.end()) {
            given[static_cast<std::size_t>(option - options.begin())] = true;
        } else if (operands.MayBeOption(i) && LooksLikeOption(argument)) {
            error = name + ": unknown option '" + argument + "'";
            return false;
        } else if (!takesFile || haveFile) {
            error = name + ": unexpected argument '" + argument + "'";
            return false;
        } else {
            file = argument;
            haveFile = true;
        }
    }
    if (takesFile && !haveFile) {
        error = name + ": a FILE is missing";
        return false;
    }
    return true;
}

// --serial TEXT and --port PORT before the command; what follows them is
// the command's own line.
bool TakeKeypadChoice(Arguments& arguments, vexo::KeypadChoice& choice, std::string& error) {
    vexo::KeypadChoiceOptions options(vexo::KeypadChoiceOptions::Form::ONE_CHOICE);
    while (!arguments.empty() && vexo::KeypadChoiceOptions::IsChoiceOption(arguments[0])) {
        // Normally the option and its value, but only 1 when the option is the last word; the
        // value is then passed as null and Take decides about it. From --serial AB show, two words
        // are removed and show is left at the front.
        const std::size_t taken = std::min<std::size_t>(arguments.size(), 2);
        if (!options.Take(arguments[0], taken == 2 ? arguments[1].c_str() : nullptr, error)) return false;
        arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    choice = options.choice();
    return true;
}

}  // namespace

bool ParseCommandLine(const Arguments& commandLine, Command& command, std::string& error) {
    // Clears what an earlier call left behind. After a false return the command may be partly
    // filled in, so only error is meaningful then.
    command = Command{};
    Arguments arguments = commandLine;
    if (!TakeKeypadChoice(arguments, command.keypad, error)) return false;
    if (arguments.empty()) {
        error = "no command given (see vexo-settings --help)";
        return false;
    }
    // Bound only after TakeKeypadChoice has erased from the front, since erasing would put another
    // word under this reference. From here on arguments stays unchanged.
    const std::string& name = arguments[0];
    std::vector<bool> given;
    if (name == "--list") {
        command.kind = CommandKind::LIST;
        if (!ParseSimple(arguments, {"--json"}, false, given, command.file, error)) return false;
        command.json = given[0];
        return true;
    }
    if (name == "--help" || name == "-h") {
        command.kind = CommandKind::HELP;
        // Help takes no further words either: --help show is refused as an unexpected argument.
        return ParseSimple(arguments, {}, false, given, command.file, error);
    }
    if (name == "show") {
        command.kind = CommandKind::SHOW;
        if (!ParseSimple(arguments, {"--json"}, false, given, command.file, error)) return false;
        command.json = given[0];
        return true;
    }
    if (name == "set") {
        command.kind = CommandKind::SET;
        return ParseSet(arguments, command, error);
    }
    if (name == "store") {
        command.kind = CommandKind::STORE;
        return ParseSimple(arguments, {}, false, given, command.file, error);
    }
    if (name == "factory-reset") {
        command.kind = CommandKind::FACTORY_RESET;
        if (!ParseSimple(arguments, {"--yes"}, false, given, command.file, error)) return false;
        // The confirmation is demanded while parsing, so a factory reset without it never comes
        // back as a valid command. A --yes after "--" does not count; it is refused as an
        // unexpected argument.
        if (!given[0]) {
            error = "factory-reset replaces every setting with the factory's: give --yes to do it";
            return false;
        }
        return true;
    }
    if (name == "export" || name == "import") {
        command.kind = name == "export" ? CommandKind::EXPORT : CommandKind::IMPORT;
        const std::vector<std::string> options =
            command.kind == CommandKind::IMPORT ? std::vector<std::string>{"--force"} : std::vector<std::string>{};
        if (!ParseSimple(arguments, options, true, given, command.file, error)) return false;
        // The test for empty is needed because export passes no options and so gets an empty
        // given. For the same reason export --force is refused as an unknown option.
        command.force = !given.empty() && given[0];
        return true;
    }
    if (name == "import-backup") {
        command.kind = CommandKind::IMPORT_BACKUP;
        if (!ParseSimple(arguments, {"--force"}, false, given, command.file, error)) return false;
        command.force = given[0];
        return true;
    }
    error = "unknown command '" + name + "' (see vexo-settings --help)";
    return false;
}

}  // namespace vexo::settings
