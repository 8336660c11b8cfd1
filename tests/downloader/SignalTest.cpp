// Requests to stop an update (SIGINT, SIGTERM, SIGHUP) and a reader that
// stops early, at each step of the update: a first request stops the run
// where the keypad is as it was, or lets it finish; a second stops it at
// once, leaving the mark for the next run; a closed output changes nothing.
// With --all the parent passes a request on to its children and waits for
// them; a second run on a keypad that a run holds refuses.
#include <csignal>

#include "ProgramFixture.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;
const std::string kFirstRequest =
    "ZintalDownloaderUtility: stopping once the keypad is safe: the update goes on until then (a second request "
    "stops it at once and leaves it marked interrupted)\n";

// Where in the update the request comes.
enum class Step { Capture, RomLoader, Writing, NewFirmware };

bool Reached(Step step, const vexosim::Device& keypad) {
    switch (step) {
    case Step::Capture:
        return keypad.reports_taken() > 0;
    case Step::RomLoader:
        return keypad.enumerated_product_id() == vexosim::kLoaderProductId && keypad.mode() == vexosim::Mode::RomLoader;
    case Step::Writing:
        return keypad.mode() == vexosim::Mode::RamLoader && keypad.reports_taken() > 200;
    case Step::NewFirmware:
        return keypad.mode() == vexosim::Mode::Application && keypad.firmware_version() == "2.0" &&
               keypad.enumerated_product_id() != 0;
    }
    return false;
}

const char* StepName(Step step) {
    switch (step) {
    case Step::Capture:
        return "Capture";
    case Step::RomLoader:
        return "RomLoader";
    case Step::Writing:
        return "Writing";
    case Step::NewFirmware:
        return "NewFirmware";
    }
    return "";
}

struct Request {
    int signal;  // 0: the reader of standard output stops instead
    Step step;
    int times;
};

std::string Name(const Request& r) {
    const std::string what = r.signal == SIGINT    ? "Sigint"
                             : r.signal == SIGTERM ? "Sigterm"
                             : r.signal == SIGHUP  ? "Sighup"
                                                   : "ClosedPipe";
    return what + (r.times == 2 ? "Twice" : "") + "At" + StepName(r.step);
}

class Requests : public Program, public testing::WithParamInterface<Request> {
protected:
    void SetUp() override {
        Program::SetUp();
        keypad = vexosim::Device::CreateWithFirmware((directory / "keypad").string(), vexosim::ReadTiTxtFile(kOld));
        keypad->StoreSettings(KnownSettings());
        // The capture's status read waits out its time-out: the request comes
        // before the keypad could be changed.
        if (GetParam().step == Step::Capture) keypad->AddFault({vexosim::Fault::NoAnswer, 1, 1, 0});
        // Each step takes its real time, so that the request comes during it.
        if (GetParam().step != Step::Capture) keypad->SetProfile(vexosim::Profile::Realistic);
        keypad->ClearReportLog();
    }
    ProcessResult Update(std::function<int()> signalWhen, std::function<bool()> closeWhen) {
        ProcessLaunch launch =
            Launch(ZINTAL_PROGRAM, {"--watch", "-p", "ZINTAL", "-f", kNew, "-r", "1", "-e", "0"}, {"keypad"});
        launch.signalWhen = std::move(signalWhen);
        launch.closeOutputWhen = std::move(closeWhen);
        ProcessResult result = RunProcess(launch);
        lastCauses = TakeCauseLines(result.err);
        causes += lastCauses;
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.err, "");
        return result;
    }
    bool Marked() const { return fs::exists(directory / "state" / "vexo" / "update-interrupted-SN-4711@1-1.1"); }
    std::optional<vexosim::Device> keypad;
};

TEST_P(Requests, StopWhereTheKeypadIsSafe) {
    const Request& r = GetParam();
    int sent = 0;
    const ProcessResult result = Update(
        [&] {
            if (r.signal == 0 || sent == r.times || !Reached(r.step, *keypad)) return 0;
            ++sent;
            // The second once the first has been taken.
            if (sent == 2) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return r.signal;
        },
        [&] { return r.signal == 0 && Reached(r.step, *keypad); });
    if (r.times == 2) {
        // Stopped at once: the mark stays, and the next run finishes the job.
        EXPECT_EQ(result.endSignal, r.signal);
        EXPECT_TRUE(Marked());
        EXPECT_EQ(lastCauses, kFirstRequest);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (keypad->enumerated_product_id() == 0) keypad->Plug();
        const ProcessResult next = RunDownloader({"--watch", "-p", "ZINTAL", "-f", kNew, "-e", "0"}, {"keypad"});
        EXPECT_EQ(next.exitCode, 1) << next.out;
    } else if (r.signal == 0) {
        // The output's end does not stop the update; the run says its
        // transcript is not whole, and fails for that alone.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(lastCauses,
                  "ZintalDownloaderUtility: writing the run's transcript to standard output: a write failed, so its "
                  "log is not whole (is its folder full or read-only?)\n");
    } else if (r.step == Step::Capture) {
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(lastCauses, kFirstRequest +
                                  "ZintalDownloaderUtility: capturing the settings: GetDeviceStatus: -3 (no answer "
                                  "within the time-out)\n"
                                  "ZintalDownloaderUtility: starting the update: stopped on request; the keypad was "
                                  "not changed\n"
                                  "ZintalDownloaderUtility: stopping on request: the run ended where the keypad is "
                                  "safe\n");
        EXPECT_EQ(keypad->mode(), vexosim::Mode::Application);
        EXPECT_EQ(keypad->firmware_version(), "1.0");
        EXPECT_EQ(keypad->stored_settings(), KnownSettings());
        EXPECT_FALSE(Marked());
        return;
    } else {
        // Finished first, then failed as asked.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(lastCauses, kFirstRequest +
                                  "ZintalDownloaderUtility: stopping on request: the update was finished first, so "
                                  "that the keypad is safe\n");
        EXPECT_EQ(keypad->mode(), vexosim::Mode::Application);
        EXPECT_TRUE(fs::exists(directory / "state" / "vexo"));
    }
    EXPECT_EQ(keypad->firmware_version(), "2.0");
    EXPECT_EQ(WithoutJack(keypad->stored_settings()), WithoutJack(KnownSettings()));
    EXPECT_FALSE(Marked());
}

std::vector<Request> AllRequests() {
    std::vector<Request> requests;
    for (const Step step : {Step::Capture, Step::RomLoader, Step::Writing, Step::NewFirmware}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) requests.push_back({signal, step, 1});
        if (step != Step::Capture) {
            requests.push_back({0, step, 1});
            requests.push_back({SIGINT, step, 2});
        }
    }
    return requests;
}

INSTANTIATE_TEST_SUITE_P(EachStep, Requests, testing::ValuesIn(AllRequests()),
                         [](const testing::TestParamInfo<Request>& r) { return Name(r.param); });

class ManyRequests : public Program {};

// Ctrl-C to the parent of --all alone, and to its whole group: the children
// finish their updates, the parent prints every result and the summary, and
// fails as asked.
TEST_F(ManyRequests, AllPassesARequestOnAndWaits) {
    for (const bool toGroup : {false, true}) {
        std::vector<vexosim::Device> keypads;
        for (const char* name : {"first", "second"}) {
            keypads.push_back(
                vexosim::Device::CreateWithFirmware((directory / name).string(), vexosim::ReadTiTxtFile(kOld)));
            vexosim::Settings settings = KnownSettings();
            settings.serial_number = name;
            keypads.back().StoreSettings(settings);
        }
        ProcessLaunch launch =
            Launch(ZINTAL_PROGRAM, {"-p", "ZINTAL", "-f", kNew, "-e", "0", "--all", "--watch"}, {"first", "second"});
        launch.ownGroup = toGroup;
        bool sent = false;
        launch.signalWhen = [&] {
            if (sent ||
                (keypads[0].mode() != vexosim::Mode::RamLoader && keypads[1].mode() != vexosim::Mode::RamLoader))
                return 0;
            sent = true;
            return SIGINT;
        };
        const ProcessResult result = RunProcess(launch);
        EXPECT_TRUE(sent);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_NE(result.out.find(" of 2 keypads succeeded, "), std::string::npos) << result.out;
        for (const vexosim::Device& k : keypads) {
            EXPECT_EQ(k.firmware_version(), "2.0") << toGroup;
            EXPECT_EQ(k.stored_settings().serial_number, fs::path(k.path()).filename().string()) << toGroup;
            EXPECT_EQ(k.mode(), vexosim::Mode::Application);
        }
        for (const auto& entry : fs::directory_iterator(directory))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
    }
}

// A second run on a keypad that a run holds refuses, naming the holder.
TEST_F(ManyRequests, ASecondRunOnAHeldKeypadRefuses) {
    vexosim::Device keypad =
        vexosim::Device::CreateWithFirmware((directory / "keypad").string(), vexosim::ReadTiTxtFile(kOld));
    keypad.StoreSettings(KnownSettings());
    ProcessResult second;
    bool tried = false;
    const ProcessResult first = RunDownloader({"-p", "ZINTAL", "-f", kNew, "-e", "0", "--watch"}, {"keypad"}, [&] {
        if (!tried && keypad.mode() == vexosim::Mode::RamLoader &&
            keypad.enumerated_product_id() == vexosim::kLoaderProductId) {
            tried = true;
            // The rest of the first run at the keypad's own pace, so that the
            // keypad is still in its loader on its port when the second asks.
            keypad.SetProfile(vexosim::Profile::Realistic);
            second = RunDownloader({"-p", "ZINTAL", "-f", kNew, "-e", "0"}, {"keypad"});
        }
        return false;
    });
    ASSERT_TRUE(tried);
    EXPECT_EQ(first.exitCode, 1) << first.out;
    EXPECT_EQ(second.exitCode, 0);
    const std::string refusal = "The keypad on USB port 1-1.1 is being updated by another run (process ";
    EXPECT_NE(second.out.find(refusal), std::string::npos) << second.out;
    EXPECT_TRUE(second.out.ends_with("); nothing was changed\r\n")) << second.out;
    EXPECT_EQ(WithoutJack(keypad.stored_settings()), WithoutJack(KnownSettings()));
}

}  // namespace
