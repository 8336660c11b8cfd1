// Several keypads attached: ZintalDownloaderUtility lists them, chooses one
// by default, by serial number or by USB port, and keeps to it through the
// whole update, also when other keypads are plugged in meanwhile.
#include "ProgramFixture.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;

// The serial number alone is not the only difference: the LED level is set too, so that settings
// written back to the wrong keypad can show in more than one field.
vexosim::Settings SettingsWithSerial(const std::string& serial) {
    vexosim::Settings settings = KnownSettings();
    settings.serial_number = serial;
    settings.led_level = 0x05;
    return settings;
}

// The tests address the keypads by index, 0 to 2, and the utility by port. The port comes from the
// order in which the names are handed to RunDownloader, so index 0 is 1-1.1 only in runs made
// through RunWithAll.
class Keypads : public Program {
protected:
    // Three keypads: on port 1-1.1 one running the old firmware with
    // KnownSettings, on 1-1.2 one in its ROM loader, on 1-1.3 one with
    // another serial number.
    void SetUp() override {
        Program::SetUp();
        keypads.push_back(
            vexosim::Device::CreateWithFirmware((directory / "first").string(), vexosim::ReadTiTxtFile(kOld)));
        keypads.back().StoreSettings(KnownSettings());
        keypads.push_back(vexosim::Device::CreateBlank((directory / "blank").string()));
        keypads.push_back(
            vexosim::Device::CreateWithFirmware((directory / "third").string(), vexosim::ReadTiTxtFile(kOld)));
        keypads.back().StoreSettings(SettingsWithSerial("SN-0815"));
        // ExpectUntouched goes through the whole log, so what the preparation may have left there
        // has to go first.
        for (vexosim::Device& k : keypads) k.ClearReportLog();
    }

    // The names are the file names given in SetUp, and their order decides the ports.
    ProcessResult RunWithAll(std::vector<std::string> arguments, std::function<bool()> during = {}) {
        return RunDownloader(arguments, {"first", "blank", "third"}, std::move(during));
    }

    // Asked for its status at most (the choice by serial number reads it).
    void ExpectUntouched(std::size_t index, vexosim::Mode mode) {
        // An empty log passes too. Any report that does not begin with these five bytes fails, so
        // one command to the wrong keypad is enough. Each logged report must have at least five
        // bytes for the comparison.
        const vexosim::Device& k = keypads[index];
        for (const std::vector<std::uint8_t>& report : k.report_log())
            EXPECT_EQ(std::vector<std::uint8_t>(report.begin(), report.begin() + 5),
                      (std::vector<std::uint8_t>{0x3F, 0x40, 0x02, '0', '1'}))
                << k.path();
        EXPECT_EQ(k.mode(), mode) << k.path();
    }

    // The tests hold references to its elements, so nothing may be added to it after SetUp.
    std::vector<vexosim::Device> keypads;
};

// Keypads with a boot keyboard interface beside their own, in either order,
// are listed once each.
TEST_F(Keypads, ListShowsCompositeKeypadsOnceEach) {
    keypads[0].SetInterfaceLayout(vexosim::InterfaceLayout::KeyboardFirst);
    keypads[2].SetInterfaceLayout(vexosim::InterfaceLayout::VendorFirst);
    const ProcessResult table = RunWithAll({"--list"});
    EXPECT_EQ(table.out,
              "1-1.1\tapplication\tSN-4711\t1.0\n"
              "1-1.2\tloader\t-\t-\n"
              "1-1.3\tapplication\tSN-0815\t1.0\n");
    // 1 is the exit code of success here, for a list as for a finished update; the refused options
    // below end with 0.
    EXPECT_EQ(table.exitCode, 1);
}

TEST_F(Keypads, ListShowsEachKeypadWithItsPortModeSerialAndVersion) {
    const ProcessResult table = RunWithAll({"--list"});
    EXPECT_EQ(table.out,
              "1-1.1\tapplication\tSN-4711\t1.0\n"
              "1-1.2\tloader\t-\t-\n"
              "1-1.3\tapplication\tSN-0815\t1.0\n");
    EXPECT_EQ(table.exitCode, 1);
    const ProcessResult json = RunWithAll({"--list", "--json"});
    // What the table shows as a dash is null here, so that a keypad without a serial number cannot
    // be mistaken for one whose serial number is a dash.
    EXPECT_EQ(json.out,
              "[\n"
              "  {\n    \"firmware_version\": \"1.0\",\n    \"mode\": \"application\",\n    \"port\": \"1-1.1\",\n"
              "    \"serial_number\": \"SN-4711\"\n  },\n"
              "  {\n    \"firmware_version\": null,\n    \"mode\": \"loader\",\n    \"port\": \"1-1.2\",\n"
              "    \"serial_number\": null\n  },\n"
              "  {\n    \"firmware_version\": \"1.0\",\n    \"mode\": \"application\",\n    \"port\": \"1-1.3\",\n"
              "    \"serial_number\": \"SN-0815\"\n  }\n"
              "]\n");
    // Both lists have run by now. Reading serial number and version must not have switched any
    // keypad into or out of its loader.
    for (std::size_t i = 0; i < keypads.size(); ++i)
        EXPECT_EQ(keypads[i].mode(), i == 1 ? vexosim::Mode::RomLoader : vexosim::Mode::Application);
}

// The keypads are asked at once: four that never answer their status
// cost one time-out (3 s), not four one after another (12 s).
TEST_F(Keypads, ListAsksTheKeypadsAtOnce) {
    for (const char* name : {"fourth", "fifth"})
        keypads.push_back(
            vexosim::Device::CreateWithFirmware((directory / name).string(), vexosim::ReadTiTxtFile(kOld)));
    for (vexosim::Device& k : keypads) k.AddFault({vexosim::Fault::NoAnswer, 1});
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult table = RunDownloader({"--list"}, {"first", "blank", "third", "fourth", "fifth"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
    EXPECT_EQ(table.out,
              "1-1.1\tapplication\t-\t-\n"
              "1-1.2\tloader\t-\t-\n"
              "1-1.3\tapplication\t-\t-\n"
              "1-1.4\tapplication\t-\t-\n"
              "1-1.5\tapplication\t-\t-\n");
    EXPECT_EQ(table.exitCode, 1);
}

TEST_F(Keypads, OptionsThatChooseNoKeypadStopBeforeAnyIsTouched) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const std::string banner = "Zintal Downloader Console Utility Version V1.0\r\n\r\n";
    // Port 1-1.10 begins with the text of the attached 1-1.1, so it is refused only if the whole
    // port is compared. The banner comes first where the options are sound but no keypad matches;
    // options that contradict each other are reported without it.
    for (const Case& c : {
             Case{{"--serial", "SN-0000"},
                  banner + "No keypad with the serial number SN-0000 is attached (ZintalDownloaderUtility --list "
                           "shows them)\r\n"},
             Case{{"--port", "1-1.10"},
                  banner + "No keypad is attached on USB port 1-1.10 (ZintalDownloaderUtility --list shows them)\r\n"},
             Case{{"--port"}, "--port needs a value\r\n"},
             Case{{"--port", "1-1.1", "--serial", "SN-4711"},
                  "--serial and --port each choose a keypad: give one of them\r\n"},
             Case{{"--port", "1-1.1", "--port", "1-1.1"}, "--port 1-1.1 is given twice\r\n"},
             Case{{"--port", "1-1.1", "--port", "1-1.3", "--serial", "SN-4711"},
                  "--serial and --port each choose a keypad: give one of them\r\n"},
             Case{{"--all", "--port", "1-1.1"}, "--all chooses every keypad: give it without --serial and --port\r\n"},
             Case{{"--serial", "SN-4711", "--all"},
                  "--all chooses every keypad: give it without --serial and --port\r\n"},
             Case{{"--json"}, "--json goes with --list\r\n"},
         }) {
        // A complete update command, so that nothing but the choice of keypad can be what stops
        // the run.
        std::vector<std::string> arguments = {"-p", "ZINTAL", "-f", kNew, "-e", "0"};
        // The case's options go last, which leaves a lone --port at the end of the line, without a
        // value.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult result = RunWithAll(arguments);
        EXPECT_EQ(result.out, c.out) << c.arguments[0];
        EXPECT_EQ(result.exitCode, 0) << c.arguments[0];
    }
    // Checked once after all the cases: the logs are not cleared in between, so a report from any
    // of the runs would still be there.
    for (std::size_t i = 0; i < keypads.size(); ++i)
        ExpectUntouched(i, i == 1 ? vexosim::Mode::RomLoader : vexosim::Mode::Application);
}

// The value of -p or -f is never taken for an option of the keypad choice.
TEST_F(Keypads, AValueOfPOrFIsNotAChoice) {
    // Taken as an option, --list would print the table of keypads. As the value of -p it names a
    // product that does not exist, and that message is expected.
    const ProcessResult result = RunWithAll({"-p", "--list", "-v"});
    EXPECT_EQ(result.out, "Zintal Downloader Console Utility Version V1.0\r\n\r\nProduct does not exist\r\n");
}

// The chosen keypad comes back late at each mode change, while another one
// sits in its loader all along: a run that watches waits for the chosen one.
TEST_F(Keypads, AWatchingRunWaitsForTheChosenKeypadOnly) {
    vexosim::Device& chosen = keypads[2];
    // The delay applies to each return to the bus, so the run has to wait it out both on the way
    // into the loader and after the restart. The blank keypad is attached as a loader all that
    // time and would be the one picked by a run that takes any loader.
    chosen.SetReenumerationDelay(std::chrono::milliseconds(1500));
    const ProcessResult result = RunWithAll({"-p", "ZINTAL", "-f", kNew, "--port", "1-1.3", "--watch"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(chosen.firmware_version(), "2.0");
    EXPECT_EQ(WithoutJack(chosen.stored_settings()), WithoutJack(SettingsWithSerial("SN-0815")));
    ExpectUntouched(0, vexosim::Mode::Application);
    ExpectUntouched(1, vexosim::Mode::RomLoader);
}

struct Choice {
    const char* name;
    std::vector<std::string> arguments;
    // An index into keypads, not a port.
    std::size_t chosen;
};

void PrintTo(const Choice& choice, std::ostream* out) { *out << choice.name; }

class KeypadChoice : public Keypads, public testing::WithParamInterface<Choice> {};

// Meanwhile a keypad in its ROM loader is plugged in while the chosen one
// is in its loader, and one in its application once the chosen one runs the
// new firmware: both end exactly as they were.
TEST_P(KeypadChoice, UpdatesTheChosenKeypadAndNoOther) {
    // These two are not part of keypads, since they must not be on the bus when the run starts.
    // They are unplugged first and their logs cleared after that, so any later entry comes from
    // the run.
    vexosim::Device early = vexosim::Device::CreateBlank((directory / "early").string());
    vexosim::Device late =
        vexosim::Device::CreateWithFirmware((directory / "late").string(), vexosim::ReadTiTxtFile(kOld));
    late.StoreSettings(SettingsWithSerial("SN-LATE"));
    early.Unplug();
    late.Unplug();
    early.ClearReportLog();
    late.ClearReportLog();
    vexosim::Device& chosen = keypads[GetParam().chosen];
    std::vector<std::string> arguments = {"-p", "ZINTAL", "-f", kNew, "-e", "0"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());

    // With five names the ports shift: first is on 1-1.2, blank on 1-1.3 and third on 1-1.5. That
    // is why --port 1-1.3 chooses index 1 here, while in RunWithAll it is the third keypad.
    const ProcessResult result = RunDownloader(arguments, {"early", "first", "blank", "late", "third"}, [&] {
        // Called again and again during the run, so the product id is asked first to plug the
        // keypad in only once. When the chosen keypad is the blank one, it is in its loader from
        // the start and this holds at the first call.
        if (chosen.mode() != vexosim::Mode::Application && early.enumerated_product_id() == 0) early.Plug();
        // The mode alone would not do, since the chosen keypad may run its old application before
        // the update. The version and a reset vector that is no longer blank show that the new
        // firmware is the one running.
        if (chosen.mode() == vexosim::Mode::Application && chosen.reset_vector() != 0xFFFF &&
            chosen.firmware_version() == "2.0" && late.enumerated_product_id() == 0)
            late.Plug();
        return false;
    });
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(chosen.firmware_version(), "2.0");
    EXPECT_EQ(chosen.mode(), vexosim::Mode::Application);
    // By index, as in SetUp. The blank keypad had no settings stored, so its serial number is
    // expected to be empty after the update too.
    const char* serialBefore[] = {"SN-4711", "", "SN-0815"};
    EXPECT_EQ(chosen.stored_settings().serial_number, serialBefore[GetParam().chosen]);
    for (std::size_t i = 0; i < keypads.size(); ++i) {
        if (i != GetParam().chosen) ExpectUntouched(i, i == 1 ? vexosim::Mode::RomLoader : vexosim::Mode::Application);
    }
    // Stricter than ExpectUntouched: not even a status read is allowed, because the choice was
    // already made when these two were plugged in.
    EXPECT_TRUE(early.report_log().empty());
    EXPECT_EQ(early.mode(), vexosim::Mode::RomLoader);
    EXPECT_TRUE(late.report_log().empty());
    EXPECT_EQ(late.firmware_version(), "1.0");
    EXPECT_EQ(late.stored_settings(), SettingsWithSerial("SN-LATE"));
}

INSTANTIATE_TEST_SUITE_P(Choices, KeypadChoice,
                         testing::Values(Choice{"ByDefault", {}, 0}, Choice{"BySerial", {"--serial", "SN-0815"}, 2},
                                         Choice{"ByPortInItsLoader", {"--port", "1-1.3"}, 1}),
                         [](const testing::TestParamInfo<Choice>& choice) { return std::string(choice.param.name); });

}  // namespace
