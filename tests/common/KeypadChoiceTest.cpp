// The one parser of --serial and --port and the one chooser of a run's
// keypad, as both programs use them, with the words each program says.
#include <gtest/gtest.h>

#include "common/KeypadChoiceOptions.h"
#include "common/KeypadChooser.h"

namespace {

using vexo::ChoiceRefusal;
using vexo::Keypad;
using vexo::KeypadChoice;
using vexo::KeypadChoiceOptions;
using Form = vexo::KeypadChoiceOptions::Form;

// One option and its value as they follow each other on a command line. A null value and an empty
// one are distinct inputs, but the cases below expect both to be refused as a missing value.
struct Given {
    const char* option;
    const char* value;  // nullptr: the command line ends
};

// The options to take in order, and what must come of them. serialNumber, port and ports count
// only for accepted cases, since the test stops before comparing them after a refusal. For several
// ports, port stays empty and ports holds them all.
struct OptionsCase {
    const char* name;
    Form form;
    std::vector<Given> given;
    std::string serialNumber;
    std::string port;
    std::vector<std::string> ports;
    std::string error;  // empty: accepted
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionsCase. It prints the case's name in place of the raw bytes of the struct.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class ChoiceOptions : public testing::TestWithParam<OptionsCase> {};

// Feeds the options one by one to a fresh parser, then finishes it, and compares the error text
// and the choice. A refusal may come from Take or from Finish; the test does not tell them apart.
TEST_P(ChoiceOptions, TakeTheChoiceOrSayWhatIsWrong) {
    const OptionsCase& c = GetParam();
    KeypadChoiceOptions options(c.form);
    std::string error;
    bool accepted = true;
    for (const Given& given : c.given) {
        EXPECT_TRUE(KeypadChoiceOptions::IsChoiceOption(given.option));
        // The && stops calling Take after the first refusal, so error keeps the text of that
        // refusal. The check of the option's name above still runs for the remaining options.
        accepted = accepted && options.Take(given.option, given.value, error);
    }
    accepted = accepted && options.Finish(error);
    EXPECT_EQ(error, c.error);
    // Ties the two results together: accepting must leave error empty, and refusing must fill it.
    EXPECT_EQ(accepted, c.error.empty());
    if (!accepted) return;
    EXPECT_EQ(options.choice().serialNumber, c.serialNumber);
    EXPECT_EQ(options.choice().port, c.port);
    EXPECT_EQ(options.ports(), c.ports);
}

// The two forms word the same conflict differently. PORTS_AT_ONCE allows several different ports
// and has texts of its own for repeats, while ONE_CHOICE uses its text, ending in "once", for a
// repeated option too.
const std::string kBothDownloader = "--serial and --port each choose a keypad: give one of them";
const std::string kBothSettings = "--serial and --port each choose a keypad: give one of them, once";

// Two different ports are accepted under PORTS_AT_ONCE: 1-1.4 and 2-1 give an empty port and both
// in ports. The same port twice is refused by name, and a second serial number is refused even if
// it differs. Under ONE_CHOICE any second choice is refused, even an identical one, but a missing
// value is reported ahead of that: SN-1 followed by an empty --port gives "--port: a value is
// missing". The last argument makes each case's name part of the test's name, so names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    KeypadChoice, ChoiceOptions,
    testing::Values(
        OptionsCase{"None", Form::PORTS_AT_ONCE, {}, "", "", {}, ""},
        OptionsCase{"Serial", Form::PORTS_AT_ONCE, {{"--serial", "SN-1"}}, "SN-1", "", {}, ""},
        OptionsCase{"Port", Form::PORTS_AT_ONCE, {{"--port", "1-1.4"}}, "", "1-1.4", {"1-1.4"}, ""},
        OptionsCase{
            "Ports", Form::PORTS_AT_ONCE, {{"--port", "1-1.4"}, {"--port", "2-1"}}, "", "", {"1-1.4", "2-1"}, ""},
        OptionsCase{
            "Both", Form::PORTS_AT_ONCE, {{"--port", "1-1"}, {"--serial", "SN-1"}}, "", "", {}, kBothDownloader},
        OptionsCase{"BothAfterPorts",
                    Form::PORTS_AT_ONCE,
                    {{"--port", "1-1"}, {"--port", "1-2"}, {"--serial", "SN-1"}},
                    "",
                    "",
                    {},
                    kBothDownloader},
        OptionsCase{"SerialTwice",
                    Form::PORTS_AT_ONCE,
                    {{"--serial", "SN-1"}, {"--serial", "SN-2"}},
                    "",
                    "",
                    {},
                    "--serial is given twice"},
        OptionsCase{"PortTwice",
                    Form::PORTS_AT_ONCE,
                    {{"--port", "1-1.1"}, {"--port", "1-1.1"}},
                    "",
                    "",
                    {},
                    "--port 1-1.1 is given twice"},
        OptionsCase{"PortWithoutValue", Form::PORTS_AT_ONCE, {{"--port", nullptr}}, "", "", {}, "--port needs a value"},
        OptionsCase{"SerialEmpty", Form::PORTS_AT_ONCE, {{"--serial", ""}}, "", "", {}, "--serial needs a value"},
        OptionsCase{"OneSerial", Form::ONE_CHOICE, {{"--serial", "SN-1"}}, "SN-1", "", {}, ""},
        OptionsCase{"OnePort", Form::ONE_CHOICE, {{"--port", "1-1.4"}}, "", "1-1.4", {"1-1.4"}, ""},
        OptionsCase{"OneBoth", Form::ONE_CHOICE, {{"--port", "1-1"}, {"--serial", "SN-1"}}, "", "", {}, kBothSettings},
        OptionsCase{
            "OnePortTwice", Form::ONE_CHOICE, {{"--port", "1-1"}, {"--port", "1-2"}}, "", "", {}, kBothSettings},
        OptionsCase{"OneSerialTwice",
                    Form::ONE_CHOICE,
                    {{"--serial", "SN-1"}, {"--serial", "SN-1"}},
                    "",
                    "",
                    {},
                    kBothSettings},
        OptionsCase{"OneSerialWithoutValue",
                    Form::ONE_CHOICE,
                    {{"--serial", nullptr}},
                    "",
                    "",
                    {},
                    "--serial: a value is missing"},
        OptionsCase{"OneSecondWithoutValue",
                    Form::ONE_CHOICE,
                    {{"--serial", "SN-1"}, {"--port", ""}},
                    "",
                    "",
                    {},
                    "--port: a value is missing"}),
    [](const testing::TestParamInfo<OptionsCase>& p) { return std::string(p.param.name); });

// The match is exact: case counts, and a value joined with = is not split off, so "--serial=SN-1"
// is no choice option.
TEST(ChoiceOptionsNames, OnlySerialAndPort) {
    for (const char* other : {"--serial=SN-1", "--Port", "-p", "--all", "--list", "", "--"})
        EXPECT_FALSE(KeypadChoiceOptions::IsChoiceOption(other)) << other;
}

// Derives the path from the port, so that the path a case expects tells which keypad was chosen.
// An empty port stands for one that cannot be read and gives the path "path-".
Keypad InApplication(const std::string& port, const std::string& serialNumber) {
    return {"path-" + port, port, false, serialNumber, "1.0"};
}

// A keypad in its loader has neither serial number nor version here, so it can be chosen by port
// or by default but not by serial number.
Keypad InLoader(const std::string& port) { return {"path-" + port, port, true, "", ""}; }

// The flag makes a refusal start with a capital letter, and the last text is appended only to the
// refusals about unreadable ports. The program's name goes into the hint about --list.
const vexo::ChoiceWords kDownloaderWords{"ZintalDownloaderUtility", true, "; nothing was changed"};
const vexo::ChoiceWords kSettingsWords{"vexo-settings", false, ""};

// One list of attached keypads, one choice and the outcome for both programs. With keepsToPort
// set, the chosen keypad must have a readable port, or it is refused. When a keypad is chosen,
// both texts are empty.
struct ChooserCase {
    const char* name;
    std::vector<Keypad> keypads;
    KeypadChoice choice;
    bool keepsToPort;
    std::string chosenPath;  // empty: refused
    ChoiceRefusal refusal;
    std::string downloaderText;
    std::string settingsText;
};

void PrintTo(const ChooserCase& c, std::ostream* os) { *os << c.name; }

class Chooser : public testing::TestWithParam<ChooserCase> {};

TEST_P(Chooser, ChoosesOneKeypadOrSaysWhyNone) {
    const ChooserCase& c = GetParam();
    const vexo::ChosenKeypad chosen = vexo::ChooseAttachedKeypad(c.keypads, c.choice, c.keepsToPort);
    EXPECT_EQ(chosen.refusal, c.refusal);
    // A refusal carries no keypad, so it is compared as an empty path. No keypad made above has an
    // empty path, since each starts with "path-".
    EXPECT_EQ(chosen.keypad ? chosen.keypad->path : "", c.chosenPath);
    // Both texts are made from the same result, so the programs can differ only in wording, not in
    // which keypad they choose. They are also asked for after a successful choice, where they must
    // be empty.
    EXPECT_EQ(vexo::ChoiceRefusalText(chosen, c.choice, kDownloaderWords), c.downloaderText);
    EXPECT_EQ(vexo::ChoiceRefusalText(chosen, c.choice, kSettingsWords), c.settingsText);
}

// The order matters: without a choice the first keypad is expected, here the one on 1-1.1.
const std::vector<Keypad> kThree = {InApplication("1-1.1", "SN-A"), InApplication("1-1.2", "SN-B"), InLoader("1-1.3")};
// The keypad in its loader sits between the two that share SN-A, so the refusal must count 2 and
// list 1-1.1 and 1-1.3 without it.
const std::vector<Keypad> kShared = {InApplication("1-1.1", "SN-A"), InLoader("1-1.2"), InApplication("1-1.3", "SN-A")};
// One port is readable and one is not. A request for port 1-1.2 matches neither, but the unknown
// port might be that one, so the refusal is PORTS_UNREADABLE and not NONE_FITS.
const std::vector<Keypad> kPortUnknown = {InApplication("1-1.1", "SN-A"), InApplication("", "SN-B")};

// Serial number and port must both fit the same keypad: SN-A with 1-1.3 settles the tie in
// kShared, but SN-A with 1-1.2 fits nothing in kThree, though each is attached. Ports match whole,
// so 1-1.10 does not find 1-1.1. A serial number with a control byte is matched by its printable
// form, the four characters \x01. With keepsToPort, a first keypad without a port is refused, not
// passed over for the next; without it, the same SN-B is chosen and gives "path-".
INSTANTIATE_TEST_SUITE_P(
    KeypadChoice, Chooser,
    testing::Values(
        ChooserCase{"ByDefault", kThree, {}, true, "path-1-1.1", ChoiceRefusal::NONE, "", ""},
        ChooserCase{"Serial", kThree, {"SN-B", ""}, true, "path-1-1.2", ChoiceRefusal::NONE, "", ""},
        ChooserCase{"SerialInPrintableForm",
                    {InApplication("1-1.1", "SN-A"), InApplication("1-1.2", std::string("SN\x01", 3))},
                    {"SN\\x01", ""},
                    true,
                    "path-1-1.2",
                    ChoiceRefusal::NONE,
                    "",
                    ""},
        ChooserCase{"PortOfKeypadInLoader", kThree, {"", "1-1.3"}, true, "path-1-1.3", ChoiceRefusal::NONE, "", ""},
        ChooserCase{"BothFit", kShared, {"SN-A", "1-1.3"}, true, "path-1-1.3", ChoiceRefusal::NONE, "", ""},
        ChooserCase{"BothOfTwoKeypads",
                    kThree,
                    {"SN-A", "1-1.2"},
                    true,
                    "",
                    ChoiceRefusal::NONE_FITS,
                    "No keypad with the serial number SN-A is attached on USB port 1-1.2 (ZintalDownloaderUtility "
                    "--list shows them)",
                    "no keypad with the serial number SN-A is attached on USB port 1-1.2 (vexo-settings --list "
                    "shows them)"},
        ChooserCase{"SerialOfNone",
                    kThree,
                    {"SN-0000", ""},
                    true,
                    "",
                    ChoiceRefusal::NONE_FITS,
                    "No keypad with the serial number SN-0000 is attached (ZintalDownloaderUtility --list shows them)",
                    "no keypad with the serial number SN-0000 is attached (vexo-settings --list shows them)"},
        ChooserCase{"SerialOfNoKeypadInLoader",
                    {InLoader("1-1.1")},
                    {"SN-A", ""},
                    false,
                    "",
                    ChoiceRefusal::NONE_FITS,
                    "No keypad with the serial number SN-A is attached (ZintalDownloaderUtility --list shows them)",
                    "no keypad with the serial number SN-A is attached (vexo-settings --list shows them)"},
        ChooserCase{"SerialShared",
                    kShared,
                    {"SN-A", ""},
                    false,
                    "",
                    ChoiceRefusal::SERIAL_NUMBER_SHARED,
                    "2 keypads have the serial number SN-A, on USB ports 1-1.1, 1-1.3: choose one with --port",
                    "2 keypads have the serial number SN-A, on USB ports 1-1.1, 1-1.3: choose one with --port"},
        ChooserCase{"UnknownPort",
                    kThree,
                    {"", "1-1.10"},
                    true,
                    "",
                    ChoiceRefusal::NONE_FITS,
                    "No keypad is attached on USB port 1-1.10 (ZintalDownloaderUtility --list shows them)",
                    "no keypad is attached on USB port 1-1.10 (vexo-settings --list shows them)"},
        ChooserCase{"PortAmongUnreadablePorts",
                    kPortUnknown,
                    {"", "1-1.2"},
                    false,
                    "",
                    ChoiceRefusal::PORTS_UNREADABLE,
                    "The USB ports of the attached keypads cannot be read, so none can be chosen by its port; nothing "
                    "was changed",
                    "the USB ports of the attached keypads cannot be read, so none can be chosen by its port"},
        ChooserCase{"SerialOnUnreadablePort",
                    kPortUnknown,
                    {"SN-B", ""},
                    true,
                    "",
                    ChoiceRefusal::PORT_UNREADABLE,
                    "The USB port of the keypad with the serial number SN-B cannot be read, so this run could not keep "
                    "to it; nothing was changed",
                    "the USB port of the keypad with the serial number SN-B cannot be read, so this run could not keep "
                    "to it"},
        ChooserCase{"ByDefaultOnUnreadablePort",
                    {InApplication("", "SN-B"), InApplication("1-1.1", "SN-A")},
                    {},
                    true,
                    "",
                    ChoiceRefusal::PORT_UNREADABLE,
                    "The USB port of the keypad cannot be read, so this run could not keep to it; nothing was changed",
                    "the USB port of the keypad cannot be read, so this run could not keep to it"},
        ChooserCase{"SerialOnUnreadablePortOpenedByPath",
                    kPortUnknown,
                    {"SN-B", ""},
                    false,
                    "path-",
                    ChoiceRefusal::NONE,
                    "",
                    ""},
        ChooserCase{"NoneAttachedBySerial",
                    {},
                    {"SN-A", ""},
                    true,
                    "",
                    ChoiceRefusal::NONE_FITS,
                    "No keypad with the serial number SN-A is attached (ZintalDownloaderUtility --list shows them)",
                    "no keypad with the serial number SN-A is attached (vexo-settings --list shows them)"},
        ChooserCase{"NoneAttachedByPort",
                    {},
                    {"", "1-1.1"},
                    true,
                    "",
                    ChoiceRefusal::NONE_FITS,
                    "No keypad is attached on USB port 1-1.1 (ZintalDownloaderUtility --list shows them)",
                    "no keypad is attached on USB port 1-1.1 (vexo-settings --list shows them)"},
        ChooserCase{"NoneAttachedByDefault",
                    {},
                    {},
                    true,
                    "",
                    ChoiceRefusal::NONE_FITS,
                    "No keypad is attached (ZintalDownloaderUtility --list shows them)",
                    "no keypad is attached (vexo-settings --list shows them)"}),
    [](const testing::TestParamInfo<ChooserCase>& p) { return std::string(p.param.name); });

}  // namespace
