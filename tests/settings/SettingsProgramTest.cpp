// vexo-settings as a process over the virtual keypad: each command, each
// value error, the keypad absent, in its loader, not permitted or silent,
// files unreadable and malformed, a file of another keypad. Each case checks
// the output, the exit code and the keypad's state afterwards.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "ProgramFixture.h"

namespace {

using zintaltest::KnownSettings;

// What show prints for a keypad holding KnownSettings, compared as a whole, so spacing and line
// order count too. Key codes appear as two upper-case hex digits, the other numbers in decimal.
const std::string kShowText =
    "Firmware version  3.4.1\n"
    "Serial number     SN-4711\n"
    "LED level         31\n"
    "Jack in           LED 3, dim 1\n"
    "Jack out          LED 10, dim 12\n"
    "Keypad table      2\n"
    "Key codes         3A 0F 00 FF 10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 01\n"
    "Jack status       7\n";

// Builds the twenty lines of the code_table array. The separator goes in front of each entry but
// the first, so the last entry ends without a comma, as JSON requires: "3A" comes out as four
// spaces and the quoted code, "0F" as a comma, a newline and the same.
std::string CodeLines() {
    std::string lines;
    for (const char* code : {"3A", "0F", "00", "FF", "10", "21", "32", "43", "54", "65",
                             "76", "87", "98", "A9", "BA", "CB", "DC", "ED", "FE", "01"}) {
        lines += std::string(lines.empty() ? "" : ",\n") + "    \"" + code + "\"";
    }
    return lines + "\n";
}

// The document of KnownSettings, byte for byte. It serves both ways: as the expected output of
// show --json and export, and as an input file for import. A change of layout in the program
// therefore has to be made here as well, and in CodeLines for the array.
const std::string kShowJson =
    "{\n"
    "  \"format\": \"vexo-settings\",\n"
    "  \"format_version\": 1,\n"
    "  \"firmware_version\": \"3.4.1\",\n"
    "  \"serial_number\": \"SN-4711\",\n"
    "  \"led_level\": 31,\n"
    "  \"jack_in\": {\n    \"led\": 3,\n    \"dim\": 1\n  },\n"
    "  \"jack_out\": {\n    \"led\": 10,\n    \"dim\": 12\n  },\n"
    "  \"keypad_table\": 2,\n"
    "  \"code_table\": [\n" +
    CodeLines() +
    "  ],\n"
    "  \"jack_status\": 7\n"
    "}\n";

// The line that follows the "Set ..." lines when set runs without --store. SetCommands appends it
// to each case's own output.
const std::string kNotStored =
    "Not stored: the keypad keeps them until it restarts ('vexo-settings store' stores them).\n";
// The end of the message for a command left unanswered. The Import tests build their errors from
// it; kKeypadCases repeats the wording, as its fields are plain character pointers.
const std::string kNoAnswer = "no answer from the keypad within 3000 ms (unplugged, or busy?)";

// Splits at white space and knows no quoting, so a case table cannot express an argument that is
// empty or holds a space. Empty text gives no arguments at all, which is what the NoCommand case
// runs.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class SettingsProgram : public zintaltest::Program {
protected:
    // Each test starts with a fresh keypad that holds KnownSettings both live and stored; the
    // tests that expect no change compare with exactly that. Its state lies under the test's
    // directory by the name given here, and Settings attaches it by that name.
    void SetUp() override {
        Program::SetUp();
        keypad.emplace(CreateDevice("keypad"));
    }

    // Runs vexo-settings to its end with the named keypads attached. The order of the states
    // decides the USB ports: the first is on 1-1.1, the second on 1-1.2. The program runs in the
    // test's directory, so a plain file name in the arguments is the file that Write and Read use.
    // A null user means no change of user.
    ProcessResult Settings(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& states = {"keypad"}, const passwd* user = nullptr) {
        // A timeout is reported as an expectation and not as an assertion, so the caller still
        // gets the result and its own checks show how far the program came.
        ProcessResult result = RunProcess(Launch(VEXO_SETTINGS_PROGRAM, arguments, states, user));
        EXPECT_FALSE(result.timedOut) << "vexo-settings did not end";
        return result;
    }

    // The command codes of the frames the keypad was sent, in order.
    std::vector<int> SentCodes() const {
        // The log grows over all runs of a test. A test that sends something in its preparation
        // calls ClearReportLog first if it wants the codes of the last run alone.
        std::vector<int> codes;
        for (const auto& report : keypad->report_log()) {
            // Reports without 0x02 in this place start no frame and are passed over. The command
            // code follows as two hex digits in text: '0' and 'F' give 15. std::stoi throws on
            // anything but hex digits, which fails the test.
            if (report[2] == 0x02)
                codes.push_back(std::stoi(std::string{char(report[3]), char(report[4])}, nullptr, 16));
        }
        return codes;
    }

    // A keypad has two copies of its settings: the working ones, which set changes, and the stored
    // ones, which come back at a restart. Checking both tells a change that was stored by mistake
    // from one that was merely made.
    void ExpectKeypadHolds(const vexosim::Settings& working, const vexosim::Settings& stored) {
        EXPECT_EQ(keypad->working_settings(), working);
        EXPECT_EQ(keypad->stored_settings(), stored);
    }

    // Replaces a file of the same name. The stream creates no folders, so a name with a path needs
    // its folder to exist already. Binary mode keeps the bytes as given.
    void Write(const std::string& name, const std::string& content) {
        std::ofstream(directory / name, std::ios::binary) << content;
    }
    // A file that does not exist reads as empty text, so a comparison with the expected document
    // fails instead of throwing.
    std::string Read(const std::string& name) {
        std::ifstream in(directory / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Filled in SetUp, not in the constructor, and replaceable: a test that needs a keypad made in
    // another way emplaces its own over the same state path.
    std::optional<vexosim::Device> keypad;
};

// ---- usage errors: exit 2, one line, nothing sent ----

struct UsageCase {
    // Becomes the last part of the test's name, so it must be unique within the table and consist
    // of letters and digits.
    const char* name;
    // Split by Words into the program's arguments.
    const char* arguments;
    // The message without the program's name in front and the newline behind, which the test adds.
    const char* error;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name with a failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// The numeric cases sit just outside a limit: 256 for a byte, 3 for the keypad table, 19 and 21
// key codes, 25 characters of serial number. The words after -- are values or settings and no
// longer options: "-- -1" reaches the number check and fails there, while a bare -1 is stopped
// earlier as a likely option. In CodeTableShortBeforeSetting the name of the next setting ends the
// list of codes, so three are counted and not an error in "led-level".
const UsageCase kUsageCases[] = {
    {"NoCommand", "", "no command given (see vexo-settings --help)"},
    {"UnknownCommand", "list", "unknown command 'list' (see vexo-settings --help)"},
    {"UnknownOption", "show --xml", "show: unknown option '--xml'"},
    {"ShowArgument", "show all", "show: unexpected argument 'all'"},
    {"StoreArgument", "store now", "store: unexpected argument 'now'"},
    {"SetNothing", "set --store", "set: no setting given (see vexo-settings --help)"},
    {"SetUnknown", "set brightness 3",
     "set: unknown setting 'brightness' (led-level, jack-in, jack-out, keypad-table, code-table, serial)"},
    {"SetTwice", "set led-level 1 led-level 2", "set: led-level is given twice"},
    {"LevelMissing", "set led-level", "set led-level: a value is missing"},
    {"LevelTooHigh", "set led-level 256", "set led-level: 256 is out of range (0 to 255)"},
    {"LevelHexTooHigh", "set led-level 0x100", "set led-level: 0x100 is out of range (0 to 255)"},
    {"LevelNegative", "set led-level -- -1", "set led-level: '-1' is not a number"},
    {"ValueLikeAnOption", "set led-level -1",
     "set led-level: '-1' looks like an option; a value that begins with '-' goes after --"},
    {"SerialLikeAnOption", "set serial --store",
     "set serial: '--store' looks like an option; a value that begins with '-' goes after --"},
    {"StoreAfterTheEnd", "set led-level 3 -- --store",
     "set: unknown setting '--store' (led-level, jack-in, jack-out, "
     "keypad-table, code-table, serial)"},
    {"OptionAfterTheEnd", "show -- --json", "show: unexpected argument '--json'"},
    {"LevelNoNumber", "set led-level bright", "set led-level: 'bright' is not a number"},
    {"LevelHuge", "set led-level 99999999999999999999",
     "set led-level: 99999999999999999999 is out of range (0 to 255)"},
    {"JackInDimMissing", "set jack-in 3", "set jack-in: a value is missing"},
    {"JackOutDimTooHigh", "set jack-out 3 300", "set jack-out: 300 is out of range (0 to 255)"},
    {"KeypadTableTooHigh", "set keypad-table 3", "set keypad-table: 3 is out of range (0 to 2)"},
    {"CodeTableShort", "set code-table 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19",
     "set code-table: needs 20 key codes, got 19"},
    {"CodeTableShortBeforeSetting", "set code-table 1 2 3 led-level 4", "set code-table: needs 20 key codes, got 3"},
    {"CodeTableLong", "set code-table 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21",
     "set code-table: takes 20 key codes, got more"},
    {"CodeNotHex", "set code-table 1 2 G1 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
     "set code-table: 'G1' is not a key code (one or two hex digits)"},
    {"CodeTooLong", "set code-table 1 2 100 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
     "set code-table: '100' is not a key code (one or two hex digits)"},
    {"SerialMissing", "set serial", "set serial: a value is missing"},
    {"SerialTooLong", "set serial 1234567890123456789012345",
     "set serial: 25 characters, more than the 24 a keypad can report"},
    {"SerialNotAscii", "set serial SN-\xc3\xa9",
     "set serial: 'SN-\xc3\xa9' holds a character that is not printable ASCII"},
    {"ResetWithoutYes", "factory-reset",
     "factory-reset replaces every setting with the factory's: give --yes to do it"},
    {"ExportNoFile", "export", "export: a FILE is missing"},
    {"ExportForce", "export --force a.json", "export: unknown option '--force'"},
    {"ImportTwoFiles", "import a.json b.json", "import: unexpected argument 'b.json'"},
    {"ImportBackupFile", "import-backup a.json", "import-backup: unexpected argument 'a.json'"},
    {"SerialValueMissing", "--serial", "--serial: a value is missing"},
    {"PortAndSerial", "--port 1-1.1 --serial SN-4711 show",
     "--serial and --port each choose a keypad: give one of them, once"},
    {"ChoiceWithoutCommand", "--port 1-1.1", "no command given (see vexo-settings --help)"},
    {"ListArgument", "--list all", "--list: unexpected argument 'all'"},
};

class UsageErrors : public SettingsProgram, public testing::WithParamInterface<UsageCase> {};

// Exit code 2 marks an error in the command line, 1 a failure with the keypad or a file. An empty
// list of sent codes shows that the arguments were judged before the keypad was asked anything,
// although one was attached and ready.
TEST_P(UsageErrors, SendNothingAndExitWith2) {
    const ProcessResult result = Settings(Words(GetParam().arguments));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("vexo-settings: ") + GetParam().error + "\n");
    EXPECT_EQ(SentCodes(), std::vector<int>{});
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
}

// The generator names each test after its case, as in
// Each/UsageErrors.SendNothingAndExitWith2/NoCommand, so a single case can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Each, UsageErrors, testing::ValuesIn(kUsageCases),
                         [](const testing::TestParamInfo<UsageCase>& each) { return each.param.name; });

// The status answer has 24 characters for both texts together. Version "3.4.1" takes 5 and leaves
// 19, so this number of 20 passes the general limit of 24 and fails only once the keypad's version
// is known. It still counts as a usage error, with exit code 2.
TEST_F(SettingsProgram, RefusesASerialNumberThatDoesNotFitBesideTheFirmwareVersion) {
    // Firmware 3.4.1 leaves 19 characters; only the status is read.
    const ProcessResult result = Settings({"set", "led-level", "4", "serial", "12345678901234567890"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "vexo-settings: set serial: '12345678901234567890' has 20 characters; a keypad with "
              "firmware version '3.4.1' reports at most 19\n");
    // Code 1 is the status. The led-level stands first on the command line and is valid, yet its
    // command is missing here: set checks all its values before it sends the first.
    EXPECT_EQ(SentCodes(), std::vector<int>{1});
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
}

TEST_F(SettingsProgram, HelpGoesToStandardOutput) {
    // No keypad is attached, so help may not depend on one.
    const ProcessResult result = Settings({"--help"}, {});
    EXPECT_EQ(result.exitCode, 0);
    // Only the first line is fixed, so the rest of the help text can change without touching this
    // test.
    EXPECT_TRUE(result.out.starts_with("Usage: vexo-settings [--serial TEXT | --port PORT] COMMAND\n")) << result.out;
    EXPECT_EQ(result.err, "");
}

// ---- show and export ----

// ---- several keypads: the list, and the choice of one ----

class TwoKeypads : public SettingsProgram {
protected:
    // The Device object ends with this function, but the keypad lives on in its state under the
    // test's directory; tests that need it again open it by path. Its led_level of 5 is what later
    // tests recognise the second keypad's settings by.
    void SetUp() override {
        SettingsProgram::SetUp();
        vexosim::Device second = CreateDevice("second");
        vexosim::Settings settings = KnownSettings();
        settings.serial_number = "SN-0815";
        settings.led_level = 5;
        second.StoreSettings(settings);
    }

    // The order matters: "keypad" is on port 1-1.1 and "second" on 1-1.2, and the expected texts
    // name those ports.
    ProcessResult OnBoth(const std::string& arguments) { return Settings(Words(arguments), {"keypad", "second"}); }
};

TEST_F(TwoKeypads, ListsBoth) {
    // The columns are port, mode, serial number and firmware version, with a tab between them.
    EXPECT_EQ(OnBoth("--list").out, "1-1.1\tapplication\tSN-4711\t3.4.1\n1-1.2\tapplication\tSN-0815\t3.4.1\n");
    const ProcessResult json = OnBoth("--list --json");
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.out.find("\"port\": \"1-1.2\",\n    \"serial_number\": \"SN-0815\""), std::string::npos) << json.out;
}

// Composite keypads, the keyboard interface first on one and second on the
// other: each listed once, and the one chosen by port shown.
TEST_F(TwoKeypads, ListsAndShowsCompositeKeypads) {
    // A composite keypad has two interfaces, so a list made by interface would show it twice. The
    // order differs between the two keypads, so the program cannot find the right interface by its
    // position either.
    keypad->SetInterfaceLayout(vexosim::InterfaceLayout::KeyboardFirst);
    vexosim::Device((directory / "second").string()).SetInterfaceLayout(vexosim::InterfaceLayout::VendorFirst);
    EXPECT_EQ(OnBoth("--list").out, "1-1.1\tapplication\tSN-4711\t3.4.1\n1-1.2\tapplication\tSN-0815\t3.4.1\n");
    const ProcessResult second = OnBoth("--port 1-1.2 show");
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("Serial number     SN-0815\n"), std::string::npos) << second.out;
}

// Without a choice the keypad on the first port is shown. A choice that matches nothing is a
// failure with exit code 1: the program must not fall back on another keypad that happens to be
// attached.
TEST_F(TwoKeypads, ShowTheChosenOne) {
    struct Case {
        const char* arguments;
        int exitCode;
        const char* out;  // the serial number line, or nothing
        const char* err;
    };
    for (const Case& c : {
             Case{"show", 0, "Serial number     SN-4711\n", ""},
             Case{"--port 1-1.2 show", 0, "Serial number     SN-0815\n", ""},
             Case{"--serial SN-0815 show", 0, "Serial number     SN-0815\n", ""},
             Case{"--serial SN-0000 show", 1, "",
                  "vexo-settings: no keypad with the serial number SN-0000 is attached (vexo-settings --list shows "
                  "them)\n"},
             Case{"--port 1-1.3 show", 1, "",
                  "vexo-settings: no keypad is attached on USB port 1-1.3 (vexo-settings --list shows them)\n"},
         }) {
        const ProcessResult result = OnBoth(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(result.err, c.err) << c.arguments;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << c.arguments << result.out;
    }
}

// Serial numbers of every byte a keypad holds (all but zero), each keypad
// holding a few of them, the first keypad one with a known answer. In the
// list of either program a row per keypad, the table's field as show writes
// it, the JSON's as show --json writes it; each value listed, given back to
// --serial, chooses its keypad.
class OddSerialNumbers : public SettingsProgram {
protected:
    // Fills states and serials side by side: states[i] names the keypad whose number is
    // serials[i]. Every Hold therefore needs one push to states, in the same order, or the tests
    // compare one keypad's number with another's.
    void SetUp() override {
        SettingsProgram::SetUp();
        Hold(*keypad, kKnownSerial);
        states.push_back("keypad");
        // Without a version text, the status answer has room for 24.
        const unsigned room = 24;
        // Starts at 1, as a zero byte cannot be part of a serial number. With 24 bytes to a keypad
        // the ranges begin at 1, 25, 49 and so on up to 241; that makes eleven keypads besides the
        // known one, and the last holds the 15 bytes from 241 to 255.
        for (unsigned first = 1; first < 256; first += room) {
            std::string serial;
            for (unsigned byte = first; byte < std::min<unsigned>(first + room, 256); ++byte) serial += char(byte);
            states.push_back("keypad-" + std::to_string(first));
            // The empty version text leaves the whole 24 characters to the serial number. The
            // fixture's own keypad has a version and could not report so many.
            vexosim::Device device = vexosim::Device::Create((directory / states.back()).string(), "");
            Hold(device, serial);
        }
    }

    // Stores KnownSettings under the given number and notes the number in serials.
    void Hold(vexosim::Device& device, const std::string& serial) {
        vexosim::Settings held = KnownSettings();
        held.serial_number = serial;
        device.StoreSettings(held);
        serials.push_back(serial);
    }

    // The list's output, by program, over the keypads of the given states:
    // the list of each keypad's, in ASCII.
    std::string List(bool byDownloader, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& listed) {
        const ProcessResult result = byDownloader ? RunDownloader(arguments, listed) : Settings(arguments, listed);
        // The downloader reports success with 1 and failure with 0, the reverse of the usual. The
        // same holds wherever this file checks the exit code of RunDownloader.
        EXPECT_EQ(result.exitCode, byDownloader ? 1 : 0) << result.err;
        // Bytes from a serial number must not reach the output raw. A raw tab or newline would
        // still pass here, since the table itself uses them; the count of cells in
        // TableSerialNumbers and the JSON parser catch those.
        EXPECT_TRUE(std::all_of(result.out.begin(), result.out.end(), [](char c) {
            return c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F);
        })) << result.out;
        return result.out;
    }

    // The serial number fields of the table's rows, which have four fields each.
    std::vector<std::string> TableSerialNumbers(bool byDownloader, const std::vector<std::string>& listed) {
        std::vector<std::string> fields;
        std::istringstream rows(List(byDownloader, {"--list"}, listed));
        for (std::string row; std::getline(rows, row);) {
            std::vector<std::string> cells;
            std::istringstream in(row);
            // A raw tab in a serial number would give a fifth cell and a raw newline would break
            // the row in two, so the count of four also proves the escaping. std::getline yields
            // no cell after a final tab, so the last column must not be empty.
            for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
            EXPECT_EQ(cells.size(), 4U) << row;
            // The third column is the serial number. A malformed row adds an empty text and is not
            // skipped, so the fields after it keep their index and still line up with serials.
            fields.push_back(cells.size() == 4 ? cells[2] : "");
        }
        return fields;
    }

    // The serial numbers of the JSON list, as a JSON parser reads them.
    std::vector<std::string> JsonSerialNumbers(bool byDownloader, const std::vector<std::string>& listed) {
        std::vector<std::string> values;
        for (const nlohmann::json& each : nlohmann::json::parse(List(byDownloader, {"--list", "--json"}, listed)))
            values.push_back(each.at("serial_number").get<std::string>());
        return values;
    }

    // One byte of each kind that needs care: a plain letter, a tab and a newline, which would
    // break the table, the backslash that begins an escape, and a byte beyond ASCII. Its five
    // characters fit beside the fixture's firmware version.
    const std::string kKnownSerial = "A\t\n\\\xff";
    std::vector<std::string> states;   // keypad and one per few bytes, in their ports' order
    std::vector<std::string> serials;  // of each
};

// Each listing runs with all the keypads attached. Crossing program and format covers both
// programs and both formats in two runs; the short known number then goes through all four
// combinations.
TEST_F(OddSerialNumbers, AreListedAsShowWritesThemAndChooseTheirKeypads) {
    // Every byte in the table of one program and the JSON of the other; the
    // known answer in all four.
    const std::vector<std::string> table = TableSerialNumbers(false, states);
    const std::vector<std::string> json = JsonSerialNumbers(true, states);
    ASSERT_EQ(table.size(), serials.size());
    ASSERT_EQ(json.size(), serials.size());
    const std::vector<std::string> known = {"keypad"};
    for (const bool byDownloader : {false, true}) {
        // In the table the backslash is doubled and other odd bytes become \x and two hex digits,
        // so the text can be read back without doubt: a real backslash followed by "x09" would
        // show two backslashes.
        EXPECT_EQ(TableSerialNumbers(byDownloader, known), std::vector<std::string>{"A\\x09\\x0A\\\\\\xFF"});
        EXPECT_EQ(JsonSerialNumbers(byDownloader, known), std::vector<std::string>{"A\t\n\\\u00ff"});
    }
    // The same member as raw text, before any parser has undone the escapes. It must be the same
    // in the list and in show --json.
    const std::string member = "\"serial_number\": \"A\\t\\n\\\\\\u00ff\"";
    EXPECT_NE(Settings({"show", "--json"}).out.find(member), std::string::npos);
    EXPECT_NE(List(true, {"--list", "--json"}, known).find(member), std::string::npos);

    // Gives each listed form back as a choice. Only the one keypad is attached, so a form that is
    // not understood ends in an error and cannot succeed through another keypad.
    for (std::size_t i = 0; i < serials.size(); ++i) {
        const ProcessResult shown = Settings({"--serial", table[i], "show"}, {states[i]});
        EXPECT_EQ(shown.exitCode, 0) << table[i] << ": " << shown.err;
        EXPECT_NE(shown.out.find("Serial number     " + table[i] + "\n"), std::string::npos) << shown.out;

        // The downloader takes the number as its JSON list gives it, in UTF-8, and writes the
        // keypad's raw bytes in its version output. Exit code 1 is its success.
        const ProcessResult updated = RunDownloader({"--serial", json[i], "-p", "ZINTAL", "-v"}, {states[i]});
        EXPECT_EQ(updated.exitCode, 1) << table[i] << ": " << updated.out;
        EXPECT_NE(updated.out.find("Serial Number " + serials[i] + "\r\n"), std::string::npos) << updated.out;
    }
}

// With no keypad attached, either program's list says so; as JSON, an empty list.
TEST_F(SettingsProgram, ListsNoKeypadAndSaysSo) {
    // The state is still passed to the programs, but as an unplugged keypad. An empty list is an
    // answer and not an error, so both programs end with their code for success: 0 here, 1 for the
    // downloader.
    keypad->Unplug();
    for (const auto& [arguments, out] :
         {std::pair<std::vector<std::string>, std::string>{{"--list"}, "No keypad is attached\n"},
          {{"--list", "--json"}, "[]\n"}}) {
        const ProcessResult listed = Settings(arguments);
        EXPECT_EQ(listed.out, out);
        EXPECT_EQ(listed.exitCode, 0);
        const ProcessResult listedByDownloader = RunDownloader(arguments, {"keypad"});
        EXPECT_EQ(listedByDownloader.out, out);
        EXPECT_EQ(listedByDownloader.exitCode, 1);
    }
}

TEST_F(SettingsProgram, ShowsEverySettingToAPerson) {
    const ProcessResult result = Settings({"show"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kShowText);
    EXPECT_EQ(result.err, "");
    // Code 1 reads the status with the settings, code 15 the jack status, which is asked for
    // separately.
    EXPECT_EQ(SentCodes(), (std::vector<int>{1, 15}));
}

// For seconds, the downloader's version-only runs beside vexo-settings
// show: the programs take turns on the keypad, and every run of either
// reads the keypad's own record.
TEST_F(SettingsProgram, ShowBesideTheDownloadersVersionRunsReadsTheKeypadEveryTime) {
    // Prepared once before the thread starts; the thread then does nothing but run it again and
    // again.
    const ProcessLaunch versionRun = Launch(ZINTAL_PROGRAM, {"-p", "ZINTAL", "-v"}, {"keypad"}, nullptr);
    // Set here and read in the other thread, hence atomic. The results need no lock: versionRuns
    // belongs to the thread until join returns, and is read here only afterwards.
    std::atomic<bool> showing{true};
    std::vector<ProcessResult> versionRuns;
    std::thread versions([&] {
        while (showing) versionRuns.push_back(RunProcess(versionRun));
    });
    int shows = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         std::chrono::steady_clock::now() < end; ++shows) {
        // The checks in this loop must stay EXPECT. A failing ASSERT would leave the function with
        // the thread still running, and destroying a thread that was not joined ends the whole
        // test program.
        const ProcessResult shown = Settings({"show"});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.out, kShowText);
        EXPECT_EQ(shown.err, "");
    }
    showing = false;
    versions.join();
    // Guards against a test that proves nothing: show has to have come round more than once, and
    // the downloader at least once, before the loop below says anything about taking turns.
    EXPECT_GE(shows, 2);
    ASSERT_FALSE(versionRuns.empty());
    for (const ProcessResult& run : versionRuns) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.out.find(zintaltest::KnownBlock(zintaltest::kBefore)), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(SettingsProgram, ShowsASerialNumberOfControlBytesEscaped) {
    vexosim::Settings held = KnownSettings();
    // The bytes after A are an escape sequence that clears a terminal's screen; printed raw, it
    // would act on the reader's terminal. In the literal, the bracket ends the hex escape, which
    // would otherwise take in any hex digit that follows.
    held.serial_number = "A\x1b[2J\\\x7f\xff";
    keypad->StoreSettings(held);
    const ProcessResult result = Settings({"show"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Serial number     A\\x1B[2J\\\\\\x7F\\xFF\n"), std::string::npos) << result.out;
}

TEST_F(SettingsProgram, ShowsTheDocumentAloneOnStandardOutput) {
    // None of the library's own lines comes between.
    const ProcessResult result = Settings({"show", "--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, kShowJson);
    EXPECT_EQ(result.err, "");
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
}

TEST_F(SettingsProgram, ExportsTheDocument) {
    // The file name is relative, and the program finds the test's directory as its working folder.
    // The confirmation goes to standard output, the document to the file alone.
    const ProcessResult result = Settings({"export", "keypad.json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Exported the settings of keypad 'SN-4711' to keypad.json\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Read("keypad.json"), kShowJson);
}

// Into standard output, the document alone: by "-", and by the device that
// names it.
TEST_F(SettingsProgram, ExportsTheDocumentAloneToStandardOutput) {
    // An ordinary export creates a file beside its target, as the error in the next test shows,
    // and then confirms. Neither may happen here: no confirmation may follow the document, or a
    // reader of the output could not parse it.
    for (const char* file : {"-", "/dev/stdout"}) {
        const ProcessResult result = Settings({"export", file});
        EXPECT_EQ(result.exitCode, 0) << file;
        EXPECT_EQ(result.out, kShowJson) << file;
        EXPECT_EQ(result.err, "") << file;
    }
}

TEST_F(SettingsProgram, NamesAFileThatCannotBeWritten) {
    // The folder "missing" does not exist, so the failure comes from creating the neighbouring
    // file, before anything could stand under the name asked for.
    const ProcessResult result = Settings({"export", "missing/keypad.json"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        "vexo-settings: export: missing/keypad.json: cannot create a file beside it: No such file or directory\n");
}

// ---- set, store, factory-reset ----

struct SetCase {
    const char* name;
    const char* arguments;
    const char* output;  // before the line that says whether they were stored
    // Makes the same change to the expected settings that the command should make on the keypad.
    // The lambdas in the table capture nothing, which is what lets them convert to this pointer.
    void (*change)(vexosim::Settings&);
};
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

// The output repeats values in the program's own form, not as typed: 0x40 comes back as 64, the
// key code a as 0A. The values include the limits 0 and 255 and a serial number of 19 characters,
// the longest beside version 3.4.1. With several settings the lines keep the order of the command
// line.
const SetCase kSetCases[] = {
    {"LedLevel", "set led-level 0x40", "Set led-level 64\n", [](vexosim::Settings& s) { s.led_level = 0x40; }},
    {"JackIn", "set jack-in 7 8", "Set jack-in 7 8\n",
     [](vexosim::Settings& s) { s.led_state_jack_in = 7, s.dim_state_jack_in = 8; }},
    {"JackOut", "set jack-out 255 0", "Set jack-out 255 0\n",
     [](vexosim::Settings& s) { s.led_state_jack_out = 255, s.dim_state_jack_out = 0; }},
    {"KeypadTable", "set keypad-table 0", "Set keypad-table 0\n", [](vexosim::Settings& s) { s.keypad_table = 0; }},
    {"CodeTable", "set code-table a b c d e f 10 11 12 13 14 15 16 17 18 19 1a 1B 1c ff",
     "Set code-table 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C FF\n",
     [](vexosim::Settings& s) {
         // The arguments in decimal. Key codes are hex without a prefix, so a is 10, the argument
         // 10 is 16, and 1c is 28; the last, ff, is 255.
         const std::uint8_t codes[20] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                         20, 21, 22, 23, 24, 25, 26, 27, 28, 255};
         std::copy(std::begin(codes), std::end(codes), s.code_table);
     }},
    {"Serial", "set serial 1234567890123456789", "Set serial 1234567890123456789\n",
     [](vexosim::Settings& s) { s.serial_number = "1234567890123456789"; }},
    {"Several", "set led-level 9 serial NEW-1 jack-in 0 0", "Set led-level 9\nSet serial NEW-1\nSet jack-in 0 0\n",
     [](vexosim::Settings& s) {
         s.led_level = 9, s.serial_number = "NEW-1", s.led_state_jack_in = 0, s.dim_state_jack_in = 0;
     }},
};

class SetCommands : public SettingsProgram, public testing::WithParamInterface<SetCase> {};

// The whole of both copies is compared, so a command that also disturbs a neighbouring setting
// fails, for example a jack-in that touches jack-out.
TEST_P(SetCommands, ChangeTheLiveSettingsOnly) {
    const ProcessResult result = Settings(Words(GetParam().arguments));
    vexosim::Settings expected = KnownSettings();
    GetParam().change(expected);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, GetParam().output + kNotStored);
    EXPECT_EQ(result.err, "");
    ExpectKeypadHolds(expected, KnownSettings());
}

TEST_P(SetCommands, WithStoreAlsoStoreThem) {
    std::vector<std::string> arguments = Words(GetParam().arguments);
    // Word 0 is "set", so the option goes right behind it and before the first setting, where it
    // cannot be taken for a value.
    arguments.insert(arguments.begin() + 1, "--store");
    const ProcessResult result = Settings(arguments);
    vexosim::Settings expected = KnownSettings();
    GetParam().change(expected);
    EXPECT_EQ(result.exitCode, 0);
    // One side has to be a std::string, as two character pointers cannot be added.
    EXPECT_EQ(result.out, GetParam().output + std::string("Stored in the keypad's flash.\n"));
    EXPECT_EQ(result.err, "");
    ExpectKeypadHolds(expected, expected);
}

INSTANTIATE_TEST_SUITE_P(Each, SetCommands, testing::ValuesIn(kSetCases),
                         [](const testing::TestParamInfo<SetCase>& each) { return each.param.name; });

TEST_F(SettingsProgram, StoresTheLiveSettings) {
    vexosim::Settings live = KnownSettings();
    live.led_level = 1;
    live.serial_number = "LIVE";
    // Changes the working copy only, so the live and the stored settings differ when the command
    // runs. Were they equal, a store that did nothing would pass.
    keypad->SetWorkingSettings(live);
    const ProcessResult result = Settings({"store"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Stored the keypad's settings in its flash.\n");
    EXPECT_EQ(result.err, "");
    ExpectKeypadHolds(live, live);
}

TEST_F(SettingsProgram, RestoresAndStoresTheFactorySettings) {
    const ProcessResult result = Settings({"factory-reset", "--yes"});
    EXPECT_EQ(result.exitCode, 0);
    // The factory settings have no serial number, and the message names the keypad as it is after
    // the reset, hence the empty quotes.
    EXPECT_EQ(result.out, "Restored and stored the factory settings of keypad ''.\n");
    EXPECT_EQ(result.err, "");
    ExpectKeypadHolds(vexosim::FactorySettings(), vexosim::FactorySettings());
}

// ---- import ----

class Import : public SettingsProgram {
protected:
    // The document of KnownSettings, as exported, in keypad.json; the keypad
    // then holds other settings under serialNumber.
    void ExportThenChange(const std::string& serialNumber) {
        // A failing ASSERT leaves this helper only; the test that called it goes on.
        ASSERT_EQ(Settings({"export", "keypad.json"}).exitCode, 0);
        // Sets the live and the stored copy alike. The log is cleared after it, so SentCodes gives
        // what the import alone sent and not the export's reading.
        keypad->StoreSettings(Other(serialNumber));
        keypad->ClearReportLog();
    }
    // Factory settings, but with the jack status of KnownSettings. An import does not write that
    // field, so with any other value a comparison of the whole struct with KnownSettings would
    // fail after a correct import.
    static vexosim::Settings Other(const std::string& serialNumber) {
        vexosim::Settings other = vexosim::FactorySettings();
        other.jack_status = KnownSettings().jack_status;
        other.serial_number = serialNumber;
        return other;
    }
};

TEST_F(Import, WritesStoresAndChecksEverySetting) {
    ExportThenChange("SN-4711");
    const ProcessResult result = Settings({"import", "keypad.json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Imported keypad.json into keypad 'SN-4711', stored in its flash and read back unchanged.\n");
    EXPECT_EQ(result.err, "");
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
    // Status, the six settings, the store, the status read back.
    EXPECT_EQ(SentCodes(), (std::vector<int>{1, 3, 3, 2, 5, 7, 14, 9, 1}));
}

// A keypad with an empty number cannot contradict the file, so no --force is needed, and it takes
// over the number in the file.
TEST_F(Import, TakesAFileIntoAKeypadWithoutSerialNumber) {
    ExportThenChange("");
    const ProcessResult result = Settings({"import", "keypad.json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
}

TEST_F(Import, RefusesTheFileOfAnotherKeypad) {
    ExportThenChange("SN-0815");
    const ProcessResult result = Settings({"import", "keypad.json"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "vexo-settings: import: keypad.json holds the settings of keypad 'SN-4711', this is keypad "
              "'SN-0815': give --force to import them anyway\n");
    // The one status command supplies the number to compare; the refusal comes before any setting
    // is sent.
    EXPECT_EQ(SentCodes(), std::vector<int>{1});
    ExpectKeypadHolds(Other("SN-0815"), Other("SN-0815"));
}

TEST_F(Import, WithForceTakesTheFileOfAnotherKeypad) {
    ExportThenChange("SN-0815");
    const ProcessResult result = Settings({"import", "--force", "keypad.json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
}

// The keypad stops answering at the fifth setting once: the settings sent so
// far are written back, and nothing is stored.
TEST_F(Import, ThatFailsPartWayWritesBackWhatTheKeypadHeld) {
    ExportThenChange("SN-4711");
    // Code 7 sets the keypad table, and the 1 limits the fault to one time, so the same command is
    // answered when the old value is written back.
    keypad->AddFault({vexosim::Fault::NoAnswer, 7, 1});
    const ProcessResult result = Settings({"import", "keypad.json"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vexo-settings: import: set keypad-table 2: " + kNoAnswer +
                              "\n"
                              "vexo-settings: import: wrote back the settings the keypad held before; nothing was "
                              "stored\n");
    // The virtual keypad carries out a command it does not answer. The keypad table had thus
    // already changed when the import gave up, and has to be restored along with the four settings
    // that were confirmed.
    ExpectKeypadHolds(Other("SN-4711"), Other("SN-4711"));
    // Status, five settings, the same five written back.
    EXPECT_EQ(SentCodes(), (std::vector<int>{1, 3, 3, 2, 5, 7, 3, 3, 2, 5, 7}));
}

// It stops answering for good: the writing back fails where the import did,
// and the line names what may hold the file's values.
TEST_F(Import, WhoseWritingBackFailsNamesWhatMayHaveChanged) {
    ExportThenChange("SN-4711");
    // Without a count the fault stays. The four settings sent before code 7 are written back and
    // answered; the keypad table is not, so it alone is named as doubtful.
    keypad->AddFault({vexosim::Fault::NoAnswer, 7});
    const ProcessResult result = Settings({"import", "keypad.json"});
    // Taken from the settings the keypad held and not written out as a number, so the expected
    // message follows the simulator's factory value.
    const std::string table = std::to_string(Other("SN-4711").keypad_table);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "vexo-settings: import: set keypad-table 2: " + kNoAnswer +
                              "\n"
                              "vexo-settings: import: writing back keypad-table " +
                              table + ": " + kNoAnswer +
                              "\n"
                              "vexo-settings: import: keypad-table may hold the values of keypad.json, the other "
                              "settings are as before; nothing was stored (the keypad's stored settings come back "
                              "when it restarts)\n");
    // This keypad takes the commands it does not answer: the last was the
    // writing back.
    ExpectKeypadHolds(Other("SN-4711"), Other("SN-4711"));
}

// Serial numbers of every byte a keypad holds (all but zero) go out in a
// document and come back; what a person reads shows them escaped.
TEST_F(Import, KeepsSerialNumbersOfEveryByte) {
    // 24 characters less the 5 of "3.4.1" leave 19 bytes for each round. The rounds begin at 1,
    // 20, 39 and so on; the last begins at 248 and is cut off at 255, which leaves it 8 bytes.
    const auto room = static_cast<unsigned>(24 - std::string(zintaltest::kFirmwareVersion).size());
    for (unsigned first = 1; first < 256; first += room) {
        std::string serial;
        for (unsigned byte = first; byte < std::min(first + room, 256u); ++byte) serial += char(byte);
        vexosim::Settings held = KnownSettings();
        held.serial_number = serial;
        keypad->StoreSettings(held);
        ASSERT_EQ(Settings({"export", "keypad.json"}).exitCode, 0) << "from byte " << first;
        // Clears the serial number, so the import is accepted without --force and the number found
        // afterwards can only have come from the file.
        keypad->StoreSettings(Other(""));
        const ProcessResult result = Settings({"import", "keypad.json"});
        EXPECT_EQ(result.exitCode, 0) << "from byte " << first << ": " << result.err;
        EXPECT_EQ(keypad->stored_settings().serial_number, serial) << "from byte " << first;
        EXPECT_TRUE(std::all_of(result.out.begin(), result.out.end(), [](char c) {
            return c == '\n' || (c >= 0x20 && c < 0x7F);
        })) << result.out;
    }
}

TEST_F(Import, RefusesASerialNumberTooLongForTheKeypadsFirmware) {
    std::string document = kShowJson;
    // Puts 20 characters in place of the 7 of "SN-4711", one more than fits beside the version.
    // The document stays well-formed, so nothing but the length is wrong with it.
    document.replace(document.find("SN-4711"), 7, "12345678901234567890");
    Write("keypad.json", document);
    keypad->ClearReportLog();
    // With --force the difference between the two serial numbers cannot be the reason for the
    // refusal. Force lifts that question only and not the limit of the firmware. The exit code is
    // 1, not the 2 of the set command, as the fault lies in a file and not in the arguments.
    const ProcessResult result = Settings({"import", "keypad.json", "--force"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "vexo-settings: import: keypad.json: serial_number '12345678901234567890' has 20 characters; "
              "a keypad with firmware version '3.4.1' reports at most 19\n");
    EXPECT_EQ(SentCodes(), std::vector<int>{1});
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
}

struct BadFileCase {
    const char* name;
    const char* file;
    const char* content;  // nullptr: no such file, or one that make makes
    const char* error;
    // Makes something other than a plain file at the given path. The assertions inside it leave
    // only this function, not the test.
    void (*make)(const std::filesystem::path& file) = nullptr;
    bool needsRoot = false;  // mknod
};
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

const BadFileCase kBadFiles[] = {
    {"Missing", "none.json", nullptr, "import: none.json: cannot open: No such file or directory"},
    {"Folder", ".", nullptr, "import: .: is no regular file: settings are read from files only"},
    // A FIFO without a writer is refused at once, not waited on.
    {"Fifo", "fifo", nullptr, "import: fifo: is no regular file: settings are read from files only",
     [](const std::filesystem::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
    // The numbers of the memory driver's zero device, in the test's folder.
    {"Device", "zero", nullptr, "import: zero: is no regular file: settings are read from files only",
     [](const std::filesystem::path& file) { ASSERT_EQ(mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0); }, true},
    {"Syntax", "bad.json", "{\n  \"format\": \"vexo-settings\"\n  \"format_version\": 1\n}\n",
     "import: bad.json:3: syntax error while parsing object - unexpected string literal; expected '}'"},
    {"NoDocument", "bad.json", "{\n  \"name\": \"holiday photos\"\n}\n", "import: bad.json:1: \"format\" is missing"},
    {"BadValue", "bad.json",
     "{\"format\": \"vexo-settings\", \"format_version\": 1, \"serial_number\": \"\",\n \"led_level\": 1,\n"
     " \"jack_in\": {\"led\": 1, \"dim\": 1}, \"jack_out\": {\"led\": 1, \"dim\": 1},\n \"keypad_table\": 7,\n"
     " \"code_table\": []}\n",
     "import: bad.json:4: keypad_table must be a whole number from 0 to 2, not 7"},
};

class BadFiles : public SettingsProgram, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFiles, AreNamedAndNothingIsSent) {
    // Creating a device node takes root's rights, so the case is skipped for other users and not
    // reported as a failure.
    if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root, for mknod";
    if (GetParam().content != nullptr) Write(GetParam().file, GetParam().content);
    if (GetParam().make != nullptr) GetParam().make(directory / GetParam().file);
    const ProcessResult result = Settings({"import", GetParam().file});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string("vexo-settings: ") + GetParam().error + "\n");
    // The file is read and judged before the first command, so a bad one costs the keypad nothing,
    // not even a status request.
    EXPECT_EQ(SentCodes(), std::vector<int>{});
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
}

INSTANTIATE_TEST_SUITE_P(Each, BadFiles, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFileCase>& each) { return each.param.name; });

// A keypad with a boot keyboard interface beside its own, before or after it.
TEST_F(SettingsProgram, ShowsAKeypadWithAKeyboardInterface) {
    // The keypad's own interface is once the first and once the second, and the output must be the
    // same in both places. The trace adds the layout to a failure message, as the checks alone
    // would not tell which round failed.
    for (const vexosim::InterfaceLayout layout :
         {vexosim::InterfaceLayout::VendorFirst, vexosim::InterfaceLayout::KeyboardFirst}) {
        SCOPED_TRACE(vexosim::InterfaceLayoutName(layout));
        keypad->SetInterfaceLayout(layout);
        const ProcessResult result = Settings({"show"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, kShowText);
        EXPECT_EQ(result.err, "");
    }
}

// ---- a keypad that cannot be used ----

struct KeypadCase {
    const char* name;
    const char* arguments;
    // Puts the keypad into the condition under test before the program starts. A fault names its
    // kind and the code of the command it applies to.
    void (*prepare)(vexosim::Device&);
    const char* error;          // STATE stands for the keypad's state file
    bool unprivileged = false;  // run as a user who may not write the keypad's node
    bool keypadActed = false;   // the keypad carried the command out, unanswered
};
void PrintTo(const KeypadCase& c, std::ostream* os) { *os << c.name; }

// The message begins with the step that failed, so the same silence reads differently at the
// status, the jack status, a set and a store. In the cases with "set led-level 9 --store" the
// failed set must also keep the store from following.
const KeypadCase kKeypadCases[] = {
    {"Absent", "show --json", [](vexosim::Device& d) { d.Unplug(); }, "no keypad connected (VID 2047 PID 9bf)"},
    {"NotPermitted", "show", [](vexosim::Device&) {},
     "The keypad (VID 2047 PID 9bf) is attached but this user may not open it: no read and write permission on its "
     "hidraw device. The udev rule 70-vexo-keypad.rules grants it: installed under /usr or /usr/local, it is read where "
     "it lies; else copy it into /etc/udev/rules.d. Then run 'udevadm control --reload' and plug the keypad in again.",
     true},
    {"SilentOnStatus", "show --json", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::NoAnswer, 1}); },
     "reading the settings: no answer from the keypad within 3000 ms (unplugged, or busy?)"},
    {"SilentOnJackStatus", "export keypad.json", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::NoAnswer, 15}); },
     "reading the jack status: no answer from the keypad within 3000 ms (unplugged, or busy?)"},
    {"SilentOnSet", "set led-level 9 --store", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::NoAnswer, 2}); },
     "set led-level 9: no answer from the keypad within 3000 ms (unplugged, or busy?)"},
    {"SilentOnStore", "store", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::NoAnswer, 9}); },
     "store: no answer from the keypad within 3000 ms (unplugged, or busy?)"},
    // What the keypad sent back instead of its answer, and a failed write.
    {"BadChecksumOnStatus", "show", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::BadChecksum, 1}); },
     "reading the settings: the keypad's answer had a bad checksum"},
    {"AckOnStatus", "show", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::AckInstead, 1}); },
     "reading the settings: the keypad sent only answers that are not this command's (an ACK, or another command's "
     "answer)"},
    {"UnreadableStatus", "show", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::LongVersion, 1}); },
     "reading the settings: the keypad's answer could not be read"},
    {"UnknownTypeOnJackStatus", "export keypad.json",
     [](vexosim::Device& d) { d.AddFault({vexosim::Fault::UnknownType, 15}); },
     "reading the jack status: the keypad answered with a message of an unknown type"},
    {"NakOnSet", "set led-level 9 --store", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::NakInstead, 2}); },
     "set led-level 9: the keypad refused the command (NAK)"},
    {"FailedWriteOnStore", "store", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::FailWrite, 9}); },
     "store: the command could not be sent to the keypad (the write failed)"},
    {"CannotBeOpened", "show", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::FailOpen, 0}); },
     "the keypad (VID 2047 PID 9bf) could not be opened: Failed to open a device with path 'STATE': Permission denied"},
    // The virtual keypad acts on a command it does not answer.
    {"ResetNotConfirmed", "factory-reset --yes", [](vexosim::Device& d) { d.AddFault({vexosim::Fault::NoAnswer, 10}); },
     "factory reset: the keypad did not confirm it, so it may not have been carried out (no answer from the keypad "
     "within 3000 ms (unplugged, or busy?)); "
     "run it again",
     false, true},
};

class UnusableKeypads : public SettingsProgram, public testing::WithParamInterface<KeypadCase> {};

TEST_P(UnusableKeypads, AreNamedAndChangeNothing) {
    // Only root can start the program as someone else. Without that, the program would run with
    // the tester's own rights and the case would prove nothing.
    if (GetParam().unprivileged && geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
    GetParam().prepare(*keypad);
    const passwd* user = GetParam().unprivileged ? UnprivilegedUser() : nullptr;
    const ProcessResult result = Settings(Words(GetParam().arguments), {"keypad"}, user);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    std::string error = GetParam().error;
    // The path is known only at run time, as each test has its own directory, so the table carries
    // a placeholder.
    if (const auto state = error.find("STATE"); state != std::string::npos)
        error.replace(state, 5, (directory / "keypad").string());
    EXPECT_EQ(result.err, "vexo-settings: " + error + "\n");
    if (!GetParam().keypadActed) {
        // Only the stored copy is compared. The virtual keypad acts on a command it leaves
        // unanswered, so after SilentOnSet its live LED level may already be 9, while the flash
        // must be untouched.
        EXPECT_EQ(keypad->stored_settings(), KnownSettings());
    }
    // Matters for the two cases that export: there the status was read and the jack status failed,
    // and an incomplete document must not be left behind.
    EXPECT_FALSE(std::filesystem::exists(directory / "keypad.json"));
}

INSTANTIATE_TEST_SUITE_P(Each, UnusableKeypads, testing::ValuesIn(kKeypadCases),
                         [](const testing::TestParamInfo<KeypadCase>& each) { return each.param.name; });

TEST_F(SettingsProgram, NamesAKeypadInItsLoader) {
    // A keypad without firmware, which therefore answers as its bootstrap loader under another
    // product number. It is attached in place of the fixture's keypad, which stays out of the list
    // of states.
    vexosim::Device::CreateBlank((directory / "loader").string());
    for (const char* command : {"show", "import"}) {
        // The import gets a valid file, so that the only possible reason for its failure is the
        // loader.
        if (std::string(command) == "import") Write("keypad.json", kShowJson);
        const std::vector<std::string> arguments = command == std::string("show")
                                                       ? std::vector<std::string>{"show"}
                                                       : std::vector<std::string>{"import", "keypad.json"};
        const ProcessResult result = Settings(arguments, {"loader"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err,
                  "vexo-settings: the keypad runs its bootstrap loader (VID 2047 PID 200), not its "
                  "firmware: finish its firmware update with ZintalDownloaderUtility, then try again\n");
    }
}

}  // namespace

namespace {

// The keypad is unplugged in the middle of the firmware write; plugged in
// again it runs its ROM loader, and the second run updates it and writes
// back the settings of the backup that the first run's mark names. That
// backup, imported, brings the same settings.
TEST_F(SettingsProgram, AnInterruptedUpdateLeavesABackupThatImportWritesBack) {
    // Replaces the fixture's keypad, under the same state name, by one that carries a real
    // firmware image, which the downloader can then replace by the second.
    keypad.emplace(vexosim::Device::CreateWithFirmware((directory / "keypad").string(),
                                                       vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1)));
    keypad->StoreSettings(KnownSettings());
    // The scope limits the fault to commands sent to the loader, so the first run can still read
    // the settings and back them up while the firmware is running.
    keypad->AddFault({vexosim::Fault::UnplugOnCommand, 0x1B, 1, 800, vexosim::FaultScope::Loader});
    const std::vector<std::string> update = {"-p", "ZINTAL", "-f", VEXOSIM_FIRMWARE_V2, "-e", "0"};
    const ProcessResult first = RunDownloader(update, {"keypad"});
    // 0 is the downloader's code for failure, 1 for success.
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_NE(first.out.find("ERROR: Unable to load firmware.....\r\n"), std::string::npos) << first.out;

    keypad->Plug();
    const ProcessResult second = RunDownloader(update, {"keypad"});
    EXPECT_EQ(second.exitCode, 1);
    // In the loader there are no settings to read, so this run cannot make a backup of its own and
    // depends on the one that the first run left.
    EXPECT_NE(second.out.find("No previous firmware installed, BSL already started\r\n"), std::string::npos);
    EXPECT_EQ(keypad->firmware_version(), "2.0");
    vexosim::Settings restored = KnownSettings();
    // Takes the jack status from the keypad itself, which leaves that field out of the comparison:
    // it describes the keypad's present state and is not restored.
    restored.jack_status = keypad->stored_settings().jack_status;
    EXPECT_EQ(keypad->stored_settings(), restored);

    // The second run captured nothing: the one backup is the first run's.
    std::vector<std::filesystem::path> backups;
    for (const auto& entry : std::filesystem::directory_iterator(directory / "state" / "vexo")) {
        // The prefix keeps out the folder's other files, such as the marks of interrupted updates.
        if (entry.path().filename().string().starts_with("settings-")) backups.push_back(entry.path());
    }
    ASSERT_EQ(backups.size(), 1U);
    // The end of a backup's name tells the serial number and the USB port of its keypad;
    // import-backup goes by these names.
    EXPECT_TRUE(backups[0].filename().string().ends_with("-SN-4711@1-1.1.json")) << backups[0];
    const ProcessResult import = Settings({"import", backups[0].string()});
    EXPECT_EQ(import.exitCode, 0) << import.err;
    // The jack status is the keypad's own, not a setting.
    vexosim::Settings before = KnownSettings();
    before.jack_status = vexosim::FactorySettings().jack_status;
    ExpectKeypadHolds(before, before);
}

}  // namespace

namespace {

// import-backup in a backup folder that holds both keypads' backups, a file
// of the user's own under a name like theirs and the first keypad's mark of
// an interrupted update.
class ImportBackup : public TwoKeypads {
protected:
    // The order matters: the documents are exported while the keypads still hold their first
    // settings, then both keypads are changed. A later import thus shows as a return to the
    // exported values.
    void SetUp() override {
        TwoKeypads::SetUp();
        folder = directory / "state" / "vexo";
        ASSERT_EQ(OnBoth("export first.json").exitCode, 0);
        ASSERT_EQ(OnBoth("--port 1-1.2 export second.json").exitCode, 0);
        std::filesystem::create_directories(folder);
        // create_directories leaves the rights to the umask; this gives the folder to its owner
        // alone.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        // The two files of the first keypad have the same content and differ in time only, so a
        // test can tell which was taken by the name in the output alone. The file ending in "mine"
        // is the newest of all but names no keypad and port; taking simply the latest file would
        // pick it.
        Place("first.json", kFirstBackup);
        Place("first.json", "settings-20261224T090000.000Z-SN-4711@1-1.1.json");
        Place("second.json", kSecondBackup);
        Place("second.json", "settings-20261224T120000.000Z-mine.json");
        // An empty mark says that an update was interrupted, but names no backup to go with it.
        Write("state/vexo/update-interrupted-SN-4711@1-1.1", "");
        Write("state/vexo/update-interrupted-SN-0815@1-1.2", "");
        keypad->StoreSettings(Other("SN-4711"));
        vexosim::Device((directory / "second").string()).StoreSettings(Other("SN-0815"));
    }
    void Place(const std::string& document, const std::string& name) {
        // copy_file throws if the target exists, so two backups of one name cannot silently become
        // one.
        std::filesystem::copy_file(directory / document, folder / name);
    }
    // As in Import: everything a backup restores may differ from KnownSettings, but the jack
    // status has to agree for the comparison of whole structs.
    static vexosim::Settings Other(const std::string& serialNumber) {
        vexosim::Settings other = vexosim::FactorySettings();
        other.jack_status = KnownSettings().jack_status;
        other.serial_number = serialNumber;
        return other;
    }
    // The full output for a backup chosen as the newest. The program gives the file's whole path
    // in both lines.
    std::string Announced(const char* name, const char* port, const char* serialNumber) const {
        const std::string file = (folder / name).string();
        return "Importing " + file + ", the newest backup of the keypad on USB port " + port + ".\nImported " + file +
               " into keypad '" + serialNumber + "', stored in its flash and read back unchanged.\n";
    }

    // The time stands in front, from year to millisecond at fixed widths, so these names sort by
    // age.
    static constexpr const char* kFirstBackup = "settings-20261224T100000.000Z-SN-4711@1-1.1.json";
    static constexpr const char* kSecondBackup = "settings-20261224T110000.000Z-SN-0815@1-1.2.json";
    std::filesystem::path folder;
};

TEST_F(ImportBackup, WritesBackTheChosenKeypadsNewestBackupAndClearsItsMark) {
    // Without a choice the first keypad is meant. Of the four files, the one of 10:00 is right:
    // that of 09:00 is older, and those of 11:00 and 12:00 are newer but not this keypad's by
    // name.
    const ProcessResult first = OnBoth("import-backup");
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, Announced(kFirstBackup, "1-1.1", "SN-4711"));
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
    // After a successful import the mark has done its work. Only this keypad's goes; the other's
    // update is still open.
    EXPECT_FALSE(std::filesystem::exists(folder / "update-interrupted-SN-4711@1-1.1"));
    EXPECT_TRUE(std::filesystem::exists(folder / "update-interrupted-SN-0815@1-1.2"));
    EXPECT_EQ(vexosim::Device((directory / "second").string()).stored_settings(), Other("SN-0815"));

    const ProcessResult second = OnBoth("--port 1-1.2 import-backup");
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, Announced(kSecondBackup, "1-1.2", "SN-0815"));
    EXPECT_EQ(vexosim::Device((directory / "second").string()).stored_settings().led_level, 5);
    EXPECT_FALSE(std::filesystem::exists(folder / "update-interrupted-SN-0815@1-1.2"));
}

// A keypad on factory settings (no serial number) after an interrupted
// update: its port's mark says whose it is; without one, or with two, the
// candidates are listed and nothing is sent.
TEST_F(ImportBackup, OnAKeypadThatCannotTellTakesOnlyWhatItsPortsMarkNames) {
    // Without a serial number the keypad cannot be matched with a backup by name. The port alone
    // is not enough, as another keypad may have been plugged in there before.
    vexosim::Settings factory = Other("");
    keypad->StoreSettings(factory);
    std::filesystem::remove(folder / "update-interrupted-SN-4711@1-1.1");
    keypad->ClearReportLog();
    const ProcessResult unmarked = OnBoth("import-backup");
    EXPECT_EQ(unmarked.exitCode, 1);
    EXPECT_EQ(unmarked.out, "");
    // Just the newest candidate of that port is offered; the one of 09:00 from the same keypad is
    // not listed, nor are the files of port 1-1.2 and the user's own.
    EXPECT_EQ(unmarked.err,
              "vexo-settings: import-backup: nothing tells which backup is the keypad on USB port 1-1.1's own; it may "
              "be one of these (import one with vexo-settings import FILE):\n  " +
                  (folder / kFirstBackup).string() + "\n");
    EXPECT_EQ(keypad->stored_settings(), factory);

    // This mark names a backup, the older of the two. It must win over the newer one, as it holds
    // what the keypad had before the interrupted update.
    Write("state/vexo/update-interrupted-SN-4711@1-1.1", "settings-20261224T090000.000Z-SN-4711@1-1.1.json");
    Write("state/vexo/update-interrupted-SN-0816@1-1.1", "");
    // Two marks on one port give two serial numbers, and nothing on the keypad decides between
    // them, so the program refuses and does not guess.
    EXPECT_EQ(OnBoth("import-backup").exitCode, 1);  // two marks: whose is open
    EXPECT_EQ(keypad->stored_settings(), factory);

    std::filesystem::remove(folder / "update-interrupted-SN-0816@1-1.1");
    const ProcessResult marked = OnBoth("import-backup");
    EXPECT_EQ(marked.exitCode, 0) << marked.err;
    const std::string file = (folder / "settings-20261224T090000.000Z-SN-4711@1-1.1.json").string();
    EXPECT_EQ(marked.out, "Importing " + file +
                              ", the backup of the keypad on USB port 1-1.1 from before its interrupted update.\n"
                              "Imported " +
                              file + " into keypad 'SN-4711', stored in its flash and read back unchanged.\n");
    ExpectKeypadHolds(KnownSettings(), KnownSettings());
    EXPECT_FALSE(std::filesystem::exists(folder / "update-interrupted-SN-4711@1-1.1"));
}

// A keypad moved to the other socket keeps its own backups by its serial
// number; a stale mark of another keypad on its new port does not count.
TEST_F(ImportBackup, AMovedKeypadFindsItsOwnBackupsByItsSerialNumber) {
    // The other keypad gets a new number, so that SN-0815 belongs to the first keypad alone, now
    // on port 1-1.1 while its backup is named for 1-1.2. The number starts with SN-4711, so a
    // match by beginning would confuse the two.
    vexosim::Device((directory / "second").string()).StoreSettings(Other("SN-4711-B"));
    keypad->StoreSettings(Other("SN-0815"));
    const ProcessResult result = OnBoth("import-backup");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(kSecondBackup), std::string::npos) << result.out;
    // The 5 was set for the second keypad in TwoKeypads, so it can only come from that keypad's
    // backup. The mark left on port 1-1.1 belongs to SN-4711 and stays, as that keypad's update is
    // not settled by this import.
    EXPECT_EQ(keypad->stored_settings().led_level, 5);
    EXPECT_EQ(keypad->stored_settings().serial_number, "SN-0815");
    EXPECT_TRUE(std::filesystem::exists(folder / "update-interrupted-SN-4711@1-1.1"));
}

// Two keypads with one serial number: a choice by it names neither.
TEST_F(ImportBackup, ADuplicateSerialNumberIsRefusedWithItsPorts) {
    vexosim::Device((directory / "second").string()).StoreSettings(Other("SN-4711"));
    keypad->ClearReportLog();
    // The refusal holds for a command that only reads as well as for one that writes. It lists the
    // ports, since these are the one thing left that tells the keypads apart.
    for (const char* command : {"--serial SN-4711 import-backup", "--serial SN-4711 show"}) {
        const ProcessResult result = OnBoth(command);
        EXPECT_EQ(result.exitCode, 1) << command;
        EXPECT_EQ(result.out, "") << command;
        EXPECT_EQ(result.err,
                  "vexo-settings: 2 keypads have the serial number SN-4711, on USB ports 1-1.1, 1-1.2: choose one "
                  "with --port\n")
            << command;
    }
    EXPECT_EQ(keypad->stored_settings(), Other("SN-4711"));
}

TEST_F(ImportBackup, WithoutABackupOfTheChosenKeypadSaysSoAndSendsNothing) {
    // The user's own file still holds a document with the number SN-0815. It must not be taken in
    // its place, as backups are known by their names. The first keypad's backups are there too and
    // are not offered.
    std::filesystem::remove(folder / kSecondBackup);
    keypad->ClearReportLog();
    const ProcessResult result = OnBoth("--serial SN-0815 import-backup");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vexo-settings: import-backup: there is no backup of the keypad on USB port 1-1.2 in " +
                              folder.string() + "\n");
    // Nothing was restored, so the mark must stay for a later try.
    EXPECT_TRUE(std::filesystem::exists(folder / "update-interrupted-SN-0815@1-1.2"));
    EXPECT_EQ(vexosim::Device((directory / "second").string()).stored_settings(), Other("SN-0815"));
}

}  // namespace
