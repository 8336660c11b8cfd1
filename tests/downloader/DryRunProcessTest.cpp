// ZintalDownloaderUtility --dry-run as a process over virtual keypads on the
// ports "1-1.N": it chooses the keypads that the run would choose, says what
// the run would do to each, and changes no keypad's state.
#include "ProgramFixture.h"
#include "support/TestFiles.h"

namespace {

using namespace zintaltest;

const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;
const std::vector<std::string> kStates = {"keypad1", "keypad2", "keypad3"};

class DryRun : public Program {
protected:
    // keypad1 and keypad2 run the older firmware; keypad3 is a blank chip in
    // its ROM loader.
    void SetUp() override {
        Program::SetUp();
        for (const auto& [name, serial] : {std::pair{"keypad1", "SN-4711"}, {"keypad2", "SN-0815"}}) {
            vexosim::Settings settings = KnownSettings();
            settings.serial_number = serial;
            vexosim::Device::CreateWithFirmware((directory / name).string(), vexosim::ReadTiTxtFile(kOld))
                .StoreSettings(settings);
        }
        vexosim::Device::CreateBlank((directory / kStates[2]).string());
    }

    // What a run could change of each keypad: its mode, its whole memory and
    // its settings (a status read moves the model's own bookkeeping only).
    struct Keypad {
        vexosim::Mode mode;
        std::vector<std::uint8_t> memory;
        vexosim::Settings working;
        vexosim::Settings stored;
        bool operator==(const Keypad&) const = default;
    };
    std::vector<Keypad> Keypads() const {
        std::vector<Keypad> keypads;
        for (const std::string& state : kStates) {
            const vexosim::Device device((directory / state).string());
            keypads.push_back(
                {device.mode(), device.ReadMemory(0, 0x24400), device.working_settings(), device.stored_settings()});
        }
        return keypads;
    }

    // The dry run of arguments: its output after the banner and its exit
    // code, every keypad unchanged and no backup written.
    std::pair<std::string, int> DryRunOf(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = arguments;
        all.push_back("--dry-run");
        const std::vector<Keypad> before = Keypads();
        const ProcessResult result = RunDownloader(all, kStates);
        EXPECT_TRUE(Keypads() == before) << "a keypad changed";
        EXPECT_TRUE(result.out.starts_with(kBanner)) << result.out;
        EXPECT_FALSE(fs::exists(directory / "state")) << "a backup was written";
        return {result.out.substr(std::min(result.out.size(), kBanner.size())), result.exitCode};
    }
};

std::string Line(const std::string& port, const std::string& what, const std::string& verdict) {
    return "Dry run: keypad at " + port + what + ": " + verdict + "\r\n";
}
const std::string kFirst = ", serial number \"SN-4711\", firmware 1.0";
const std::string kSecond = ", serial number \"SN-0815\", firmware 1.0";
const std::string kBlank = ", serial number unknown, in its loader";
const std::string kUpdated = "it would be updated with " + kNew;

std::string Summary(int goingOn, int chosen) {
    return "Dry run: " + std::to_string(goingOn) + " of " + std::to_string(chosen) +
           " keypads would go on; nothing was changed\r\n";
}

// The same choices as the runs themselves make (KeypadsTest, ManyKeypadsProcessTest).
TEST_F(DryRun, ChoosesTheKeypadsOfTheRunAndSaysWhatItWouldDo) {
    const std::vector<std::string> update = {"-p", "ZINTAL", "-f", kNew};
    const std::vector<std::string> version = {"-p", "ZINTAL", "-v"};
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> choice;
        std::string out;
        int exitCode;
    } cases[] = {
        {update, {}, Line("1-1.1", kFirst, kUpdated) + Summary(1, 1), 1},
        {update, {"--serial", "SN-0815"}, Line("1-1.2", kSecond, kUpdated) + Summary(1, 1), 1},
        {update, {"--port", "1-1.3"}, Line("1-1.3", kBlank, kUpdated) + Summary(1, 1), 1},
        {update,
         {"--all"},
         Line("1-1.1", kFirst, kUpdated) + Line("1-1.2", kSecond, kUpdated) + Line("1-1.3", kBlank, kUpdated) +
             Summary(3, 3),
         1},
        {update,
         {"--port", "1-1.9", "--port", "1-1.2"},
         Line("1-1.9", "", "its run would fail: no keypad is attached there") + Line("1-1.2", kSecond, kUpdated) +
             Summary(1, 2),
         0},
        {update, {"--serial", "SN-0000"}, "Dry run: no attached keypad fits the choice\r\n" + Summary(0, 0), 0},
        {version,
         {"--all"},
         Line("1-1.1", kFirst, "its settings would be shown") + Line("1-1.2", kSecond, "its settings would be shown") +
             Line("1-1.3", kBlank, "its run would fail: a keypad in its loader has no settings to show") +
             Summary(2, 3),
         0},
        // What would fail every run fails the dry run the same way.
        {{"-p", "ZINTAL", "-f", "missing.txt"}, {"--all"}, kNoFile, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), c.choice.begin(), c.choice.end());
        const auto [out, exitCode] = DryRunOf(arguments);
        EXPECT_EQ(out, c.out) << testing::PrintToString(arguments);
        EXPECT_EQ(exitCode, c.exitCode) << testing::PrintToString(arguments);
    }
}

// A keypad that does not show the virtual keypad's marker is refused by a
// build with the stand-in RAM loader, and the dry run says so.
TEST_F(DryRun, SaysWhichKeypadTheStandInGuardWouldRefuse) {
    vexosim::Device((directory / "keypad2").string()).SetMarkerShown(false);
    const auto [out, exitCode] = DryRunOf({"-p", "ZINTAL", "-f", kNew, "--all"});
    EXPECT_EQ(out, Line("1-1.1", kFirst, kUpdated) +
                       Line("1-1.2", kSecond,
                            "it would be refused: this build carries only the stand-in RAM loader, which runs on the "
                            "virtual keypad alone") +
                       Line("1-1.3", kBlank, kUpdated) + Summary(2, 3));
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
