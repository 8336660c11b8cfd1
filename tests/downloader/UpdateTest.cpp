// Whole firmware updates: ZintalDownloaderUtility run as a process against
// the virtual keypad, its standard output compared byte for byte (the local
// time of the loader banner masked), its exit code and the keypad's state
// afterwards checked.
#include <fstream>

#include "ProgramFixture.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;

// The sample image with extra sections (information memory) after its own.
vexosim::FirmwareImage With(const std::string& file, const std::vector<vexosim::FirmwareSection>& extra) {
    vexosim::FirmwareImage image = vexosim::ReadTiTxtFile(file);
    image.sections.insert(image.sections.end(), extra.begin(), extra.end());
    return image;
}

// count bytes from address on, each the one before plus step.
vexosim::FirmwareSection Pattern(std::uint32_t address, std::size_t count, std::uint8_t first, std::uint8_t step) {
    vexosim::FirmwareSection section{address, std::vector<std::uint8_t>(count)};
    for (std::size_t i = 0; i < count; ++i) section.bytes[i] = static_cast<std::uint8_t>(first + i * step);
    return section;
}

// Old settings-like data in information segments D to A (all bits cleared in
// D to B, so that new data there verifies only after an erase).
const std::vector<vexosim::FirmwareSection> kOldInfo = {Pattern(0x1800, 0x180, 0x00, 0x00),
                                                        Pattern(0x1980, 0x80, 0x3C, 0x01)};
// New data for segments B to D, from inside D to inside B.
const vexosim::FirmwareSection kNewInfo = Pattern(0x1810, 0x160, 0x01, 0x07);

class Update : public Program {
protected:
    // A keypad running the older sample firmware, with more sections when
    // given, and with KnownSettings stored.
    vexosim::Device KeypadRunningOldFirmware(const std::vector<vexosim::FirmwareSection>& extra = {}) {
        vexosim::Device device =
            vexosim::Device::CreateWithFirmware((directory / "keypad").string(), With(kOld, extra));
        device.StoreSettings(KnownSettings());
        return device;
    }

    // Writes text as a firmware file in the test's folder and makes it the
    // one that RunUpdate names.
    void UseFirmwareText(const std::string& name, const std::string& text) {
        firmware = (directory / name).string();
        std::FILE* f = std::fopen(firmware.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
        std::fclose(f);
    }

    ProcessResult RunUpdate(const std::vector<std::string>& extra = {}, std::function<bool()> killWhen = {}) {
        std::vector<std::string> arguments = {"-p", "ZINTAL", "-f", firmware};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ProcessResult result = RunDownloader(arguments, {"keypad"}, std::move(killWhen));
        result.out = MaskLocalTime(result.out);
        return result;
    }

    // The head of a run that captures KnownSettings and switches the keypad.
    std::string CapturedAndSwitched() {
        return kBanner + kProbeApplication + library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
               Block(kBefore, KnownSettings(), "1.0") + "Please wait, starting BSL\r\nSuccessfully started BSL\r\n" +
               kDispose;
    }

    void ExpectNewFirmwareWithSettings(const vexosim::Device& device, const vexosim::Settings& settings) {
        EXPECT_EQ(device.mode(), vexosim::Mode::Application);
        EXPECT_EQ(device.firmware_version(), "2.0");
        EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew)), std::nullopt);
        EXPECT_EQ(WithoutJack(device.stored_settings()), WithoutJack(settings));
    }

    // A whole update that succeeded says so by its exit code alone: the
    // steps that succeeded write nothing on standard error.
    void ExpectQuietSuccess(const ProcessResult& result) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(lastCauses, "") << "the run succeeded";
    }

    void ReadLibraryLines() { library = LibraryConnects("keypad"); }

    // The whole output of a run that updates a keypad running the old
    // firmware with KnownSettings to firmware that reports 2.0.
    std::string UpdatedWithSettings() {
        return CapturedAndSwitched() + kLauncherReady + Transfer(firmware) + library +
               Block(kAfterUpgrade, vexosim::FactorySettings(), "2.0") + Restored(KnownSettings()) +
               "Read device info after restoring the values\r\n" + Block(kAfterRestore, KnownSettings(), "2.0") +
               kDispose;
    }

    // The whole output of a run that finds the keypad in its loader with its
    // password blank and updates it; connects are the library's lines.
    std::string UpdatedFromTheLoader(const std::string& connects) {
        const vexosim::Settings factory = vexosim::FactorySettings();
        return kBanner + kProbeLoader + "No previous firmware installed, BSL already started\r\n" + kLauncherReady +
               "Erasing memory segments \r\n" + Transfer(firmware) + connects + Block(kAfterUpgrade, factory, "2.0") +
               "Previous firmware was not installed, only defaults values are used\r\n"
               "Read device info after restoring the values\r\n" +
               Block(kAfterRestore, factory, "2.0") + kDispose;
    }

    std::string firmware = kNew;
    std::string library;
};

TEST_F(Update, KeepsTheSettingsOfTheKeypad) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    const ProcessResult result = RunUpdate();
    EXPECT_EQ(result.out, UpdatedWithSettings());
    ExpectQuietSuccess(result);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

// A keypad that stays off the bus twice as long as a real one at each mode
// change, though within the fixed waits: a run that watches it waits for it.
TEST_F(Update, AKeypadThatReenumeratesLateIsUpdatedByARunThatWatchesIt) {
    vexosim::Device device = KeypadRunningOldFirmware();
    device.SetReenumerationDelay(std::chrono::milliseconds(2000));
    ReadLibraryLines();
    const ProcessResult result = RunUpdate({"--watch"});
    EXPECT_EQ(result.out, UpdatedWithSettings());
    ExpectQuietSuccess(result);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

// A keypad with a boot keyboard interface beside its own, before or after
// it: the same update, byte for byte.
TEST_F(Update, AKeypadWithAKeyboardInterfaceIsUpdatedAlike) {
    for (const vexosim::InterfaceLayout layout :
         {vexosim::InterfaceLayout::VendorFirst, vexosim::InterfaceLayout::KeyboardFirst}) {
        SCOPED_TRACE(vexosim::InterfaceLayoutName(layout));
        vexosim::Device device = KeypadRunningOldFirmware();
        device.SetInterfaceLayout(layout);
        ReadLibraryLines();
        const ProcessResult result = RunUpdate();
        EXPECT_EQ(result.out, UpdatedWithSettings());
        ExpectQuietSuccess(result);
        ExpectNewFirmwareWithSettings(device, KnownSettings());
    }
}

// What a terminal shows between the messages: each redraw of a progress
// line starts with a carriage return; the last one is blanks, then a
// carriage return to the start of the line for the next message.
std::string WithoutProgressLines(std::string out) {
    for (std::size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at)) {
        const std::size_t end = out.find_first_of("\r\n", at + 1);
        if (end == std::string::npos || out[end] == '\n') {
            at = end;
            continue;
        }
        const std::string redraw = out.substr(at + 1, end - at - 1);
        if (redraw.rfind("Sending ", 0) == 0 || redraw.rfind("Verifying ", 0) == 0)
            out.erase(at, end - at);
        else if (!redraw.empty() && redraw.find_first_not_of(' ') == std::string::npos)
            out.erase(at, end - at + 1);
        else
            at = end;
    }
    return out;
}

// On a terminal the transfer and the verification show their progress, and
// what stays is the same as in a pipe.
TEST_F(Update, ATerminalSeesProgressThatLeavesNothingBehind) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    outputOnTerminal = true;
    const ProcessResult result = RunUpdate();
    for (const char* step : {"\rSending ", "\rVerifying "}) {
        const std::size_t at = result.out.find(step);
        ASSERT_NE(at, std::string::npos) << step;
        EXPECT_NE(result.out.find(" bytes  100%", at), std::string::npos) << step;
    }
    EXPECT_EQ(WithoutProgressLines(result.out), UpdatedWithSettings());
    ExpectQuietSuccess(result);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

// A run that fails after the capture names, on a terminal, the backup of
// the settings it captured and how to write it back; into a pipe it prints
// nothing more.
TEST_F(Update, AFailedRunNamesTheBackupOnATerminal) {
    vexosim::Device device = KeypadRunningOldFirmware();
    device.AddFault({vexosim::Fault::UnplugAfterRamLoader, 0x17, 1, 0, vexosim::FaultScope::Loader});
    outputOnTerminal = true;
    const ProcessResult result = RunUpdate({"-r", "1", "-e", "0"});
    EXPECT_EQ(result.exitCode, 0);
    const fs::path backups = directory / "state" / "vexo";
    ASSERT_TRUE(fs::is_directory(backups));
    std::vector<fs::path> files;
    for (const fs::path& file : fs::directory_iterator(backups))
        if (file.filename().string().starts_with("settings-")) files.push_back(file);
    ASSERT_FALSE(files.empty());
    std::sort(files.begin(), files.end());
    const std::string newest = files.back().string();
    const std::string line = "The newest backup of the keypad's settings is " + newest +
                             "; to write it back: vexo-settings --port 1-1.1 import-backup\r\n";
    ASSERT_GE(result.out.size(), line.size());
    EXPECT_EQ(result.out.substr(result.out.size() - line.size()), line) << result.out;
}

// A backup folder that is a link is not written in; a person at a terminal
// is told why, and the update goes on.
TEST_F(Update, ATerminalHearsWhyNoBackupIsWritten) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    fs::create_directories(directory / "elsewhere");
    fs::create_directories(directory / "state");
    fs::create_directory_symlink(directory / "elsewhere", directory / "state" / "vexo");
    outputOnTerminal = true;
    const ProcessResult result = RunUpdate();
    std::string expected = UpdatedWithSettings();
    const std::string switching = "Please wait, starting BSL\r\n";
    expected.insert(expected.find(switching), "No backup of the keypad's settings is written: " +
                                                  (directory / "state" / "vexo").string() + " is a symbolic link\r\n");
    EXPECT_EQ(WithoutProgressLines(result.out), expected);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(fs::is_empty(directory / "elsewhere"));
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

// The run backs up the settings it captured, in the state directory, and
// says nothing about it: its output is the same byte for byte.
TEST_F(Update, BacksUpTheCapturedSettingsSilently) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    const ProcessResult result = RunUpdate();
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + Transfer(kNew) + library +
                              Block(kAfterUpgrade, vexosim::FactorySettings(), "2.0") + Restored(KnownSettings()) +
                              "Read device info after restoring the values\r\n" +
                              Block(kAfterRestore, KnownSettings(), "2.0") + kDispose);
    ExpectQuietSuccess(result);
    // Beside the backup only the run's lock file stays: no mark.
    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(directory / "state" / "vexo"))
        if (entry.path().filename() != "update-held@1-1.1") backups.push_back(entry.path());
    ASSERT_EQ(backups.size(), 1U);
    EXPECT_TRUE(backups[0].filename().string().ends_with("-SN-4711@1-1.1.json")) << backups[0];
    std::ifstream in(backups[0]);
    const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(document.find("\"serial_number\": \"SN-4711\",\n  \"led_level\": 31,"), std::string::npos) << document;
}

TEST_F(Update, KeypadAlreadyInItsLoaderGetsTheDefaults) {
    const vexosim::Device device = vexosim::Device::CreateBlank((directory / "keypad").string());
    const ProcessResult result = RunUpdate({"-e", "0"});
    const std::string connects =
        "called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\n"
        "manufacture Vexo\r\nproduct Vexo Keypad\r\nConnected\r\n";
    EXPECT_EQ(result.out, UpdatedFromTheLoader(connects));
    ExpectQuietSuccess(result);
    EXPECT_EQ(device.mode(), vexosim::Mode::Application);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew), false), std::nullopt);
}

TEST_F(Update, ACaptureWithoutSettingsRestoresNothing) {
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

// A retry count that allows no attempt is refused with the file check, before
// the probe: the keypad stays in its application with its settings.
TEST_F(Update, ACountWithoutAttemptsLeavesTheKeypadAlone) {
    const vexosim::Device device = KeypadRunningOldFirmware();
    for (const char* count : {"0", "abc"}) {
        const ProcessResult result = RunUpdate({"-r", count, "-e", "0"});
        EXPECT_EQ(result.out, kBanner +
                                  "A retry count of 0 allows no download attempt; nothing was changed on the "
                                  "device. Give -r 1 or more (the default is 2).\r\n")
            << count;
        EXPECT_EQ(result.exitCode, 0) << count;
    }
    EXPECT_EQ(device.mode(), vexosim::Mode::Application);
    EXPECT_EQ(device.firmware_version(), "1.0");
    EXPECT_EQ(device.stored_settings(), KnownSettings());
    EXPECT_TRUE(device.report_log().empty());
}

// Both attempts meet a loader that reports another version; between them the
// run checks where the keypad is. A second run, with the loader mended,
// finishes the update.
TEST_F(Update, TwoFailedAttemptsThenASecondRunRecovers) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    device.AddFault({vexosim::Fault::OtherVersion, 0, -1, 0, vexosim::FaultScope::Loader});
    const ProcessResult first = RunUpdate({"-e", "0"});
    const std::string failedAttempt =
        kLauncherReady + "Failed to read data from RAM BSL\r\nUnsuccessful in starting the BSL. Restarting. \r\n" +
        kLauncherReady + "Failed to read data from RAM BSL\r\nUnsuccessful in erassing memeory...quitting \r\n";
    const std::string recovery = kProbeLoader + kProbeLoader + "BSL already started\r\n";
    EXPECT_EQ(first.out, CapturedAndSwitched() + failedAttempt +
                             "Failed to Download firmware, trying again retry count: 1\r\n" + recovery + failedAttempt +
                             "Failed to Download firmware, trying again retry count: 0\r\n" + recovery +
                             "ERROR: Unable to load firmware.....\r\n");
    EXPECT_EQ(first.exitCode, 0);

    device.ClearFaults();
    const ProcessResult second = RunUpdate({"-e", "0"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew)), std::nullopt);
}

// The RAM loader refuses the password that the ROM loader took, once. A
// loader that answers its version while locked lets the launch see the
// refusal; on the others the locked version query fails it first. The
// second launch finishes the update.
TEST_F(Update, ARefusedRamLoaderPasswordFailsTheFirstLaunch) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    // The ROM loader's two passwords (the built-in one refused, the default one taken) pass.
    device.AddFault({vexosim::Fault::RejectPassword, 0x11, 1, 2, vexosim::FaultScope::Loader});
    const ProcessResult result = RunUpdate({"-e", "0"});
    const std::string refused = vexosim::AnswersVersionLocked(loaderVariant)
                                    ? "Password FAILED after sending RAM BSL!\r\n"
                                    : "Failed to read data from RAM BSL\r\n";
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + refused +
                              "Unsuccessful in starting the BSL. Restarting. \r\n" + kLauncherReady + Transfer(kNew) +
                              library + Block(kAfterUpgrade, vexosim::FactorySettings(), "2.0") +
                              Restored(KnownSettings()) + "Read device info after restoring the values\r\n" +
                              Block(kAfterRestore, KnownSettings(), "2.0") + kDispose);
    EXPECT_EQ(result.exitCode, 1);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

TEST_F(Update, ASilentNewFirmwareFailsTheRun) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    device.AddFault({vexosim::Fault::NoAnswer, 1, -1, 1});
    const ProcessResult result = RunUpdate({"-e", "0"});
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + Transfer(kNew) + library +
                              "Device may not have started, please re-load firmware again.\r\n" + kDispose);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(device.firmware_version(), "2.0");
}

// A restore that the keypad did not confirm fails the run, and its mark
// stays for the next run.
TEST_F(Update, FailedSettersFailTheRun) {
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
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(fs::exists(directory / "state" / "vexo" / "update-interrupted-SN-4711@1-1.1"));
}

TEST_F(Update, AFailedFinalReadFailsTheRun) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    device.AddFault({vexosim::Fault::NoAnswer, 1, -1, 2});
    const ProcessResult result = RunUpdate({"-e", "0"});
    EXPECT_EQ(result.out, CapturedAndSwitched() + kLauncherReady + Transfer(kNew) + library +
                              Block(kAfterUpgrade, vexosim::FactorySettings(), "2.0") + Restored(KnownSettings()) +
                              "Read device info after restoring the values\r\n"
                              "Unable to get device info after restoring values\r\n" +
                              kDispose);
    EXPECT_EQ(result.exitCode, 0);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

const std::string kSegmentA = "has data for information segment A (0x1980-0x19FF, section at ";
const std::string kSegmentAFix =
    "), which the keypad's loader keeps locked; remove that data from the file (segments B to D, 0x1800-0x197F, "
    "can be written); nothing was changed on the device\r\n";

// Files that cannot be used are refused before the keypad is touched.
TEST_F(Update, UnusableFilesLeaveTheKeypadAlone) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    const vexosim::Device device = KeypadRunningOldFirmware();
    for (const Case& c :
         {Case{"bad.txt", "@4400\r\n0G 11\r\nq",
               "is not a valid TI-TXT file: line 2: not a hexadecimal byte; nothing was changed on the device\r\n"},
          Case{"empty.txt", "@4400\r\nq", "holds no data; nothing was changed on the device\r\n"},
          Case{"ram.txt", "@2400\r\n00 11\r\nq",
               "has data outside the keypad's flash (section at 0x2400); nothing was changed on the device\r\n"},
          Case{"info_a.txt", "@4400\r\n00 11\r\n@19FE\r\n22 33\r\nq", kSegmentA + "0x19FE" + kSegmentAFix},
          Case{"info_b_into_a.txt", "@197F\r\n44 55\r\nq", kSegmentA + "0x197F" + kSegmentAFix},
          Case{"utf16.txt", std::string("\xFF\xFE@\0004\0004\0000\0000\0", 12),
               "is not a valid TI-TXT file: line 1: UTF-16 text (save the file as UTF-8 or ANSI text); nothing was "
               "changed on the device\r\n"},
          Case{"ctrl_z.txt", "@4400\r\n00 11\r\nq\r\n\x1A",
               "is not a valid TI-TXT file: line 4: Ctrl-Z (0x1A), the end-of-file mark of old editors; nothing was "
               "changed on the device\r\n"}}) {
        const std::string file = (directory / c.name).string();
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::fclose(f);
        const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-f", file}, {"keypad"});
        EXPECT_EQ(result.out, kBanner + "Firmware file " + file + " " + c.message) << c.name;
        EXPECT_EQ(result.exitCode, 0) << c.name;
    }
    EXPECT_EQ(device.mode(), vexosim::Mode::Application);
    EXPECT_TRUE(device.report_log().empty());
}

// Information memory keeps its old data through the loader's mass erase;
// the segments that the file touches are erased before they are written,
// each of its 128 bytes, and segment A stays as it was.
TEST_F(Update, InformationMemoryIsRewrittenAfterTheMassErase) {
    vexosim::Device device = KeypadRunningOldFirmware(kOldInfo);
    ReadLibraryLines();
    UseFirmwareText("with_info.txt", vexosim::FormatTiTxt(With(kNew, {kNewInfo})));
    const ProcessResult result = RunUpdate({"-e", "0"});
    EXPECT_EQ(result.out, UpdatedWithSettings());
    ExpectQuietSuccess(result);
    EXPECT_EQ(device.FirstDifference(With(kNew, {kNewInfo})), std::nullopt);
    EXPECT_EQ(device.ReadMemory(0x1980, 0x80), kOldInfo[1].bytes);
    EXPECT_EQ(WithoutJack(device.stored_settings()), WithoutJack(KnownSettings()));
}

TEST_F(Update, InformationMemoryIsRewrittenWhenThePasswordIsTaken) {
    // Main flash blank, so the built-in password opens the loader; old data
    // in information memory.
    vexosim::Device device = vexosim::Device::CreateWithFirmware((directory / "keypad").string(), {kOldInfo});
    ASSERT_EQ(device.mode(), vexosim::Mode::RomLoader);
    UseFirmwareText("with_info.txt", vexosim::FormatTiTxt(With(kNew, {kNewInfo})));
    const ProcessResult result = RunUpdate({"-e", "0"});
    EXPECT_EQ(result.out, UpdatedFromTheLoader(LibraryConnects("keypad")));
    ExpectQuietSuccess(result);
    EXPECT_EQ(device.FirstDifference(With(kNew, {kNewInfo})), std::nullopt);
    EXPECT_EQ(device.ReadMemory(0x1980, 0x80), kOldInfo[1].bytes);
}

// As some toolchains write it: one section from 0x4400 on over 0xFFFF into
// 0x10000, its address padded to eight digits.
TEST_F(Update, ASectionOverTheTopOf64KIsWritten) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    vexosim::FirmwareSection whole{0x4400, {}};
    for (const vexosim::FirmwareSection& section : vexosim::ReadTiTxtFile(kNew).sections) {
        ASSERT_EQ(section.address, whole.address + whole.bytes.size()) << "the sample image is not contiguous";
        whole.bytes.insert(whole.bytes.end(), section.bytes.begin(), section.bytes.end());
    }
    ASSERT_GT(whole.address + whole.bytes.size(), 0x10000u);
    std::string text = vexosim::FormatTiTxt({{whole}});
    ASSERT_EQ(text.rfind("@4400\r\n", 0), 0u);
    UseFirmwareText("run_on.txt", "@0000" + text.substr(1));
    const ProcessResult result = RunUpdate({"-e", "0"});
    EXPECT_EQ(result.out, UpdatedWithSettings());
    ExpectQuietSuccess(result);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

// Once the check has passed and the keypad has left its application, the
// file is replaced, removed or replaced by a folder: what the check read is
// written and verified, and the keypad is not left in its loader.
struct FileChange {
    const char* name;
    void (*change)(const std::string& file);
};
void PrintTo(const FileChange& c, std::ostream* os) { *os << c.name; }

const FileChange kFileChanges[] = {
    {"Replaced",
     [](const std::string& file) {
         std::FILE* f = std::fopen(file.c_str(), "wb");
         ASSERT_NE(f, nullptr);
         std::fputs("@2400\r\n00 11\r\nq\r\n", f);
         std::fclose(f);
     }},
    {"Removed", [](const std::string& file) { ASSERT_TRUE(fs::remove(file)); }},
    {"ReplacedByAFolder",
     [](const std::string& file) {
         ASSERT_TRUE(fs::remove(file));
         ASSERT_TRUE(fs::create_directory(file));
     }},
};

class FileChangedDuringTheSwitch : public Update, public testing::WithParamInterface<FileChange> {};

TEST_P(FileChangedDuringTheSwitch, TheCheckedImageIsWhatIsWritten) {
    vexosim::Device device = KeypadRunningOldFirmware();
    ReadLibraryLines();
    UseFirmwareText("firmware.txt", vexosim::FormatTiTxt(vexosim::ReadTiTxtFile(kNew)));
    bool changed = false;
    const ProcessResult result = RunUpdate({"-e", "0"}, [&] {
        if (!changed && device.mode() != vexosim::Mode::Application) {
            GetParam().change(firmware);
            changed = true;
        }
        return false;
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(result.out, UpdatedWithSettings());
    ExpectQuietSuccess(result);
    ExpectNewFirmwareWithSettings(device, KnownSettings());
}

INSTANTIATE_TEST_SUITE_P(Each, FileChangedDuringTheSwitch, testing::ValuesIn(kFileChanges),
                         [](const testing::TestParamInfo<FileChange>& each) { return each.param.name; });

// The keypad vanishes in the middle of the firmware write and stays away:
// the run fails. Plugged in again, it comes up in its ROM loader and a second
// run finishes the update.
TEST_F(Update, UnplugDuringTheWriteThenASecondRunRecovers) {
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
// keypad in its loader and finishes the update. The killed run meets the
// realistic timing, which paces the write at a report per millisecond, so
// that the kill lands in the write however loaded the machine is.
TEST_F(Update, AKilledRunIsRecoveredByTheNext) {
    vexosim::Device device = KeypadRunningOldFirmware();
    device.SetProfile(vexosim::Profile::Realistic);
    const ProcessResult first = RunUpdate(
        {"-e", "0"}, [&device] { return device.mode() == vexosim::Mode::RamLoader && device.reports_taken() > 400; });
    EXPECT_TRUE(first.killed);
    device.SetProfile(vexosim::Profile::Fast);
    const ProcessResult second = RunUpdate({"-e", "0"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew), false), std::nullopt);
}

const std::string kStandInRefused =
    "This build carries no real RAM bootstrap loader, only the stand-in that runs on the virtual keypad, so it does "
    "not update this keypad; nothing was changed on the keypad. To update it, build with the real image: cmake "
    "-DVEXO_RAM_LOADER_IMAGE=/path/to/RAM_BSL.00.06.05.34.txt (see the README, \"With a real keypad\").\r\n";

// A keypad that does not show the virtual keypad's marker stands for a real
// one: the build with the stand-in loader leaves it exactly as it was, in its
// application and already in its ROM loader (where a password would have
// wiped its flash), also beside a virtual keypad.
TEST_F(Update, TheStandInBuildLeavesAnyOtherKeypadAlone) {
    struct Case {
        const char* name;
        bool inLoader;
        bool besideVirtualKeypad;
        std::string probe;
    };
    for (const Case& c :
         {Case{"application", false, false, kProbeApplication}, Case{"rom-loader", true, false, kProbeLoader},
          Case{"chosen-before-a-virtual-one", false, true, kProbeApplication}}) {
        vexosim::Device device = KeypadRunningOldFirmware();
        std::vector<std::string> states = {"keypad"};
        if (c.inLoader) PutIntoLoader("keypad");
        if (c.besideVirtualKeypad) {
            CreateDevice("virtual");
            states.push_back("virtual");
        }
        device.SetMarkerShown(false);
        device.ClearReportLog();
        const vexosim::Mode mode = device.mode();

        const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-f", kNew, "-e", "0"}, states);
        EXPECT_EQ(result.out, kBanner + c.probe + kStandInRefused) << c.name;
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_EQ(device.mode(), mode) << c.name;
        EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kOld), false), std::nullopt) << c.name;
        EXPECT_EQ(device.stored_settings(), KnownSettings()) << c.name;
        EXPECT_TRUE(device.report_log().empty()) << c.name;
    }
}

// Reading changes nothing: the version-only run shows the settings of a
// keypad without the marker as of any other, chosen by default or by serial
// number, and leaves it as it was.
TEST_F(Update, TheStandInBuildShowsTheSettingsOfAnyKeypad) {
    for (const std::vector<std::string>& choice : {std::vector<std::string>{}, {"--serial", "SN-4711"}}) {
        vexosim::Device device = KeypadRunningOldFirmware();
        device.SetMarkerShown(false);
        ReadLibraryLines();
        std::vector<std::string> arguments = choice;
        arguments.insert(arguments.end(), {"-p", "ZINTAL", "-v"});

        const ProcessResult result = RunDownloader(arguments, {"keypad"});
        EXPECT_EQ(result.out, kBanner + kProbeApplication + library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
                                  Block(kBefore, KnownSettings(), "1.0") + kDispose);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(device.mode(), vexosim::Mode::Application);
        EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kOld), false), std::nullopt);
        EXPECT_EQ(device.stored_settings(), KnownSettings());
    }
}

// A build that embeds another RAM loader image has no such check: it updates
// a keypad without the marker, running its own image.
TEST_F(Update, ABuildWithAnotherLoaderImageUpdatesAnyKeypad) {
    vexosim::Device device = KeypadRunningOldFirmware();
    device.SetMarkerShown(false);
    const ProcessResult result =
        Run(ZINTAL_OTHER_LOADER_PROGRAM, DownloaderArguments({"-p", "ZINTAL", "-f", kNew, "-e", "0"}), {"keypad"});
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_NE(MaskLocalTime(result.out).find(kLauncherReady + Transfer(kNew)), std::string::npos) << result.out;
    ExpectNewFirmwareWithSettings(device, KnownSettings());
    const std::vector<std::uint8_t> loaderText = device.ReadMemory(0x2576, 4);
    EXPECT_EQ(std::string(loaderText.begin(), loaderText.end()), "TEST") << "the image of that build ran";
}

// After a failed attempt the keypad is gone: the capture between attempts
// asks for the application, not for product 0 (which hidapi's hid_open
// matches with no device at all).
TEST_F(Update, TheCaptureBetweenAttemptsAsksForTheApplication) {
    vexosim::Device device = KeypadRunningOldFirmware();
    device.AddFault({vexosim::Fault::UnplugAfterRamLoader, 0x17, 1, 0, vexosim::FaultScope::Loader});
    const ProcessResult result = RunUpdate({"-r", "1", "-e", "0"});
    const std::string recovery =
        "Failed to Download firmware, trying again retry count: 0\r\n"
        "ERR: 0 Devices?Device not connected\r\n"
        "called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\nmanufacture none\r\nNot connected\r\n"
        "Unable to connected to VID 2047 PID 9bf\r\n";
    EXPECT_NE(result.out.find(recovery), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("pid 0"), std::string::npos) << result.out;
    EXPECT_EQ(result.exitCode, 0);
}

// A node that this user may not write, as hidraw's default mode leaves it.
TEST_F(Update, AKeypadThatMayNotBeOpenedIsNamedWithTheFix) {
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
