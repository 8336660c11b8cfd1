// Many keypads at once: ZintalDownloaderUtility --all (and several --port)
// run as a process over several virtual keypads, one process per keypad.
// The keypads sit on the ports "1-1.N" in the order of their state files.
#include <set>

#include "ProgramFixture.h"
#include "support/TestFiles.h"

namespace {

using namespace zintaltest;

// Devices made from this image report version "1.0", those updated to kNew report "2.0"; the tests
// tell an untouched keypad from an updated one by that.
const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;
// The position decides the port: "keypad1" is found at 1-1.1, "keypad3" at 1-1.3. The tests' port
// numbers depend on this order.
const std::vector<std::string> kStates = {"keypad1", "keypad2", "keypad3"};

// Differs from KnownSettings in brightness, table and serial number, so settings restored to the
// wrong keypad make a comparison fail.
vexosim::Settings OtherSettings() {
    vexosim::Settings settings = KnownSettings();
    settings.led_level = 0x05;
    settings.keypad_table = 0x1;
    settings.serial_number = "SN-0815";
    return settings;
}

class ManyKeypads : public Program {
protected:
    // keypad1 and keypad2 run the older firmware with settings of their own;
    // keypad3 is a blank chip in its ROM loader.
    void SetUp() override {
        // Has to come first: it creates the folder that directory names, and the state files below
        // are placed there.
        Program::SetUp();
        // Pushed in the order of kStates, so keypads[i] is the device at port 1-1.(i+1).
        keypads.push_back(Running(kStates[0], KnownSettings()));
        keypads.push_back(Running(kStates[1], OtherSettings()));
        keypads.push_back(vexosim::Device::CreateBlank((directory / kStates[2]).string()));
    }

    // Creates a keypad that runs the older image, then stores the settings that an update is
    // expected to carry over.
    vexosim::Device Running(const std::string& name, const vexosim::Settings& settings) {
        vexosim::Device device =
            vexosim::Device::CreateWithFirmware((directory / name).string(), vexosim::ReadTiTxtFile(kOld));
        device.StoreSettings(settings);
        return device;
    }

    // Hands all three state files to the program whatever the choice is, so only the options in
    // choice decide which of the attached keypads are updated.
    ProcessResult RunMany(const std::vector<std::string>& choice) {
        std::vector<std::string> arguments = {"-p", "ZINTAL", "-f", kNew, "-e", "0"};
        arguments.insert(arguments.end(), choice.begin(), choice.end());
        return RunDownloader(arguments, kStates);
    }

    // The log files in the test's folder.
    std::set<std::string> LogFiles() const {
        // A set makes the result independent of the order in which the folder is listed, and lets
        // a test compare it with an empty set.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".log")) names.insert(name);
        }
        return names;
    }

    // The log of the keypad on port: its standard output and standard error.
    std::string LogOf(const std::string& port) {
        std::string found;
        for (const std::string& name : LogFiles()) {
            // The '-' after the port ends the match there: without it, a search for 1-1.1 would
            // also accept a log of 1-1.10.
            if (name.starts_with("ZintalDownloaderUtility-" + port + "-")) {
                EXPECT_EQ(found, "") << "two logs of " << port;
                found = name;
            }
        }
        EXPECT_NE(found, "") << "no log of " << port;
        return MaskLocalTime(vexotest::ReadWholeFile((directory / found).string()));
    }

    // The program's lines in the order of the keypads' ports, the summary
    // last, log file names masked: what comes in the order in which the
    // runs end.
    static std::string InPortOrder(const std::string& out) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < out.size();) {
            // A last line without '\n' is kept too: find then gives npos, and the minimum falls
            // back to the last character. For "a\nbc" the pieces end at 2 and 4. The loop is not
            // entered for an empty text, so size() - 1 cannot wrap around.
            const std::size_t end = std::min(out.find('\n', at), out.size() - 1) + 1;
            lines.push_back(out.substr(at, end - at));
            at = end;
        }
        // Three keypads give six lines, of which indexes 2 to 4 are sorted. With three lines or
        // fewer there is nothing to sort, and with fewer than three the two iterators would cross.
        // The lines begin alike up to the port, so sorting them as text orders them by port.
        if (lines.size() > 3) std::sort(lines.begin() + 2, lines.end() - 1);  // banner and summary stay
        std::string sorted;
        // The time holds no '-', although the port may, so the last '-' of the line stands right
        // before the time. Its form is always 20 characters long: 8 for the date, T, 6 for the
        // time of day, a point, 3 for the milliseconds and Z.
        for (std::string& line : lines) {
            // ...-PORT-YYYYMMDDTHHMMSS.mmmZ.log
            if (line.find(", log ZintalDownloaderUtility-") != std::string::npos)
                line.replace(line.find_last_of('-') + 1, 20, "TIME");
            sorted += line;
        }
        return sorted;
    }

    // The serial number is passed as it is printed: with its quotes when known, or as the bare
    // word unknown.
    static std::string Line(const std::string& port, const std::string& serial, const std::string& result) {
        return "Keypad at " + port + ", serial number " + serial + ": " + result + ", log ZintalDownloaderUtility-" +
               port + "-TIME.log\r\n";
    }

    // Checks the device itself instead of the program's report: it runs its application, its
    // contents match the new image, and its settings survived. Both sides pass through
    // WithoutJack, so what that leaves out is not compared.
    void ExpectNewFirmwareWithSettings(const vexosim::Device& device, const vexosim::Settings& settings) {
        EXPECT_EQ(device.mode(), vexosim::Mode::Application) << device.path();
        EXPECT_EQ(device.firmware_version(), "2.0") << device.path();
        EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew)), std::nullopt) << device.path();
        EXPECT_EQ(WithoutJack(device.stored_settings()), WithoutJack(settings)) << device.path();
    }

    // A whole transcript of one keypad's run: the banner first, its own
    // settings restored last.
    void ExpectWholeRunOf(const std::string& port, const vexosim::Settings& settings) {
        const std::string log = LogOf(port);
        EXPECT_TRUE(log.starts_with(kBanner)) << log;
        // The closing block carries this keypad's own settings and the new version, so output from
        // another keypad's run in this log would be noticed.
        EXPECT_TRUE(log.ends_with(Block(kAfterRestore, settings, "2.0") + kDispose)) << log;
    }

    // The test's own view of the state files that the program's processes work on; it is used to
    // prepare faults before a run and to inspect the outcome after it.
    std::vector<vexosim::Device> keypads;
};

TEST_F(ManyKeypads, AllUpdatesEveryKeypadEachInAProcessOfItsOwn) {
    const ProcessResult result = RunMany({"--all"});
    EXPECT_EQ(InPortOrder(result.out),
              kBanner + Line("1-1.1", "\"SN-4711\"", "succeeded") + Line("1-1.2", "\"SN-0815\"", "succeeded") +
                  Line("1-1.3", "unknown", "succeeded") + "3 of 3 keypads succeeded, 0 failed\r\n");
    // The exit code is 1 when every chosen keypad succeeded and 0 otherwise, the reverse of the
    // usual convention.
    EXPECT_EQ(result.exitCode, 1);
    ExpectNewFirmwareWithSettings(keypads[0], KnownSettings());
    ExpectNewFirmwareWithSettings(keypads[1], OtherSettings());
    // The blank chip had no settings to save, so it is expected to end with the factory ones.
    ExpectNewFirmwareWithSettings(keypads[2], vexosim::FactorySettings());
    ExpectWholeRunOf("1-1.1", KnownSettings());
    ExpectWholeRunOf("1-1.2", OtherSettings());
    ExpectWholeRunOf("1-1.3", vexosim::FactorySettings());
}

TEST_F(ManyKeypads, AKeypadUnpluggedDuringItsWriteFailsAlone) {
    // Only the middle keypad gets the fault, so the keypads before and after it show whether one
    // failure disturbs other runs.
    keypads[1].AddFault({vexosim::Fault::UnplugOnCommand, 0x1B, 1, 800, vexosim::FaultScope::Loader});
    const ProcessResult result = RunMany({"--all"});
    EXPECT_EQ(InPortOrder(result.out),
              kBanner + Line("1-1.1", "\"SN-4711\"", "succeeded") + Line("1-1.2", "\"SN-0815\"", "failed") +
                  Line("1-1.3", "unknown", "succeeded") + "2 of 3 keypads succeeded, 1 failed\r\n");
    // A single failure is enough for 0, even though two keypads were updated.
    EXPECT_EQ(result.exitCode, 0);
    ExpectNewFirmwareWithSettings(keypads[0], KnownSettings());
    ExpectNewFirmwareWithSettings(keypads[2], vexosim::FactorySettings());
    EXPECT_NE(LogOf("1-1.2").find("ERROR: Unable to load firmware.....\r\n"), std::string::npos);
}

TEST_F(ManyKeypads, SeveralPortsChooseTheirKeypadsOnly) {
    // The ports are given in descending order, while InPortOrder puts the lines in ascending order
    // before they are compared.
    const ProcessResult result = RunMany({"--port", "1-1.3", "--port", "1-1.1"});
    EXPECT_EQ(InPortOrder(result.out), kBanner + Line("1-1.1", "\"SN-4711\"", "succeeded") +
                                           Line("1-1.3", "unknown", "succeeded") +
                                           "2 of 2 keypads succeeded, 0 failed\r\n");
    EXPECT_EQ(result.exitCode, 1);
    ExpectNewFirmwareWithSettings(keypads[0], KnownSettings());
    ExpectNewFirmwareWithSettings(keypads[2], vexosim::FactorySettings());
    // The keypad that was not chosen stays attached, yet keeps its old version, and the count of
    // two logs shows that no run was started for it.
    EXPECT_EQ(keypads[1].firmware_version(), "1.0");
    EXPECT_EQ(LogFiles().size(), 2u);
}

TEST_F(ManyKeypads, APortWithoutAKeypadFailsAlone) {
    // Three state files fill only 1-1.1 to 1-1.3, so nothing sits at 1-1.9. That port still gets a
    // log and a result line, and counts in the summary.
    const ProcessResult result = RunMany({"--port", "1-1.1", "--port", "1-1.9"});
    EXPECT_EQ(InPortOrder(result.out), kBanner + Line("1-1.1", "\"SN-4711\"", "succeeded") +
                                           Line("1-1.9", "unknown", "failed") +
                                           "1 of 2 keypads succeeded, 1 failed\r\n");
    EXPECT_EQ(result.exitCode, 0);
    ExpectNewFirmwareWithSettings(keypads[0], KnownSettings());
    EXPECT_EQ(LogOf("1-1.9"),
              kBanner + "No keypad is attached on USB port 1-1.9 (ZintalDownloaderUtility --list shows them)\r\n");
}

TEST_F(ManyKeypads, NoKeypadAttached) {
    for (vexosim::Device& keypad : keypads) keypad.Unplug();
    const ProcessResult result = RunMany({"--all"});
    // Compared without InPortOrder: with nothing attached there are no keypad lines and no
    // summary, only the banner and one message.
    EXPECT_EQ(result.out, kBanner + "Device not connected\r\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(LogFiles(), std::set<std::string>{});
}

// Whatever would fail every run fails before any keypad is touched.
TEST_F(ManyKeypads, WhatWouldFailEveryRunStopsBeforeAny) {
    // Each case breaks one thing: a missing file, a product name in the wrong case, and a retry
    // count of 0. The arguments are complete because RunMany would add its own valid -p and -f.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"-p", "ZINTAL", "-f", "missing.txt", "--all"}, kBanner + kNoFile},
        {{"-p", "zintal", "-f", kNew, "--all"}, kBanner + kNoProduct},
        {{"-p", "ZINTAL", "-f", kNew, "-r", "0", "--all"},
         kBanner +
             "A retry count of 0 allows no download attempt; nothing was changed on the device. Give -r 1 or more "
             "(the default is 2).\r\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = RunDownloader(c.arguments, kStates);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.exitCode, 0);
    }
    EXPECT_EQ(LogFiles(), std::set<std::string>{});
    // Compared with the new version instead of the old one, because the blank keypad never held
    // version 1.0.
    for (const vexosim::Device& keypad : keypads) EXPECT_NE(keypad.firmware_version(), "2.0");
}

}  // namespace
