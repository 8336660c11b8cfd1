// ZintalDownloaderUtility and the test driver run as processes, with the
// virtual keypad preloaded where a device is needed; standard output is
// compared byte for byte, and so is the exit code. Nothing may reach standard
// error.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProcessRunner.h"
#include "VexoSim.h"

namespace {

namespace fs = std::filesystem;

const std::string kBanner = "Zintal Downloader Console Utility Version V1.0\r\n\r\n";
const std::string kUsage =
    "Program Usage: ZintalDownloaderUtility -p PRODUCT -f filename -r NUMBER \r\n"
    " ZintalDownloaderUtility -p PRODUCT -v\r\n";
const std::string kNoProduct = "Product does not exist\r\n";
const std::string kNoFile = "Filename does not exist\r\n";
const std::string kRule = "========================================================================\r\n\r\n";
const std::string kDispose = "Dispose \r\nDispose 1\r\nDispose 2\r\nDispose 3\r\nDispose 4\r\n";
const std::string kProbeApplication =
    "Vendor Id:8263\nProduct Id:2495\nDevice manager: found device with VID: 2047 PID: 2495\n";
const std::string kProbeLoader = "Vendor Id:8263\nProduct Id:512\nDevice manager: found device with VID: 2047 PID: 512\n";

// Settings with distinct values, hex letters among them, and the two dim
// states apart so that their order shows.
vexosim::Settings KnownSettings()
{
    vexosim::Settings settings;
    settings.led_level = 0x1f;
    settings.led_state_jack_in = 0x3;
    settings.led_state_jack_out = 0xa;
    settings.dim_state_jack_in = 0x1;
    settings.dim_state_jack_out = 0xc;
    settings.jack_status = 0x7;
    settings.keypad_table = 0x2;
    const std::uint8_t codes[20] = {0x3a, 0x0f, 0x00, 0xff, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65,
                                    0x76, 0x87, 0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x01};
    std::copy(std::begin(codes), std::end(codes), settings.code_table);
    settings.serial_number = "SN-4711";
    return settings;
}
const char* const kFirmwareVersion = "3.4.1";

// The block of KnownSettings under title.
std::string KnownBlock(const std::string& title)
{
    return kRule + title +
           "leds for jack IN 3\r\n"
           "leds for jack OUT a\r\n"
           "Led DIM for jack OUT c\r\n"
           "Led DIM for jack IN 1\r\n"
           "Led Brightness 1f\r\n"
           "Keypad Table 2\r\n"
           "Keycode values : \r\n"
           " 3a  f  0  ff  10  21  32  43  54  65  76  87  98  a9  ba  cb  dc  ed  fe  1 \r\n"
           "Version Number 3.4.1\r\n"
           "Serial Number SN-4711\r\n" +
           kRule;
}
const std::string kBefore = "Device Information before firmware upgrade: \r\n";

// The record of the test driver when the capture left it as the driver set it.
const std::string kUntouchedRecord = kRule +
                                     "Caller's record: \r\n"
                                     "leds for jack IN 0\r\n"
                                     "leds for jack OUT 0\r\n"
                                     "Led DIM for jack OUT 0\r\n"
                                     "Led DIM for jack IN 0\r\n"
                                     "Led Brightness 0\r\n"
                                     "Keypad Table ff\r\n"
                                     "Keycode values : \r\n"
                                     " 0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0  0 \r\n"
                                     "Version Number caller's version\r\n"
                                     "Serial Number caller's serial\r\n" +
                                     kRule;

std::string AsanOptions()
{
    // A preloaded library comes before the sanitizer's runtime in the load
    // order, which the address sanitizer refuses unless told.
    const char* current = std::getenv("ASAN_OPTIONS");
    return std::string(current ? current : "") + (current && *current ? ":" : "") + "verify_asan_link_order=0";
}

class Program : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zintal-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    // A keypad in application mode with KnownSettings stored in its flash.
    vexosim::Device CreateDevice(const std::string& name)
    {
        vexosim::Device device = vexosim::Device::Create((directory / name).string(), kFirmwareVersion);
        device.StoreSettings(KnownSettings());
        return device;
    }

    // Runs program with the keypad preloaded over the given state files
    // (none: no preload), in the test's own directory.
    ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& states = {})
    {
        ProcessLaunch launch;
        launch.argv.push_back(program);
        launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
        launch.workingDirectory = directory.string();
        if (!states.empty()) {
            std::string joined;
            for (const auto& state : states) {
                joined += (joined.empty() ? "" : ":") + (directory / state).string();
            }
            launch.environment = {{"LD_PRELOAD", VEXOSIM_LIBRARY},
                                {vexosim::kStateVariable, joined},
                                {"ASAN_OPTIONS", AsanOptions()}};
        }
        ProcessResult result = RunProcess(launch);
        EXPECT_FALSE(result.timedOut) << program << " did not end";
        EXPECT_EQ(result.err, "") << program << " wrote to standard error";
        return result;
    }
    ProcessResult RunDownloader(const std::vector<std::string>& arguments, const std::vector<std::string>& states = {})
    {
        return Run(ZINTAL_PROGRAM, arguments, states);
    }
    ProcessResult RunDriver(const std::vector<std::string>& arguments, const std::vector<std::string>& states)
    {
        return Run(ZINTAL_TEST_DRIVER, arguments, states);
    }

    // The library's lines for a connection to the keypad's application, with
    // the texts that the device gives.
    std::string LibraryConnects(const std::string& state)
    {
        const ProcessResult strings = RunDriver({"hid-strings", "2495"}, {state});
        EXPECT_EQ(strings.exitCode, 0) << "the keypad's texts cannot be read";
        const auto newline = strings.out.find('\n');
        const std::string manufacturer = strings.out.substr(0, newline);
        const std::string product = strings.out.substr(newline + 1, strings.out.size() - newline - 2);
        return "called constructer\r\nvid 8263 pid 2495\r\nvid 8263 pid 2495 \r\nmanufacture " + manufacturer +
               "\r\nproduct " + product + "\r\nConnected\r\n";
    }

    // Waits until the probe finds a device again after a switch, then gives
    // that probe's result; the bound is generous, a slow machine still passes.
    ProcessResult ProbeWhenBack(const std::vector<std::string>& states)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            ProcessResult probe = RunDriver({"probe"}, states);
            if (probe.out != "ERR: 0 Devices?result 0\r\n" || std::chrono::steady_clock::now() > deadline) {
                return probe;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Sends the keypad of state into its bootstrap loader.
    void PutIntoLoader(const std::string& state)
    {
        const ProcessResult capture = RunDriver({"capture", "0"}, {state});
        ASSERT_NE(capture.out.find("result 1\r\n"), std::string::npos) << capture.out;
        ASSERT_EQ(ProbeWhenBack({state}).out, kProbeLoader + "result 512\r\n");
    }

    fs::path directory;
};

// ---------------------------------------------------------------- command line

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    int exitCode;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public Program, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, PrintsAndExits)
{
    const CommandLineCase& c = GetParam();
    const ProcessResult result = RunDownloader(c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exitCode, c.exitCode);
}

const std::string k50(50, 'P');
const std::string k200(200, 'F');

INSTANTIATE_TEST_SUITE_P(
    Downloader, CommandLine,
    testing::Values(
        CommandLineCase{"NoArguments", {}, kUsage, 0},
        CommandLineCase{"ProductOnly", {"-p", "ZINTAL"}, kUsage, 0},
        CommandLineCase{"ThreeOptions", {"-p", "ZINTAL", "-f", "fw.txt", "-v"}, kUsage, 0},
        CommandLineCase{"UnknownFlagThenAccepted", {"-p", "ZINTAL", "-x", "-f", "fw.txt"},
                        "flag not recognised -x\r\n" + kBanner + kNoFile, 0},
        CommandLineCase{"UnknownFlagFirst", {"-x", "-p", "ZINTAL", "-f", "fw.txt"},
                        "flag not recognised -x\r\n" + kUsage, 0},
        CommandLineCase{"NoOptionCounted", {"-r", "5"}, kBanner + kNoProduct, 0},
        CommandLineCase{"LongOptionNames", {"-product", "ZINTAL", "-file", "fw.txt"}, kBanner + kNoFile, 0},
        CommandLineCase{"CapitalP", {"-P", "ZINTAL", "-f", "fw.txt"},
                        "flag not recognised -P\r\n" + kBanner + kNoProduct, 0},
        CommandLineCase{"ProductCaseMatters", {"-p", "zintal", "-f", "fw.txt"}, kBanner + kNoProduct, 0},
        CommandLineCase{"NumbersAboveLimits", {"-p", "ZINTAL", "-f", "fw.txt", "-r", "250", "-e", "60"},
                        kBanner + kNoFile, 0},
        CommandLineCase{"ProductValueLooksLikeFlag", {"-p", "-v", "-f", "fw.txt"}, kBanner + kNoProduct, 0},
        CommandLineCase{"LoneDash", {"-"}, "flag not recognised -\r\n" + kUsage, 0},
        CommandLineCase{"NegativeRetry", {"-p", "ZINTAL", "-r", "-5", "-f", "fw.txt"},
                        "flag not recognised -5\r\n" + kBanner + kNoFile, 0},
        CommandLineCase{"EmptyArguments", {"", "", ""}, kBanner + kNoProduct, 0},
        CommandLineCase{"ValueMissingAtEnd", {"-v", "-p"}, kUsage, 0},
        CommandLineCase{"NumberMissingAtEnd", {"-p", "ZINTAL", "-v", "-e"}, kUsage, 0},
        CommandLineCase{"ProductTooLong", {"-p", k50, "-v"}, kUsage, 0},
        CommandLineCase{"FileNameTooLong", {"-p", "ZINTAL", "-f", k200}, kUsage, 0},
        CommandLineCase{"NumberTextTooLong", {"-p", "ZINTAL", "-f", "fw.txt", "-r", "000000000002"}, kUsage, 0},
        CommandLineCase{"NonAsciiBytes", {"-p", "\xc3\x84\xff", "-\xfe", "-f", "\x80"},
                        "flag not recognised -\xfe\r\n" + kBanner + kNoProduct, 0}),
    [](const testing::TestParamInfo<CommandLineCase>& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Program, HugeArgumentListIsRefused)
{
    std::vector<std::string> arguments(20000, "-");
    arguments.push_back(std::string(100000, 'x'));
    arguments.push_back("-p");
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        expected += "flag not recognised -\r\n";
    }
    const ProcessResult result = RunDownloader(arguments);
    EXPECT_EQ(result.out, expected + kUsage);
    EXPECT_EQ(result.exitCode, 0);
}

// A mistyped file name is refused before the keypad leaves its application,
// so its settings are not lost: it neither probes nor connects.
TEST_F(Program, MissingFirmwareFileLeavesTheKeypadAlone)
{
    const vexosim::Device keypad = CreateDevice("keypad");
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-f", "fw.txt"}, {"keypad"});
    EXPECT_EQ(result.out, kBanner + kNoFile);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(keypad.mode(), vexosim::Mode::Application);
    EXPECT_TRUE(keypad.report_log().empty());
}

// ---------------------------------------------------------------- version-only run

TEST_F(Program, VersionOnlyShowsTheDeviceSettings)
{
    CreateDevice("keypad");
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-v"}, {"keypad"});
    EXPECT_EQ(result.out, kBanner + kProbeApplication + library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
                              KnownBlock(kBefore) + kDispose);
    EXPECT_EQ(result.exitCode, 1);
    // The run leaves the keypad as it was, and writes no log file.
    EXPECT_EQ(vexosim::Device((directory / "keypad").string()).mode(), vexosim::Mode::Application);
    EXPECT_FALSE(fs::exists(directory / "log.txt"));
}

TEST_F(Program, VersionOnlyWithoutAnswerStillSucceeds)
{
    CreateDevice("keypad").AddFault({vexosim::Fault::NoAnswer, 1, -1});
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDownloader({"-verbose", "-product", "ZINTAL"}, {"keypad"});
    EXPECT_EQ(result.out, kBanner + kProbeApplication + library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
                              "Unable to get the current version number\r\n" + kDispose);
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(Program, VersionOnlyWithoutDevice)
{
    CreateDevice("keypad").Unplug();
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-v"}, {"keypad"});
    EXPECT_EQ(result.out, kBanner + "ERR: 0 Devices?Device not connected\r\n");
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(Program, VersionOnlyWithTheLoaderRunning)
{
    CreateDevice("keypad");
    PutIntoLoader("keypad");
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-v"}, {"keypad"});
    EXPECT_EQ(result.out, kBanner + kProbeLoader + "No previous firmware installed, BSL already started\r\n" +
                              "Filename does not exist\r\n");
    EXPECT_EQ(result.exitCode, 0);
}

// ---------------------------------------------------------------- probe

TEST_F(Program, ProbeFindsTheApplication)
{
    CreateDevice("keypad");
    EXPECT_EQ(RunDriver({"probe"}, {"keypad"}).out, kProbeApplication + "result 2495\r\n");
}

TEST_F(Program, ProbeWithoutDevice)
{
    CreateDevice("keypad").Unplug();
    EXPECT_EQ(RunDriver({"probe"}, {"keypad"}).out, "ERR: 0 Devices?result 0\r\n");
}

TEST_F(Program, ProbeReportsTheFirstOfTwoDevices)
{
    CreateDevice("loader");
    CreateDevice("application");
    PutIntoLoader("loader");
    EXPECT_EQ(RunDriver({"probe"}, {"loader", "application"}).out, kProbeLoader + "result 512\r\n");
    EXPECT_EQ(RunDriver({"probe"}, {"application", "loader"}).out, kProbeApplication + "result 2495\r\n");
}

// ---------------------------------------------------------------- capture in normal mode

TEST_F(Program, CaptureRecordsTheSettingsAndStartsTheLoader)
{
    CreateDevice("keypad");
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDriver({"capture", "0"}, {"keypad"});
    EXPECT_EQ(result.out, library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" + KnownBlock(kBefore) +
                              "Please wait, starting BSL\r\n"
                              "Successfully started BSL\r\n" +
                              kDispose + "result 1\r\n" + KnownBlock("Caller's record: \r\n"));
    EXPECT_EQ(ProbeWhenBack({"keypad"}).out, kProbeLoader + "result 512\r\n");
}

TEST_F(Program, CaptureWithoutStatusStillStartsTheLoader)
{
    CreateDevice("keypad").AddFault({vexosim::Fault::NoAnswer, 1, -1});
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDriver({"capture", "0"}, {"keypad"});
    EXPECT_EQ(result.out, library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
                              "Unable to get the current version number\r\n"
                              "Please wait, starting BSL\r\n"
                              "Successfully started BSL\r\n" +
                              kDispose + "result 1\r\n" + kUntouchedRecord);
    EXPECT_EQ(ProbeWhenBack({"keypad"}).out, kProbeLoader + "result 512\r\n");
}

TEST_F(Program, CaptureWhoseSwitchIsNotAnswered)
{
    CreateDevice("keypad").AddFault({vexosim::Fault::NoAnswer, 12, -1});
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDriver({"capture", "0"}, {"keypad"});
    EXPECT_EQ(result.out, library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" + KnownBlock(kBefore) +
                              "Please wait, starting BSL\r\n"
                              "Unable to start BSL\r\n" +
                              kDispose + "result 0\r\n" + KnownBlock("Caller's record: \r\n"));
}

// The library retries the open in the background while the object lives, so
// only the downloader's own lines are compared here.
TEST_F(Program, CaptureWithoutDevice)
{
    CreateDevice("keypad").Unplug();
    const ProcessResult result = RunDriver({"capture", "0"}, {"keypad"});
    std::string own;
    for (std::size_t start = 0; start < result.out.size();) {
        const std::size_t end = result.out.find('\n', start);
        const std::string line = result.out.substr(start, end == std::string::npos ? end : end + 1 - start);
        const bool library = line.rfind("vid ", 0) == 0 || line.rfind("manufacture ", 0) == 0 ||
                             line.rfind("Dispose ", 0) == 0 || line == "called constructer\r\n" ||
                             line == "Not connected\r\n";
        if (!library) {
            own += line;
        }
        start = end == std::string::npos ? result.out.size() : end + 1;
    }
    EXPECT_EQ(own, "Unable to connected to VID 2047 PID 9bf\r\nresult 0\r\n" + kUntouchedRecord);
}

}  // namespace
