// ZintalDownloaderUtility --station as a process over virtual keypads on the
// ports "1-1.N" (in the order of their state files): the keypads are plugged
// in and out while it runs, as at a production bench, and it ends with
// Ctrl-C (SIGINT) or SIGTERM. The virtual keypad stands in for udev's
// hidraw events of its keypads.
#include <atomic>
#include <csignal>
#include <set>
#include <thread>

#include "ProgramFixture.h"
#include "support/TestFiles.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;
const std::vector<std::string> kStates = {"keypad1", "keypad2", "keypad3"};

class Station : public Program {
protected:
    // keypad1 and keypad2 run the older firmware, keypad3 is a blank chip in
    // its ROM loader; none is plugged in.
    void SetUp() override {
        Program::SetUp();
        for (const auto& [name, serial] : {std::pair{"keypad1", "SN-4711"}, {"keypad2", "SN-0815"}}) {
            vexosim::Settings settings = KnownSettings();
            settings.serial_number = serial;
            keypads.push_back(
                vexosim::Device::CreateWithFirmware((directory / name).string(), vexosim::ReadTiTxtFile(kOld)));
            keypads.back().StoreSettings(settings);
        }
        keypads.push_back(vexosim::Device::CreateBlank((directory / kStates[2]).string()));
        for (vexosim::Device& keypad : keypads) keypad.Unplug();
    }

    void TearDown() override {
        if (station.joinable()) station.join();
        Program::TearDown();
    }

    // Starts the station, its standard output into a file that the test
    // reads as it grows (StationOut); Signal sends it signals, Finish waits
    // for its end.
    void Start(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> arguments = {
            "-c",       "exec \"$0\" \"$@\" >station.out", ZINTAL_PROGRAM, "-p", "ZINTAL", "-f", kNew, "-e", "0", "-w",
            "--station"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ProcessLaunch launch = Launch("/bin/sh", arguments, kStates);
        launch.signalWhen = [this] { return toSend.exchange(0); };
        station = std::thread([this, launch] { result = RunProcess(launch); });
    }
    std::string StationOut() const {
        const fs::path out = directory / "station.out";
        return fs::exists(out) ? Masked(vexotest::ReadWholeFile(out.string())) : std::string();
    }
    // Waits until the station has printed line.
    void WaitForLine(const std::string& line) {
        WaitUntil([&] { return StationOut().find(line) != std::string::npos; }, line);
    }
    void Signal(int signal) {
        toSend = signal;
        WaitUntil([&] { return toSend == 0; }, "the signal sent");
    }
    // The station's exit code and output.
    std::pair<int, std::string> Finish() {
        station.join();
        lastCauses = TakeCauseLines(result.err);
        causes += lastCauses;
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.err, "");
        return {result.exitCode, StationOut()};
    }

    // Generous bounds: a slow machine still passes.
    static void WaitUntil(const std::function<bool()>& done, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waited in vain for " << what;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The logs in the test's folder, of one port or of all.
    std::vector<std::string> LogsOf(const std::string& port = "") const {
        std::vector<std::string> logs;
        for (const auto& entry : fs::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("ZintalDownloaderUtility-" + port) && name.ends_with(".log")) logs.push_back(name);
        }
        std::sort(logs.begin(), logs.end());
        return logs;
    }
    static bool Updated(const vexosim::Device& keypad) {
        return keypad.mode() == vexosim::Mode::Application && keypad.firmware_version() == "2.0";
    }

    static std::string Line(const std::string& port, const std::string& serial, const std::string& result) {
        return "Keypad at " + port + ", serial number " + serial + ": " + result + ", log ZintalDownloaderUtility-" +
               port + "-TIME.log\r\n";
    }
    // The station's lines with the logs' times masked.
    static std::string Masked(std::string out) {
        for (std::size_t at = 0; (at = out.find(".log\r\n", at)) != std::string::npos; at += 6)
            out.replace(at - 20, 20, "TIME");
        return out;
    }

    std::vector<vexosim::Device> keypads;
    std::thread station;
    ProcessResult result;
    std::atomic<int> toSend{0};
};

TEST_F(Station, UpdatesEachKeypadAsItIsPluggedInOneAfterAnotherAndTwoAtOnce) {
    Start({"--report", "report.jsonl"});
    keypads[0].Plug();
    WaitForLine(Line("1-1.1", "\"SN-4711\"", "succeeded"));
    // Its own re-enumerations did not count: one run.
    EXPECT_EQ(LogsOf().size(), 1u);
    keypads[1].Plug();
    keypads[2].Plug();  // in its loader
    WaitForLine(Line("1-1.2", "\"SN-0815\"", "succeeded"));
    WaitForLine(Line("1-1.3", "unknown", "succeeded"));
    Signal(SIGINT);
    const auto [exitCode, out] = Finish();
    EXPECT_TRUE(out.starts_with(kBanner + Line("1-1.1", "\"SN-4711\"", "succeeded"))) << out;
    EXPECT_NE(out.find(Line("1-1.2", "\"SN-0815\"", "succeeded")), std::string::npos) << out;
    EXPECT_NE(out.find(Line("1-1.3", "unknown", "succeeded")), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("3 of 3 keypads succeeded, 0 failed\r\n")) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6) << out;
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(LogsOf().size(), 3u);
    for (const vexosim::Device& keypad : keypads) EXPECT_TRUE(Updated(keypad)) << keypad.path();
    const std::string report = vexotest::ReadWholeFile((directory / "report.jsonl").string());
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
}

// Unplugged during its write, it fails; plugged in again, it is a new keypad.
// A keypad that does not show the virtual keypad's marker stands for a real
// one, which this build's stand-in loader must not touch.
TEST_F(Station, AKeypadUnpluggedMidUpdateIsUpdatedWhenPluggedAgainAndARealOneIsRefused) {
    keypads[0].AddFault({vexosim::Fault::UnplugOnCommand, 0x1B, 1, 800, vexosim::FaultScope::Loader});
    keypads[1].SetMarkerShown(false);
    Start();
    keypads[0].Plug();
    keypads[1].Plug();
    WaitForLine(Line("1-1.1", "\"SN-4711\"", "failed"));
    EXPECT_EQ(keypads[0].enumerated_product_id(), 0) << "unplugged by the fault";
    // The station looks at the port right after the line: the keypad gone,
    // the port is free again. A generous margin for that look.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keypads[0].ClearFaults();
    keypads[0].Plug();
    WaitForLine(Line("1-1.1", "unknown", "succeeded"));
    WaitForLine(Line("1-1.2", "\"SN-0815\"", "failed"));
    Signal(SIGTERM);
    const auto [exitCode, out] = Finish();
    EXPECT_NE(out.find(Line("1-1.1", "unknown", "succeeded")), std::string::npos) << "found in its loader: " << out;
    EXPECT_NE(out.find(Line("1-1.2", "\"SN-0815\"", "failed")), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("1 of 3 keypads succeeded, 2 failed\r\n")) << out;
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(LogsOf("1-1.1").size(), 2u);
    EXPECT_TRUE(Updated(keypads[0]));
    EXPECT_EQ(keypads[1].mode(), vexosim::Mode::Application);
    EXPECT_EQ(keypads[1].firmware_version(), "1.0") << "the real keypad was changed";
}

TEST_F(Station, CtrlCLetsTheRunningUpdatesFinish) {
    Start();
    keypads[0].Plug();
    keypads[1].Plug();
    WaitUntil(
        [&] {
            return keypads[0].mode() != vexosim::Mode::Application && keypads[1].mode() != vexosim::Mode::Application;
        },
        "both keypads in their loaders");
    Signal(SIGINT);
    const auto [exitCode, out] = Finish();
    // The lines in the order in which the runs ended.
    const std::string first = Line("1-1.1", "\"SN-4711\"", "succeeded");
    const std::string second = Line("1-1.2", "\"SN-0815\"", "succeeded");
    const std::string summary = "2 of 2 keypads succeeded, 0 failed\r\n";
    EXPECT_TRUE(out == kBanner + first + second + summary || out == kBanner + second + first + summary) << out;
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(Updated(keypads[0]) && Updated(keypads[1]));
}

TEST_F(Station, ASecondCtrlCSaysWhichAreRunningAndHowToRecoverThem) {
    Start();
    keypads[0].Plug();
    keypads[1].Plug();
    WaitUntil(
        [&] {
            return keypads[0].mode() != vexosim::Mode::Application && keypads[1].mode() != vexosim::Mode::Application;
        },
        "both keypads in their loaders");
    Signal(SIGINT);
    Signal(SIGINT);
    const auto [exitCode, out] = Finish();
    EXPECT_EQ(out, kBanner +
                       "Still running, each to its end in the background with its log: the keypads at 1-1.1 "
                       "(serial number \"SN-4711\"), 1-1.2 (serial number \"SN-0815\"). Unplug none of them "
                       "until its log ends; one that was interrupted is updated again by "
                       "ZintalDownloaderUtility -p ZINTAL -f " +
                       kNew + " --port PORT\r\n");
    EXPECT_EQ(exitCode, 0);
    // The runs go on to their ends.
    WaitUntil([&] { return Updated(keypads[0]) && Updated(keypads[1]); }, "the runs' ends");
    WaitUntil(
        [&] {
            for (const std::string& log : LogsOf())
                if (!vexotest::ReadWholeFile((directory / log).string()).ends_with(kDispose)) return false;
            return true;
        },
        "the logs' ends");
}

// What would fail every run is refused at the start, before any keypad is
// touched.
TEST_F(Station, RefusesAtTheStartWhatWouldFailEveryRun) {
    for (vexosim::Device& keypad : keypads) keypad.Plug();
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"-p", "ZINTAL", "-f", "missing.txt", "--station"}, kBanner + kNoFile},
        {{"-p", "zintal", "-f", kNew, "--station"}, kBanner + kNoProduct},
        {{"-p", "ZINTAL", "-f", kNew, "-r", "0", "--station"},
         kBanner +
             "A retry count of 0 allows no download attempt; nothing was changed on the device. Give -r 1 or more "
             "(the default is 2).\r\n"},
        {{"-p", "ZINTAL", "-v", "--station"}, "--station updates keypads: give it -f FILE, not -v\r\n"},
        {{"-p", "ZINTAL", "-f", kNew, "--station", "--all"},
         "--station updates every keypad plugged in: give it without --all, --port and --serial\r\n"},
    };
    for (const auto& c : cases) {
        const ProcessResult refused = RunDownloader(c.arguments, kStates);
        EXPECT_EQ(refused.out, c.out);
        EXPECT_EQ(refused.exitCode, 0);
    }
    EXPECT_EQ(LogsOf().size(), 0u);
    for (const vexosim::Device& keypad : keypads) EXPECT_NE(keypad.firmware_version(), "2.0");
}

}  // namespace
