// Whole firmware updates: ZintalDownloaderUtility run as a process against
// the virtual keypad, its standard output compared byte for byte (the local
// time of the loader banner masked), its exit code and the keypad's state
// afterwards checked.
#include <fstream>
#include <regex>

#include "ProgramFixture.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;

const std::string kAfterUpgrade = "Device Information after firmware upgrade: \r\n";
const std::string kAfterRestore = "Device Information after values restored: \r\n";
const std::string kLaunchBanner =
    "\n------------------------------------------\n"
    "BSL Scripting application 1.06\n"
    "The local time is: hh:mm on dd.mm.yyyy\n"
    "------------------------------------------\n";
const std::string kLauncherReady = kLaunchBanner + "Password Sent Successfully\r\nSending RAM BSL \r\n";

std::string MaskLocalTime(const std::string& out)
{
    static const std::regex time("The local time is: [0-9]{2}:[0-9]{2} on [0-9]{2}\\.[0-9]{2}\\.[0-9]{4}\n");
    return std::regex_replace(out, time, "The local time is: hh:mm on dd.mm.yyyy\n");
}

std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string Block(const std::string& title, const vexosim::Settings& s, const std::string& version)
{
    std::string codes;
    for (const std::uint8_t code : s.code_table) codes += " " + Hex(code) + " ";
    return kRule + title + "leds for jack IN " + Hex(s.led_state_jack_in) + "\r\nleds for jack OUT " +
           Hex(s.led_state_jack_out) + "\r\nLed DIM for jack OUT " + Hex(s.dim_state_jack_out) +
           "\r\nLed DIM for jack IN " + Hex(s.dim_state_jack_in) + "\r\nLed Brightness " + Hex(s.led_level) +
           "\r\nKeypad Table " + Hex(s.keypad_table) + "\r\nKeycode values : \r\n" + codes + "\r\nVersion Number " +
           version + "\r\nSerial Number " + s.serial_number + "\r\n" + kRule;
}

std::string Restored(const vexosim::Settings& s)
{
    return "Restore all the values back \r\n"
           " Successful in setting for LED JACK IN STATE led_state_jack_in " + Hex(s.led_state_jack_in) +
           " dim_state_jack_in " + Hex(s.dim_state_jack_in) + " \r\n"
           " Successful in setting for LED JACK OUT STATE led_state_jack_out " + Hex(s.led_state_jack_out) +
           " dim_state_jack_out " + Hex(s.dim_state_jack_out) + " \r\n"
           " Successful in SetLedLevel " + Hex(s.led_level) + "\r\n"
           " Successful in LoadCodeTable\r\n"
           " Successful in SetKeypadTable " + Hex(s.keypad_table) + "\r\n"
           " Successful in setting serial number " + s.serial_number + "\r\n"
           " Successful in write to flash\r\n";
}

// The transfer after a launch, on a keypad whose loader wiped its flash.
std::string Transfer(const std::string& file)
{
    return "Sending " + file + "\r\nFirmware Sent\r\nVerifying memory\r\nMemory successfully verified\r\n"
           "Resetting Device...\r\nStarting application\r\n";
}

// Settings as the keypad holds them, without the jack status, which the
// update neither reads back nor restores.
vexosim::Settings WithoutJack(vexosim::Settings s)
{
    s.jack_status = 0;
    return s;
}

class Update : public Program {
protected:
    // A keypad running the older sample firmware with KnownSettings stored.
    vexosim::Device KeypadRunningOldFirmware()
    {
        vexosim::Device device =
            vexosim::Device::CreateWithFirmware((directory / "keypad").string(), vexosim::ReadTiTxtFile(kOld));
        device.StoreSettings(KnownSettings());
        return device;
    }

    ProcessResult RunUpdate(const std::vector<std::string>& extra = {}, std::function<bool()> killWhen = {})
    {
        std::vector<std::string> arguments = {"-p", "ZINTAL", "-f", kNew};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ProcessResult result = RunDownloader(arguments, {"keypad"}, std::move(killWhen));
        result.out = MaskLocalTime(result.out);
        return result;
    }

    // The head of a run that captures KnownSettings and switches the keypad.
    std::string CapturedAndSwitched()
    {
        return kBanner + kProbeApplication + library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
               Block(kBefore, KnownSettings(), "1.0") + "Please wait, starting BSL\r\nSuccessfully started BSL\r\n" +
               kDispose;
    }

    void ExpectNewFirmwareWithSettings(const vexosim::Device& device, const vexosim::Settings& settings)
    {
        EXPECT_EQ(device.mode(), vexosim::Mode::Application);
        EXPECT_EQ(device.firmware_version(), "2.0");
        EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew)), std::nullopt);
        EXPECT_EQ(WithoutJack(device.stored_settings()), WithoutJack(settings));
    }

    void ReadLibraryLines() { library = LibraryConnects("keypad"); }

    std::string library;
};

TEST_F(Update, KeepsTheSettingsOfTheKeypad)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    const ProcessResult result = RunUpdate();
    vexosim::Settings factory = vexosim::FactorySettings();
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + Transfer(kNew) + library +
                              Block(kAfterUpgrade, factory, "2.0") + Restored(KnownSettings()) +
                              "Read device info after restoring the values\r\n" +
                              Block(kAfterRestore, KnownSettings(), "2.0") + kDispose);
    EXPECT_EQ(result.exitCode, 1);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

// The run backs up the settings it captured, in the state directory, and
// says nothing about it: its output is the same byte for byte.
TEST_F(Update, BacksUpTheCapturedSettingsSilently)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    const ProcessResult result = RunUpdate();
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + Transfer(kNew) + library +
                              Block(kAfterUpgrade, vexosim::FactorySettings(), "2.0") + Restored(KnownSettings()) +
                              "Read device info after restoring the values\r\n" +
                              Block(kAfterRestore, KnownSettings(), "2.0") + kDispose);
    EXPECT_EQ(result.exitCode, 1);
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(directory / "state" / "vexo")) backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1U);
    EXPECT_TRUE(backups[0].filename().string().ends_with("-SN-4711.json")) << backups[0];
    std::ifstream in(backups[0]);
    const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(document.find("\"serial_number\": \"SN-4711\",\n  \"led_level\": 31,"), std::string::npos) << document;
}

TEST_F(Update, KeypadAlreadyInItsLoaderGetsTheDefaults)
{
    const vexosim::Device device = vexosim::Device::CreateBlank((directory / "keypad").string());
    const ProcessResult result = RunUpdate({"-e", "0"});
    const vexosim::Settings factory = vexosim::FactorySettings();
    const std::string connects = "called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\n"
                                 "manufacture Vexo\r\nproduct Vexo Keypad\r\nConnected\r\n";
    EXPECT_EQ(result.out, kBanner + kProbeLoader + "No previous firmware installed, BSL already started\r\n" +
                              kLauncherReady + "Erasing memory segments \r\n" + Transfer(kNew) + connects +
                              Block(kAfterUpgrade, factory, "2.0") +
                              "Previous firmware was not installed, only defaults values are used\r\n"
                              "Read device info after restoring the values\r\n" +
                              Block(kAfterRestore, factory, "2.0") + kDispose);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(device.mode(), vexosim::Mode::Application);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew), false), std::nullopt);
}

TEST_F(Update, ACaptureWithoutSettingsRestoresNothing)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    device.AddFault({vexosim::Fault::NoAnswer, 1, 1});
    const ProcessResult result = RunUpdate({"-e", "0"});
    const vexosim::Settings factory = vexosim::FactorySettings();
    EXPECT_EQ(result.out, kBanner + kProbeApplication + library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
                              "Unable to get the current version number\r\n"
                              "Please wait, starting BSL\r\nSuccessfully started BSL\r\n" +
                              kDispose + kLauncherReady + Transfer(kNew) + library +
                              Block(kAfterUpgrade, factory, "2.0") +
                              "Previous firmware was not installed, only defaults values are used\r\n"
                              "Read device info after restoring the values\r\n" +
                              Block(kAfterRestore, factory, "2.0") + kDispose);
    EXPECT_EQ(result.exitCode, 1);
    ExpectNewFirmwareWithSettings(device, factory);
}

TEST_F(Update, NoAttemptsLeaveTheKeypadInItsLoaderForTheNextRun)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    const ProcessResult first = RunUpdate({"-r", "0", "-e", "0"});
    EXPECT_EQ(first.out, CapturedAndSwitched() + "ERROR: Unable to load firmware.....\r\n");
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(device.mode(), vexosim::Mode::RomLoader);

    const ProcessResult second = RunUpdate({"-e", "0"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.out.find("No previous firmware installed, BSL already started\r\n"), std::string::npos);
    EXPECT_EQ(device.firmware_version(), "2.0");
}

// Both attempts meet a loader that reports another version; between them the
// run checks where the keypad is. A second run, with the loader mended,
// finishes the update.
TEST_F(Update, TwoFailedAttemptsThenASecondRunRecovers)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    device.AddFault({vexosim::Fault::OtherVersion, 0, -1, 0, vexosim::FaultScope::Loader});
    const ProcessResult first = RunUpdate({"-e", "0"});
    const std::string failedAttempt =
        kLauncherReady + "Failed to read data from RAM BSL\r\nUnsuccessful in starting the BSL. Restarting. \r\n" +
        kLauncherReady + "Failed to read data from RAM BSL\r\nUnsuccessful in erassing memeory...quitting \r\n";
    const std::string recovery = kProbeLoader + kProbeLoader + "BSL already started\r\n";
    EXPECT_EQ(first.out, CapturedAndSwitched() + failedAttempt +
                             "Failed to Download firmware, trying again retry count: 1\r\n" + recovery +
                             failedAttempt + "Failed to Download firmware, trying again retry count: 0\r\n" +
                             recovery + "ERROR: Unable to load firmware.....\r\n");
    EXPECT_EQ(first.exitCode, 0);

    device.ClearFaults();
    const ProcessResult second = RunUpdate({"-e", "0"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew)), std::nullopt);
}

TEST_F(Update, ASilentNewFirmwareFailsTheRun)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    device.AddFault({vexosim::Fault::NoAnswer, 1, -1, 1});
    const ProcessResult result = RunUpdate({"-e", "0"});
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + Transfer(kNew) + library +
                              "Device may not have started, please re-load firmware again.\r\n" + kDispose);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(device.firmware_version(), "2.0");
}

TEST_F(Update, FailedSettersAreReportedAndTheRunStillSucceeds)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    for (int code : {2, 3, 5, 7, 9, 14}) device.AddFault({vexosim::Fault::FailWrite, code, -1});
    const ProcessResult result = RunUpdate({"-e", "0"});
    const vexosim::Settings factory = vexosim::FactorySettings();
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + Transfer(kNew) + library +
                              Block(kAfterUpgrade, factory, "2.0") +
                              "Restore all the values back \r\n"
                              "SetLedJackState JACKIN failed 1 \r\n"
                              "SetLedJackState JACKOUT failed 1 \r\n"
                              "SetLedLevel failed 1 \r\n"
                              "LoadCodeTable failed 1 \r\n"
                              "SetKeypadTable failed 1 \r\n"
                              "SetSerialNumber failed 1 \r\n"
                              "WriteDefaultToFlash failed 1 \r\n"
                              "Read device info after restoring the values\r\n" +
                              Block(kAfterRestore, factory, "2.0") + kDispose);
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(Update, AFailedFinalReadStillSucceeds)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    device.AddFault({vexosim::Fault::NoAnswer, 1, -1, 2});
    const ProcessResult result = RunUpdate({"-e", "0"});
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + Transfer(kNew) + library +
                              Block(kAfterUpgrade, vexosim::FactorySettings(), "2.0") + Restored(KnownSettings()) +
                              "Read device info after restoring the values\r\n"
                              "Unable to get device info after restoring values\r\n" + kDispose);
    EXPECT_EQ(result.exitCode, 1);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

// Files that cannot be used are refused before the keypad is touched.
TEST_F(Update, UnusableFilesLeaveTheKeypadAlone)
{
    struct Case {
        const char* name;
        const char* text;
        std::string message;
    };
    const vexosim::Device device = KeypadRunningOldFirmware();
    for (const Case& c :
         {Case{"bad.txt", "@4400\r\n0G 11\r\nq",
               "is not a valid TI-TXT file: line 2: not a hexadecimal byte; nothing was changed on the device\r\n"},
          Case{"empty.txt", "@4400\r\nq", "holds no data; nothing was changed on the device\r\n"},
          Case{"ram.txt", "@2400\r\n00 11\r\nq",
               "has data outside the keypad's flash (section at 0x2400); nothing was changed on the device\r\n"}}) {
        const std::string file = (directory / c.name).string();
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fputs(c.text, f);
        std::fclose(f);
        const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-f", file}, {"keypad"});
        EXPECT_EQ(result.out, kBanner + "Firmware file " + file + " " + c.message) << c.name;
        EXPECT_EQ(result.exitCode, 0) << c.name;
    }
    EXPECT_EQ(device.mode(), vexosim::Mode::Application);
    EXPECT_TRUE(device.report_log().empty());
}

// The keypad vanishes in the middle of the firmware write and stays away:
// the run fails. Plugged in again, it comes up in its ROM loader and a second
// run finishes the update.
TEST_F(Update, UnplugDuringTheWriteThenASecondRunRecovers)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    device.AddFault({vexosim::Fault::UnplugOnCommand, 0x1B, 1, 800, vexosim::FaultScope::Loader});
    const ProcessResult first = RunUpdate({"-e", "0"});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_NE(first.out.find("Memory verification error\r\n"), std::string::npos);
    EXPECT_NE(first.out.find("ERROR: Unable to load firmware.....\r\n"), std::string::npos);

    device.Plug();
    const ProcessResult second = RunUpdate({"-e", "0"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.out.find("No previous firmware installed, BSL already started\r\n"), std::string::npos);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew)), std::nullopt);
}

// The program is killed while it writes the firmware; the next run finds the
// keypad in its loader and finishes the update.
TEST_F(Update, AKilledRunIsRecoveredByTheNext)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    const ProcessResult first = RunUpdate({"-e", "0"}, [&device] {
        return device.mode() == vexosim::Mode::RamLoader && device.report_log().size() > 400;
    });
    EXPECT_TRUE(first.killed);
    const ProcessResult second = RunUpdate({"-e", "0"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew), false), std::nullopt);
}

TEST_F(Update, AKeypadThatMayNotBeOpenedIsNamedWithTheFix)
{
    vexosim::Device device = KeypadRunningOldFirmware();
    device.AddFault({vexosim::Fault::FailOpen, 0, -1});
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-v"}, {"keypad"});
    EXPECT_EQ(result.exitCode, 0);
    const std::string hint = "The keypad (VID 2047 PID 9bf) is attached but this user may not open it";
    const std::size_t at = result.out.find(hint);
    ASSERT_NE(at, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(hint, at + 1), std::string::npos);
    EXPECT_LT(result.out.find("Unable to connected to VID 2047 PID 9bf\r\n"), at);
    EXPECT_NE(result.out.find("70-vexo-keypad.rules"), std::string::npos);
    EXPECT_NE(result.out.find("Unable to Initialise device and start BSL\r\n"), std::string::npos);
}

}  // namespace
