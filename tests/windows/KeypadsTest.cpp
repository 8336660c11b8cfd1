// Several keypads under Wine, told apart by the USB ports that the virtual
// keypad's cfgmgr32.dll gives (their location paths), and the refusals
// when the configuration manager tells none: the downloader (with the
// probe of hidapi's enumeration, ZintalDownloaderUtility-hidapi-probe.exe)
// and vexo-settings.exe as processes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedOutput.h"
#include "ProcessRunner.h"
#include "TestFiles.h"
#include "VexoSim.h"

namespace {

using namespace zintaltest;

std::string PortOfPlace(int place) {
    return "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(" + std::to_string(place) + ")";
}

vexosim::Settings WithSerialNumber(const char* serialNumber) {
    vexosim::Settings settings = KnownSettings();
    settings.serial_number = serialNumber;
    return settings;
}

// SN-A, SN-B on the hub's ports 1 and 2 and, on port 3, a keypad with a
// boot keyboard before its own interface (a composite device).
class SeveralKeypads : public testing::Test {
protected:
    SeveralKeypads() {
        for (const char* serialNumber : {"SN-A", "SN-B", "SN-C"}) {
            keypads.push_back(vexosim::Device::Create(folder.File(serialNumber)));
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

// Without the ports, no choice can be kept to through the keypad's
// re-enumerations: every option that needs one refuses, and no keypad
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
               "none\r\n"}}) {
        std::vector<std::string> arguments = update;
        arguments.insert(arguments.end(), c.choice.begin(), c.choice.end());
        const ProcessResult result = Run(ZINTAL_HIDAPI_PROBE_PROGRAM, arguments);
        EXPECT_EQ(result.exitCode, 0) << c.choice[0];
        EXPECT_NE(result.out.find(c.says), std::string::npos) << c.choice[0] << ": " << result.out;
    }
    EXPECT_EQ(Run(ZINTAL_PROGRAM, {"--list"}).out,
              "-\tapplication\tSN-A\t1.0\n-\tapplication\tSN-B\t1.0\n-\tapplication\tSN-C\t1.0\n");
    EXPECT_EQ(Run(VEXO_SETTINGS_PROGRAM, {"--port", PortOfPlace(2), "show"}).exitCode, 1);
    for (const vexosim::Device& keypad : keypads) {
        EXPECT_EQ(keypad.mode(), vexosim::Mode::Application);
        EXPECT_EQ(keypad.firmware_version(), "1.0");
    }
}

}  // namespace
