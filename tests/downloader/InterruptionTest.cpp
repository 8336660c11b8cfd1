// Updates disturbed from outside: another keypad swapped in on the chosen
// keypad's port (early, while it waits in its loader, and late, while it
// restarts into the new firmware), a stale mark of another keypad, a keypad
// in its loader that no mark names, two keypads with one serial number, and
// runs killed at each stage that the next run must finish.
#include <fstream>

#include "ProgramFixture.h"
#include "document/SettingsDocument.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;

vexosim::Settings SettingsWithSerial(const std::string& serial, std::uint8_t level) {
    vexosim::Settings settings = KnownSettings();
    settings.serial_number = serial;
    settings.led_level = level;
    return settings;
}

// The settings document of keypad SN-3.
std::string OtherKeypadsBackup() {
    DEVICE_INFO other;
    other.serial_number = "SN-3";
    other.led_level = 1;
    return vexo::FormatSettingsDocument(other);
}

class Interruptions : public Program {
protected:
    // A keypad on the old firmware with its own settings.
    vexosim::Device KeypadWithSerial(const std::string& name, const std::string& serial, std::uint8_t level = 5) {
        vexosim::Device keypad =
            vexosim::Device::CreateWithFirmware((directory / name).string(), vexosim::ReadTiTxtFile(kOld));
        keypad.StoreSettings(SettingsWithSerial(serial, level));
        keypad.ClearReportLog();
        return keypad;
    }
    ProcessResult Update(const std::vector<std::string>& states, std::vector<std::string> extra = {},
                         std::function<bool()> during = {}) {
        std::vector<std::string> arguments = {"-p", "ZINTAL", "-f", kNew, "-r", "1", "-e", "0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunDownloader(arguments, states, std::move(during));
    }
    fs::path Folder() const { return directory / "state" / "vexo"; }
    std::vector<std::string> Marks() const {
        std::vector<std::string> marks;
        if (!fs::is_directory(Folder())) return marks;
        for (const auto& entry : fs::directory_iterator(Folder()))
            if (entry.path().filename().string().starts_with("update-interrupted-"))
                marks.push_back(entry.path().filename().string());
        std::sort(marks.begin(), marks.end());
        return marks;
    }
    // The keypad was asked for its status at most.
    static void ExpectOnlyAsked(const vexosim::Device& keypad) {
        for (const std::vector<std::uint8_t>& report : keypad.report_log())
            EXPECT_EQ(std::vector<std::uint8_t>(report.begin(), report.begin() + 5),
                      (std::vector<std::uint8_t>{0x3F, 0x40, 0x02, '0', '1'}))
                << keypad.path();
    }
};

struct Swap {
    const char* name;
    bool late;  // while the chosen keypad restarts into the new firmware, else while it waits in its loader
    std::vector<std::string> options;
};

void PrintTo(const Swap& swap, std::ostream* out) { *out << swap.name; }

class Swaps : public Interruptions, public testing::WithParamInterface<Swap> {};

// Another keypad plugged into the chosen keypad's port is told apart by its
// serial number: the run touches it no further, says so and fails.
TEST_P(Swaps, AnotherKeypadOnThePortIsLeftAsItIs) {
    const Swap& swap = GetParam();
    vexosim::Device chosen = KeypadWithSerial("keypad", "SN-2");
    chosen.SetReenumerationDelay(std::chrono::milliseconds(400));
    bool swapped = false;
    const auto swapIn = [&] {
        vexosim::Device other =
            vexosim::Device::CreateWithFirmware((directory / "keypad").string(), vexosim::ReadTiTxtFile(kOld));
        other.StoreSettings(SettingsWithSerial("SN-4", 9));
        other.ClearReportLog();
        swapped = true;
    };
    const ProcessResult result = Update({"keypad"}, swap.options, [&] {
        if (swapped) return false;
        if (swap.late ? chosen.mode() == vexosim::Mode::Application && chosen.firmware_version() == "2.0" &&
                            chosen.enumerated_product_id() == 0
                      : chosen.enumerated_product_id() == vexosim::kLoaderProductId)
            swapIn();
        return false;
    });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    const std::string step =
        swap.late ? "reconnecting to the restarted keypad" : "bringing the keypad back into its loader";
    EXPECT_NE(lastCauses.find("ZintalDownloaderUtility: " + step +
                              ": the keypad on USB port 1-1.1 says its serial number is \"SN-4\", not \"SN-2\": it "
                              "is another keypad than this run's, and it is left as it is\n"),
              std::string::npos)
        << lastCauses;
    const vexosim::Device other((directory / "keypad").string());
    EXPECT_EQ(other.mode(), vexosim::Mode::Application);
    EXPECT_EQ(other.firmware_version(), "1.0");
    EXPECT_EQ(other.stored_settings(), SettingsWithSerial("SN-4", 9));
    ExpectOnlyAsked(other);
    // The chosen keypad's update stays marked.
    EXPECT_EQ(Marks(), std::vector<std::string>{"update-interrupted-SN-2@1-1.1"});
}

INSTANTIATE_TEST_SUITE_P(EarlyAndLate, Swaps,
                         testing::Values(Swap{"EarlyBySerial", false, {"--serial", "SN-2"}},
                                         Swap{"EarlyWatching", false, {"--watch"}},
                                         Swap{"LateBySerial", true, {"--serial", "SN-2"}},
                                         Swap{"LateByDefault", true, {}}, Swap{"LateWatching", true, {"--watch"}}),
                         [](const testing::TestParamInfo<Swap>& swap) { return std::string(swap.param.name); });

// A mark that another keypad left on this port does not stop this keypad's
// backup, and its settings are its own afterwards.
TEST_F(Interruptions, AStaleMarkOfAnotherKeypadChangesNothing) {
    vexosim::Device keypad = KeypadWithSerial("keypad", "SN-2");
    fs::create_directories(Folder());
    std::ofstream(Folder() / "settings-20260101T000000.000Z-SN-3@1-1.1.json") << OtherKeypadsBackup();
    std::ofstream(Folder() / "update-interrupted-SN-3@1-1.1") << "settings-20260101T000000.000Z-SN-3@1-1.1.json";
    const ProcessResult result = Update({"keypad"}, {"--watch"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(keypad.firmware_version(), "2.0");
    EXPECT_EQ(WithoutJack(keypad.stored_settings()), WithoutJack(SettingsWithSerial("SN-2", 5)));
    EXPECT_EQ(Marks(), std::vector<std::string>{"update-interrupted-SN-3@1-1.1"});
    std::size_t own = 0;
    for (const auto& entry : fs::directory_iterator(Folder()))
        own += entry.path().string().ends_with("-SN-2@1-1.1.json");
    EXPECT_EQ(own, 1U);
}

// A keypad in its loader on a port that other keypads' backups name but no
// mark does: no backup is named as its own, and no mark is left, also by a
// version-only run.
TEST_F(Interruptions, AKeypadInItsLoaderThatNoMarkNamesGetsNoBackupOfAnother) {
    vexosim::Device blank = vexosim::Device::CreateBlank((directory / "keypad").string());
    fs::create_directories(Folder());
    const fs::path backup = Folder() / "settings-20260101T000000.000Z-SN-3@1-1.1.json";
    std::ofstream(backup) << OtherKeypadsBackup();
    outputOnTerminal = true;
    const ProcessResult version = RunDownloader({"-p", "ZINTAL", "-v"}, {"keypad"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(Marks(), std::vector<std::string>{});
    blank.AddFault({vexosim::Fault::UnplugAfterRamLoader, 0x17, 1, 0, vexosim::FaultScope::Loader});
    const ProcessResult failed = Update({"keypad"});
    EXPECT_EQ(failed.exitCode, 0);
    EXPECT_EQ(failed.out.find("The newest backup of the keypad's settings is"), std::string::npos) << failed.out;
    EXPECT_NE(failed.out.find("No backup is known to be this keypad's own; it may be one of " + backup.string() +
                              "; to write one back: vexo-settings --port 1-1.1 import FILE\r\n"),
              std::string::npos)
        << failed.out;
    EXPECT_EQ(Marks(), std::vector<std::string>{});
}

// Two keypads with one serial number: --serial names neither, and both
// stay as they are.
TEST_F(Interruptions, ADuplicateSerialNumberIsRefusedWithItsPorts) {
    vexosim::Device first = KeypadWithSerial("first", "SN-2");
    vexosim::Device second = KeypadWithSerial("second", "SN-2");
    const ProcessResult result = Update({"first", "second"}, {"--serial", "SN-2"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              "Zintal Downloader Console Utility Version V1.0\r\n\r\n2 keypads have the serial number SN-2, on USB "
              "ports 1-1.1, 1-1.2: choose one with --port\r\n");
    for (const vexosim::Device* keypad : {&first, &second}) {
        ExpectOnlyAsked(*keypad);
        EXPECT_EQ(keypad->firmware_version(), "1.0");
    }
}

struct Stop {
    const char* name;
    std::function<bool(const vexosim::Device&)> when;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class Stops : public Interruptions, public testing::WithParamInterface<Stop> {};

// A run killed at each stage leaves its mark; the next plain run ends with
// the keypad on the new firmware and its own settings, says on standard
// error that it finished an interrupted update, and removes the mark.
TEST_P(Stops, TheNextRunFinishesTheJob) {
    vexosim::Device keypad = KeypadWithSerial("keypad", "SN-2");
    const ProcessResult first = Update({"keypad"}, {}, [&] { return GetParam().when(keypad); });
    EXPECT_TRUE(first.killed);
    EXPECT_EQ(Marks(), std::vector<std::string>{"update-interrupted-SN-2@1-1.1"});
    if (keypad.enumerated_product_id() == 0) keypad.Plug();
    const ProcessResult second = Update({"keypad"}, {"--watch"});
    EXPECT_EQ(second.exitCode, 1) << second.out;
    EXPECT_EQ(keypad.firmware_version(), "2.0");
    EXPECT_EQ(WithoutJack(keypad.stored_settings()), WithoutJack(SettingsWithSerial("SN-2", 5)));
    EXPECT_EQ(Marks(), std::vector<std::string>{});
    EXPECT_NE(lastCauses.find("an earlier update of the keypad on USB port 1-1.1 was interrupted"), std::string::npos)
        << lastCauses;
}

INSTANTIATE_TEST_SUITE_P(Stages, Stops,
                         testing::Values(Stop{"InTheRomLoader",
                                              [](const vexosim::Device& k) {
                                                  return k.mode() == vexosim::Mode::RomLoader &&
                                                         k.enumerated_product_id() == vexosim::kLoaderProductId;
                                              }},
                                         Stop{"InTheRamLoader",
                                              [](const vexosim::Device& k) {
                                                  return k.mode() == vexosim::Mode::RamLoader;
                                              }},
                                         Stop{"OnTheNewFirmware",
                                              [](const vexosim::Device& k) {
                                                  return k.mode() == vexosim::Mode::Application &&
                                                         k.firmware_version() == "2.0" &&
                                                         k.enumerated_product_id() != 0;
                                              }}),
                         [](const testing::TestParamInfo<Stop>& stop) { return std::string(stop.param.name); });

}  // namespace
