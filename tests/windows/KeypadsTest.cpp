// Several keypads under Wine, told apart by the USB ports that the virtual
// keypad's cfgmgr32.dll gives (their location paths), and the refusals
// when the configuration manager tells none: the downloader (with the
// probe of hidapi's enumeration, ZintalDownloaderUtility-hidapi-probe.exe)
// and vexo-settings.exe as processes.
#include <windows.h>

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ExpectedOutput.h"
#include "ProcessRunner.h"
#include "support/TestFiles.h"
#include "sim/VexoSim.h"

namespace {

using namespace zintaltest;

std::string PortOfPlace(int place) {
    return "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(" + std::to_string(place) + ")";
}

// The files of the backup folder of Wine's user whose names hold text.
std::vector<std::string> BackupFilesWith(const std::string& text) {
    PWSTR folder = nullptr;
    EXPECT_EQ(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder), S_OK);
    const std::filesystem::path vexo = std::filesystem::path(folder) / "Vexo";
    ::CoTaskMemFree(folder);
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(vexo, error)) {
        const std::u8string name = entry.path().filename().u8string();
        if (std::string(name.begin(), name.end()).find(text) != std::string::npos)
            names.emplace_back(name.begin(), name.end());
    }
    return names;
}

void RemoveBackupFilesWith(const std::string& text) {
    PWSTR folder = nullptr;
    if (::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder) != S_OK) return;
    const std::filesystem::path vexo = std::filesystem::path(folder) / "Vexo";
    ::CoTaskMemFree(folder);
    std::error_code error;
    for (const std::string& name : BackupFilesWith(text))
        std::filesystem::remove(vexo / std::filesystem::path(std::u8string(name.begin(), name.end())), error);
}

vexosim::Settings WithSerialNumber(const char* serialNumber) {
    vexosim::Settings settings = KnownSettings();
    settings.serial_number = serialNumber;
    return settings;
}

// SN-A, SN-B on the hub's ports 1 and 2 and, on port 3, a keypad with a
// boot keyboard before its own interface (a composite device), each running
// the older sample firmware.
class SeveralKeypads : public testing::Test {
protected:
    SeveralKeypads() {
        for (const char* serialNumber : {"SN-A", "SN-B", "SN-C"}) {
            keypads.push_back(vexosim::Device::CreateWithFirmware(folder.File(serialNumber),
                                                                  vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1)));
            keypads.back().StoreSettings(WithSerialNumber(serialNumber));
        }
        keypads[2].SetInterfaceLayout(vexosim::InterfaceLayout::KeyboardFirst);
    }

    ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments) {
        ProcessLaunch launch;
        launch.argv.push_back(program);
        launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
        launch.workingDirectory = folder.path();
        std::string list;
        for (const vexosim::Device& keypad : keypads) list += (list.empty() ? "" : ";") + keypad.path();
        launch.environment = {{vexosim::kStateVariable, list}};
        ProcessResult result = RunProcess(launch);
        EXPECT_FALSE(result.timedOut) << program << " did not end";
        return result;
    }

    // The serial number that a version-only run reports.
    std::string SerialNumberShownBy(const std::vector<std::string>& choice) {
        std::vector<std::string> arguments = {"-p", "ZINTAL", "-v"};
        arguments.insert(arguments.end(), choice.begin(), choice.end());
        const ProcessResult result = Run(ZINTAL_HIDAPI_PROBE_PROGRAM, arguments);
        const std::size_t at = result.out.find("Serial Number ");
        if (at == std::string::npos || result.exitCode != 1) return "(none: " + result.out + ")";
        return result.out.substr(at + 14, result.out.find("\r\n", at) - at - 14);
    }

    void HideEveryLocation() {
        for (vexosim::Device& keypad : keypads) keypad.AddFault({vexosim::Fault::NoLocation, 0, -1, 0});
    }

    vexotest::TempFolder folder;
    std::vector<vexosim::Device> keypads;
};

TEST_F(SeveralKeypads, TheListGivesEachKeypadsLocationPath) {
    keypads[1].Unplug();
    keypads[1].Plug();  // a power cycle keeps the port
    const ProcessResult result = Run(ZINTAL_PROGRAM, {"--list", "--json"});
    EXPECT_EQ(result.exitCode, 1);
    std::string expected = "[\n";
    for (int place = 1; place <= 3; ++place)
        expected += std::string("  {\n    \"firmware_version\": \"1.0\",\n    \"mode\": \"application\",\n") +
                    "    \"port\": \"" + PortOfPlace(place) + "\",\n    \"serial_number\": \"SN-" +
                    static_cast<char>('A' + place - 1) + "\"\n  }" + (place < 3 ? ",\n" : "\n");
    EXPECT_EQ(result.out, expected + "]\n");
}

TEST_F(SeveralKeypads, SerialNumberAndPortChooseTheKeypadTheyName) {
    EXPECT_EQ(SerialNumberShownBy({"--serial", "SN-B"}), "SN-B");
    EXPECT_EQ(SerialNumberShownBy({"--port", PortOfPlace(3)}), "SN-C");
    EXPECT_EQ(SerialNumberShownBy({}), "SN-A");
    const ProcessResult settings = Run(VEXO_SETTINGS_PROGRAM, {"--port", PortOfPlace(2), "show"});
    EXPECT_EQ(settings.exitCode, 0) << settings.err;
    EXPECT_NE(settings.out.find("Serial number     SN-B\n"), std::string::npos) << settings.out;
}

// The backups and marks of the tests that update, in the one backup folder
// of Wine's user, which all tests share: their keypads' serial numbers are
// their own, and only their runs fail on these ports.
class UpdatedKeypads : public SeveralKeypads {
protected:
    UpdatedKeypads() {
        for (std::size_t place = 0; place < keypads.size(); ++place)
            keypads[place].StoreSettings(WithSerialNumber(SerialNumber(place).c_str()));
    }

    static std::string SerialNumber(std::size_t place) {
        return "ALL-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(place + 1);
    }

    void TearDown() override {
        for (std::size_t place = 0; place < keypads.size(); ++place) {
            RemoveBackupFilesWith("-" + SerialNumber(place) + "@");
            for (const std::string& name : BackupFilesWith(PortOfPlace(static_cast<int>(place) + 1)))
                if (name.starts_with("update-interrupted-")) RemoveBackupFilesWith(name);
        }
    }
};

// --all over three keypads, one unplugged during its firmware write: one
// process each, a log each named by its port, the others unaffected, and
// backups named by serial number and port.
TEST_F(UpdatedKeypads, AllUpdatesEachKeypadInAProcessOfItsOwn) {
    keypads[1].AddFault({vexosim::Fault::UnplugOnCommand, 0x1B, 1, 800, vexosim::FaultScope::Loader});
    const ProcessResult result =
        Run(ZINTAL_HIDAPI_PROBE_PROGRAM, {"-p", "ZINTAL", "-f", VEXOSIM_FIRMWARE_V2, "-e", "0", "--all"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    for (int place = 1; place <= 3; ++place) {
        const std::string line =
            "Keypad at " + PortOfPlace(place) + ", serial number \"" +
            SerialNumber(static_cast<std::size_t>(place - 1)) + "\": " + (place == 2 ? "failed" : "succeeded") +
            ", log ZintalDownloaderUtility-PCIROOT_0__PCI_1400__USBROOT_0__USB_1__USB_" + std::to_string(place) + "_-";
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    }
    EXPECT_NE(result.out.find("2 of 3 keypads succeeded, 1 failed\r\n"), std::string::npos) << result.out;
    EXPECT_EQ(keypads[0].firmware_version(), "2.0");
    EXPECT_EQ(keypads[2].firmware_version(), "2.0");
    EXPECT_EQ(WithoutJack(keypads[2].stored_settings()), WithoutJack(WithSerialNumber(SerialNumber(2).c_str())));
    std::size_t logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        logs += entry.path().extension() == ".log";
    EXPECT_EQ(logs, 3U);
    for (int place = 1; place <= 3; ++place) {
        const std::string name = "-" + SerialNumber(static_cast<std::size_t>(place - 1)) + "@" + PortOfPlace(place);
        EXPECT_EQ(BackupFilesWith(name + ".json").size(), 1U) << name;
    }
}

// A run with --watch keeps to its keypad while another is plugged in during
// the run, wherever in the run that falls.
TEST_F(UpdatedKeypads, AWatchingRunKeepsToItsKeypadWhileAnotherArrives) {
    keypads[0].Unplug();
    std::thread plugger([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        keypads[0].Plug();
    });
    const ProcessResult result = Run(ZINTAL_HIDAPI_PROBE_PROGRAM, {"-p", "ZINTAL", "-f", VEXOSIM_FIRMWARE_V2, "--watch",
                                                                   "--serial", SerialNumber(2)});
    plugger.join();
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(keypads[2].firmware_version(), "2.0");
    EXPECT_EQ(WithoutJack(keypads[2].stored_settings()), WithoutJack(WithSerialNumber(SerialNumber(2).c_str())));
    for (std::size_t place : {0U, 1U}) {
        EXPECT_EQ(keypads[place].mode(), vexosim::Mode::Application) << place;
        EXPECT_EQ(keypads[place].firmware_version(), "1.0") << place;
    }
    EXPECT_EQ(BackupFilesWith("-" + SerialNumber(2) + "@" + PortOfPlace(3) + ".json").size(), 1U);
}

// Without the ports, no choice can be kept to through the keypad's
// re-enumerations: every choice refuses, the default too, and no keypad
// leaves its application.
TEST_F(SeveralKeypads, WithoutTheirPortsEveryChoiceThatNeedsOneRefuses) {
    HideEveryLocation();
    const std::vector<std::string> update = {"-p", "ZINTAL", "-f", VEXOSIM_FIRMWARE_V2};
    struct Case {
        std::vector<std::string> choice;
        std::string says;
    };
    for (const Case& c :
         {Case{{"--serial", "SN-B"},
               "The USB port of the keypad with the serial number SN-B cannot be read, so this run could not keep to "
               "it; nothing was changed\r\n"},
          Case{{"--port", PortOfPlace(2)},
               "The USB ports of the attached keypads cannot be read, so none can be chosen by its port; nothing was "
               "changed\r\n"},
          Case{{"--all"},
               "Keypad at an unknown USB port, serial number \"SN-B\": not started: its USB port is unknown, log "
               "none\r\n"},
          Case{{},
               "The USB port of the keypad cannot be read, so this run could not keep to it; nothing was "
               "changed\r\n"}}) {
        std::vector<std::string> arguments = update;
        arguments.insert(arguments.end(), c.choice.begin(), c.choice.end());
        const std::string choice = c.choice.empty() ? "the default" : c.choice[0];
        const ProcessResult result = Run(ZINTAL_HIDAPI_PROBE_PROGRAM, arguments);
        EXPECT_EQ(result.exitCode, 0) << choice;
        EXPECT_NE(result.out.find(c.says), std::string::npos) << choice << ": " << result.out;
    }
    EXPECT_EQ(Run(ZINTAL_PROGRAM, {"--list"}).out,
              "-\tapplication\tSN-A\t1.0\n-\tapplication\tSN-B\t1.0\n-\tapplication\tSN-C\t1.0\n");
    const ProcessResult settings = Run(VEXO_SETTINGS_PROGRAM, {"--port", PortOfPlace(2), "show"});
    EXPECT_EQ(settings.exitCode, 1);
    EXPECT_NE(settings.err.find("the USB ports of the attached keypads cannot be read"), std::string::npos)
        << settings.err;
    for (const vexosim::Device& keypad : keypads) {
        EXPECT_EQ(keypad.mode(), vexosim::Mode::Application);
        EXPECT_EQ(keypad.firmware_version(), "1.0");
    }
}

}  // namespace
