// Whole programs under Wine over the virtual keypad, which lies beside
// VexoApi.dll as vexo-hidapi.dll: their standard output compared byte for byte
// (the local time of the loader banner masked), their exit code and the
// keypad's state afterwards checked.
//
// The shipped program's probe reads the Raw Input device list, in which Wine
// lists only its own keyboard and mouse, so the shipped program stops at the
// probe. The whole update runs in ZintalDownloaderUtility-hidapi-probe.exe:
// the same program, but with the probe's list taken from hidapi's enumeration
// (the Linux source), which the virtual keypad serves.
#include <windows.h>

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CauseLines.h"
#include "ExpectedOutput.h"
#include "ProcessRunner.h"
#include "support/TestFiles.h"
#include "sim/VexoSim.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;
const std::string kLibraryConnects =
    "called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\nmanufacture Vexo\r\nproduct Vexo Keypad\r\n"
    "Connected\r\n";

// The Vexo folder in the local application data folder of Wine's user: no
// process can be given another, so each test removes the backups of its
// keypad's serial number from there.
std::filesystem::path BackupFolder() {
    PWSTR folder = nullptr;
    EXPECT_EQ(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder), S_OK);
    const std::filesystem::path path = std::filesystem::path(folder) / "Vexo";
    ::CoTaskMemFree(folder);
    return path;
}

std::vector<std::filesystem::path> BackupsOf(const std::string& serialNumber) {
    std::vector<std::filesystem::path> backups;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(BackupFolder(), error))
        if (entry.path().filename().string().find("-" + serialNumber + "@") != std::string::npos)
            backups.push_back(entry.path());
    return backups;
}

// Backups and interrupted-update marks go by the keypad's port, in the one
// backup folder of Wine's user, which all tests share: the interrupted
// update's keypad is fourth on the bus (three absent state files before it),
// on a port no other test's keypad takes.
const std::string kInterruptedPort = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(4)";

class Program : public testing::Test {
protected:
    // A keypad running the older sample firmware with KnownSettings stored.
    vexosim::Device KeypadRunningOldFirmware() {
        vexosim::Device device =
            vexosim::Device::CreateWithFirmware(folder.File("keypad"), vexosim::ReadTiTxtFile(kOld));
        device.StoreSettings(KnownSettings());
        return device;
    }

    // Expects nothing on standard error unless quietErrors is false.
    ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments, bool quietErrors = true,
                      const std::string& stateList = "") {
        ProcessLaunch launch;
        launch.argv.push_back(program);
        launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
        launch.workingDirectory = folder.path();
        launch.environment = {{vexosim::kStateVariable, stateList.empty() ? folder.File("keypad") : stateList}};
        ProcessResult result = RunProcess(launch);
        EXPECT_FALSE(result.timedOut) << program << " did not end";
        lastCauses = TakeCauseLines(result.err);
        if (quietErrors) {
            EXPECT_EQ(result.err, "") << program << " wrote to standard error";
        }
        result.out = MaskLocalTime(result.out);
        return result;
    }

    void TearDown() override {
        std::error_code error;
        for (const auto& backup : BackupsOf(KnownSettings().serial_number)) std::filesystem::remove(backup, error);
        // The marks of interrupted updates on the port of the interrupted
        // update's keypad, should its test have failed.
        for (const auto& entry : std::filesystem::directory_iterator(BackupFolder(), error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("update-interrupted-") && name.ends_with(kInterruptedPort))
                std::filesystem::remove(entry.path(), error);
        }
    }

    vexotest::TempFolder folder;
    std::string lastCauses;  // of the last program run
};

TEST_F(Program, TheShippedProgramFindsNoKeypadInWinesRawInputList) {
    const vexosim::Device device = KeypadRunningOldFirmware();
    const ProcessResult result = Run(ZINTAL_PROGRAM, {"-p", "ZINTAL", "-f", kNew});
    EXPECT_EQ(result.out, kBanner + "Unable to find any devices with VID of 2047 \nDevice not connected\r\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(device.firmware_version(), "1.0");
}

TEST_F(Program, AnUpdateKeepsTheSettingsOfTheKeypad) {
    const vexosim::Device device = KeypadRunningOldFirmware();
    const ProcessResult result = Run(ZINTAL_HIDAPI_PROBE_PROGRAM, {"-p", "ZINTAL", "-f", kNew});
    const std::string captured = kBanner + kProbeApplication + kLibraryConnects +
                                 "Connected to ZINTAL - VID 2047 PID 9bf\r\n" + Block(kBefore, KnownSettings(), "1.0") +
                                 "Please wait, starting BSL\r\nSuccessfully started BSL\r\n" + kDispose;
    EXPECT_EQ(result.out, captured + kLauncherReady + Transfer(kNew) + kLibraryConnects +
                              Block(kAfterUpgrade, vexosim::FactorySettings(), "2.0") + Restored(KnownSettings()) +
                              "Read device info after restoring the values\r\n" +
                              Block(kAfterRestore, KnownSettings(), "2.0") + kDispose);
    EXPECT_EQ(lastCauses, "") << "the run succeeded";
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(device.mode(), vexosim::Mode::Application);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew)), std::nullopt);
    EXPECT_EQ(WithoutJack(device.stored_settings()), WithoutJack(KnownSettings()));
}

// A firmware file as a Windows editor saves it (a UTF-8 byte order mark
// first), named outside the ANSI code page: the program finds it, reads it
// and names it.
TEST_F(Program, AnUpdateTakesAFileOfAWindowsEditorNamedOutsideTheAnsiCodePage) {
    const vexosim::Device device = KeypadRunningOldFirmware();
    const std::string file = folder.File("fw-\u56FA\u4EF6.txt");
    std::ofstream(std::filesystem::path(reinterpret_cast<const char8_t*>(file.c_str())), std::ios::binary)
        << "\xEF\xBB\xBF" << vexotest::ReadWholeFile(kNew);
    const ProcessResult result = Run(ZINTAL_HIDAPI_PROBE_PROGRAM, {"-p", "ZINTAL", "-f", file});
    EXPECT_NE(result.out.find("Sending " + file + "\r\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(WithoutJack(device.stored_settings()), WithoutJack(KnownSettings()));
}

// vexo-settings.exe keeps the library's lines off standard output: the
// document stands alone there.
TEST_F(Program, VexoSettingsShowsTheDocumentAlone) {
    const vexosim::Device device = KeypadRunningOldFirmware();
    const ProcessResult result = Run(VEXO_SETTINGS_PROGRAM, {"show", "--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.starts_with("{\n  \"format\": \"vexo-settings\",\n")) << result.out;
    EXPECT_TRUE(result.out.ends_with("}\n")) << result.out;
    EXPECT_NE(result.out.find("\"serial_number\": \"SN-4711\""), std::string::npos) << result.out;
}

// vexo-settings.exe's commands over the virtual keypad, in the order of the
// table (each on the keypad as the case before left it): exit codes, a line
// of what each says, and the settings they leave.
TEST_F(Program, VexoSettingsCommandsWork) {
    const vexosim::Device device = KeypadRunningOldFirmware();
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string says;
    };
    for (const Case& c :
         {Case{{"--help"}, 0, "Usage: vexo-settings [--serial TEXT | --port PORT] COMMAND\n"},
          Case{{"show"}, 0, "Serial number     SN-4711\n"},
          Case{{"export", "keypad.json"}, 0, "Exported the settings of keypad 'SN-4711' to keypad.json\n"},
          Case{{"set", "led-level", "5", "--store"}, 0, "Stored in the keypad's flash.\n"},
          Case{{"import", "keypad.json"}, 0, "Imported keypad.json into keypad 'SN-4711'"},
          Case{{"import", "missing.json"}, 1, ""}, Case{{"no-such-command"}, 2, ""}}) {
        const ProcessResult result = Run(VEXO_SETTINGS_PROGRAM, c.arguments, false);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[0] << ": " << result.err;
        EXPECT_NE(result.out.find(c.says), std::string::npos) << c.arguments[0] << ": " << result.out;
        EXPECT_EQ(result.err.empty(), c.exitCode == 0) << c.arguments[0] << ": " << result.err;
    }
    EXPECT_EQ(WithoutJack(device.stored_settings()), WithoutJack(KnownSettings()));
}

// A document exported into a folder whose name has letters outside ASCII
// and a space, and imported from there.
TEST_F(Program, VexoSettingsExportsAndImportsAPathOfAnyName) {
    const vexosim::Device device = KeypadRunningOldFirmware();
    const std::string inner = folder.File("J\u00FCrgen M\u00FCller");
    std::filesystem::create_directory(std::filesystem::path(reinterpret_cast<const char8_t*>(inner.c_str())));
    const std::string file = inner + "\\keypad \u56FA.json";
    const ProcessResult exported = Run(VEXO_SETTINGS_PROGRAM, {"export", file});
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::path(reinterpret_cast<const char8_t*>(file.c_str()))));
    const ProcessResult imported = Run(VEXO_SETTINGS_PROGRAM, {"import", file});
    EXPECT_EQ(imported.exitCode, 0);
    EXPECT_NE(imported.out.find("Imported " + file), std::string::npos) << imported.out;
}

// The keypad is unplugged in the middle of the firmware write; plugged in
// again it runs its ROM loader, and the second run updates it and writes
// back the settings of the first run's backup, in the local application
// data folder, which the interrupted-update mark names. vexo-settings.exe's
// import-backup finds that backup by the keypad's port and writes the same
// settings again.
TEST_F(Program, AnInterruptedUpdateLeavesABackupThatVexoSettingsWritesBack) {
    vexosim::Settings known = KnownSettings();
    known.serial_number = "SN-" + std::to_string(::GetCurrentProcessId());
    vexosim::Device device = vexosim::Device::CreateWithFirmware(folder.File("keypad"), vexosim::ReadTiTxtFile(kOld));
    device.StoreSettings(known);
    device.AddFault({vexosim::Fault::UnplugOnCommand, 0x1B, 1, 800, vexosim::FaultScope::Loader});
    const std::vector<std::string> update = {"-p", "ZINTAL", "-f", kNew, "-e", "0"};
    const std::string fourth = folder.File("absent-1") + ";" + folder.File("absent-2") + ";" + folder.File("absent-3") +
                               ";" + folder.File("keypad");
    const ProcessResult first = Run(ZINTAL_HIDAPI_PROBE_PROGRAM, update, true, fourth);
    EXPECT_EQ(first.exitCode, 0);
    device.Plug();
    const ProcessResult second = Run(ZINTAL_HIDAPI_PROBE_PROGRAM, update, true, fourth);
    EXPECT_EQ(second.exitCode, 1);
    known.jack_status = vexosim::FactorySettings().jack_status;
    EXPECT_EQ(device.stored_settings(), known);

    const std::vector<std::filesystem::path> backups = BackupsOf(known.serial_number);
    ASSERT_EQ(backups.size(), 1U);
    EXPECT_NE(backups[0].filename().string().find("@" + kInterruptedPort + ".json"), std::string::npos);
    const ProcessResult import =
        Run(VEXO_SETTINGS_PROGRAM, {"--port", kInterruptedPort, "import-backup"}, false, fourth);
    EXPECT_EQ(import.exitCode, 0) << import.err;
    EXPECT_EQ(device.stored_settings(), known);
    for (const auto& backup : backups) std::filesystem::remove(backup);  // not the fixture's serial number
}

}  // namespace
