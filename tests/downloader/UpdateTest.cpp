// Whole firmware updates: ZintalDownloaderUtility run as a process against
// the virtual keypad, its standard output compared byte for byte (the local
// time of the loader banner masked), its exit code and the keypad's state
// afterwards checked.
#include "ProgramFixture.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;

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

// A node that this user may not write, as hidraw's default mode leaves it.
TEST_F(Update, AKeypadThatMayNotBeOpenedIsNamedWithTheFix)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as another user";
    vexosim::Device device = KeypadRunningOldFirmware();
    const ProcessResult result = RunDownloaderUnprivileged({"-p", "ZINTAL", "-v"}, {"keypad"});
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
