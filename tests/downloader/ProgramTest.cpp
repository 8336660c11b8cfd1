// ZintalDownloaderUtility and the test driver run as processes, with the
// virtual keypad preloaded where a device is needed; standard output is
// compared byte for byte, and so is the exit code. Nothing may reach standard
// error.
#include "ProgramFixture.h"

namespace {

using namespace zintaltest;

// ---------------------------------------------------------------- command line

struct CommandLineCase {
    // It becomes the last part of the googletest name, as in
    // Downloader/CommandLine.PrintsAndExits/LoneDash, so it must be unique in the table and use
    // only letters and digits.
    const char* name;
    std::vector<std::string> arguments;
    // The whole expected output, with the \r\n line ends that the program writes; a missing or
    // extra byte fails the test.
    std::string out;
    // Each row of the table expects 0, which in this program also goes with usage texts and
    // refusals. A version-only run that connects ends with 1, so 0 must not be read as success.
    int exitCode;
};

// googletest finds this overload through the argument's namespace and prints the row's name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

// Program is already a googletest fixture, so only WithParamInterface is added for GetParam;
// deriving from TestWithParam would bring in a second testing::Test base.
class CommandLine : public Program, public testing::WithParamInterface<CommandLineCase> {};

// No keypad state is handed to the run, so every row must be decided by the arguments, the product
// name or the firmware file alone.
TEST_P(CommandLine, PrintsAndExits) {
    const CommandLineCase& c = GetParam();
    const ProcessResult result = RunDownloader(c.arguments);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exitCode, c.exitCode);
}

// These overlong values are given as a product name and as a file name. Both rows expect the usage
// text, not the messages for an unknown product or a missing file.
const std::string k50(50, 'P');
const std::string k200(200, 'F');

// Some rows fix rules that are easy to break. An unknown flag is reported and parsing goes on, but
// its place matters: -x after the product still lets the run start, while -x first ends in the
// usage text. The product is checked before the file, so "zintal" with an absent fw.txt reports
// only the product. The numbers 250 and 60 are accepted, yet "000000000002" is refused although
// its value is 2: the length of the text counts there. After -r, "-5" is reported as a flag and
// not taken as a number.
INSTANTIATE_TEST_SUITE_P(
    Downloader, CommandLine,
    testing::Values(
        CommandLineCase{"NoArguments", {}, kUsage, 0}, CommandLineCase{"ProductOnly", {"-p", "ZINTAL"}, kUsage, 0},
        CommandLineCase{"ThreeOptions", {"-p", "ZINTAL", "-f", "fw.txt", "-v"}, kUsage, 0},
        CommandLineCase{"UnknownFlagThenAccepted",
                        {"-p", "ZINTAL", "-x", "-f", "fw.txt"},
                        "flag not recognised -x\r\n" + kBanner + kNoFile,
                        0},
        CommandLineCase{
            "UnknownFlagFirst", {"-x", "-p", "ZINTAL", "-f", "fw.txt"}, "flag not recognised -x\r\n" + kUsage, 0},
        CommandLineCase{"NoOptionCounted", {"-r", "5"}, kBanner + kNoProduct, 0},
        CommandLineCase{"LongOptionNames", {"-product", "ZINTAL", "-file", "fw.txt"}, kBanner + kNoFile, 0},
        CommandLineCase{
            "CapitalP", {"-P", "ZINTAL", "-f", "fw.txt"}, "flag not recognised -P\r\n" + kBanner + kNoProduct, 0},
        CommandLineCase{"ProductCaseMatters", {"-p", "zintal", "-f", "fw.txt"}, kBanner + kNoProduct, 0},
        CommandLineCase{
            "NumbersAboveLimits", {"-p", "ZINTAL", "-f", "fw.txt", "-r", "250", "-e", "60"}, kBanner + kNoFile, 0},
        CommandLineCase{"ProductValueLooksLikeFlag", {"-p", "-v", "-f", "fw.txt"}, kBanner + kNoProduct, 0},
        CommandLineCase{"LoneDash", {"-"}, "flag not recognised -\r\n" + kUsage, 0},
        CommandLineCase{"NegativeRetry",
                        {"-p", "ZINTAL", "-r", "-5", "-f", "fw.txt"},
                        "flag not recognised -5\r\n" + kBanner + kNoFile,
                        0},
        CommandLineCase{"EmptyArguments", {"", "", ""}, kBanner + kNoProduct, 0},
        CommandLineCase{"ValueMissingAtEnd", {"-v", "-p"}, kUsage, 0},
        CommandLineCase{"NumberMissingAtEnd", {"-p", "ZINTAL", "-v", "-e"}, kUsage, 0},
        CommandLineCase{"ProductTooLong", {"-p", k50, "-v"}, kUsage, 0},
        CommandLineCase{"FileNameTooLong", {"-p", "ZINTAL", "-f", k200}, kUsage, 0},
        CommandLineCase{"NumberTextTooLong", {"-p", "ZINTAL", "-f", "fw.txt", "-r", "000000000002"}, kUsage, 0},
        CommandLineCase{"NonAsciiBytes",
                        {"-p", "\xc3\x84\xff", "-\xfe", "-f", "\x80"},
                        "flag not recognised -\xfe\r\n" + kBanner + kNoProduct,
                        0}),
    [](const testing::TestParamInfo<CommandLineCase>& testInfo) { return std::string(testInfo.param.name); });

// Each of the 20000 lone dashes must be reported on its own line, 23 bytes each, so about 460000
// bytes of output come before the usage text. The closing -p has no value.
TEST_F(Program, HugeArgumentListIsRefused) {
    std::vector<std::string> arguments(20000, "-");
    // This argument does not start with a dash and therefore adds no line to the expected output.
    // At 100000 characters it stays below the 128 KiB that Linux allows for a single argument.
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

// The options the program adds are never the value of an original one:
// after -p or -f they are the product or the file name, after -r or -e the
// original parsing examines them and reports them, as it always did.
TEST_F(Program, AnAddedOptionIsNeverTheValueOfAnOriginalOne) {
    // A run's arguments are before, the added option, then after: with --all the first case
    // becomes -p --all -v.
    struct Case {
        std::vector<std::string> before, after;  // around the added option
        std::string out;                         // kUnrecognised: its flag line, then the usage text
    };
    // A marker that is never compared with real output. The expected text for these cases contains
    // the added option, so it can only be built inside the loop.
    const std::string kUnrecognised = "unrecognised";
    // In the first two cases the added option is swallowed as a value: "--all" is then an unknown
    // product, or a file that does not exist. In the last two it follows -r or -e and must be
    // reported by name.
    const Case cases[] = {{{"-p"}, {"-v"}, kBanner + kNoProduct},
                          {{"-f"}, {"-p", "ZINTAL"}, kBanner + kNoFile},
                          {{"-p", "ZINTAL", "-v", "-r"}, {}, kUnrecognised},
                          {{"-p", "ZINTAL", "-v", "-e"}, {}, kUnrecognised}};
    // Seven options in four positions make 28 runs; the trace below tells which argument list a
    // failure belongs to.
    for (const std::string added : {"--serial", "--port", "--all", "--list", "--json", "-w", "--watch"}) {
        for (const Case& c : cases) {
            std::vector<std::string> arguments = c.before;
            arguments.push_back(added);
            arguments.insert(arguments.end(), c.after.begin(), c.after.end());
            SCOPED_TRACE(testing::PrintToString(arguments));
            const ProcessResult result = RunDownloader(arguments);
            EXPECT_EQ(result.out, c.out == kUnrecognised ? "flag not recognised " + added + "\r\n" + kUsage : c.out);
            EXPECT_EQ(result.exitCode, 0);
        }
    }
}

// A mistyped file name is refused before the keypad leaves its application,
// so its settings are not lost: it neither probes nor connects.
TEST_F(Program, MissingFirmwareFileLeavesTheKeypadAlone) {
    // The handle is kept because the keypad's state is asked for after the program has ended.
    const vexosim::Device keypad = CreateDevice("keypad");
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-f", "fw.txt"}, {"keypad"});
    EXPECT_EQ(result.out, kBanner + kNoFile);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(keypad.mode(), vexosim::Mode::Application);
    // The mode alone would not reveal an exchange that left the keypad in its application; an
    // empty report log does.
    EXPECT_TRUE(keypad.report_log().empty());
}

// ---------------------------------------------------------------- version-only run

TEST_F(Program, VersionOnlyShowsTheDeviceSettings) {
    CreateDevice("keypad");
    // The lines the library itself prints while connecting to this keypad. They stand between the
    // probe's output and the program's own "Connected" line.
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-v"}, {"keypad"});
    EXPECT_EQ(result.out, kBanner + kProbeApplication + library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
                              KnownBlock(kBefore) + kDispose);
    // Here 1 is the success code, the reverse of the usual process convention.
    EXPECT_EQ(result.exitCode, 1);
    // The run leaves the keypad as it was, and writes no log file.
    EXPECT_EQ(vexosim::Device((directory / "keypad").string()).mode(), vexosim::Mode::Application);
    EXPECT_FALSE(fs::exists(directory / "log.txt"));
}

// A keypad that opens but does not answer the query for its settings still counts as a success:
// one message replaces the settings block and the exit code stays 1. The run also covers the long
// option names, with the verbose flag ahead of the product.
TEST_F(Program, VersionOnlyWithoutAnswerStillSucceeds) {
    CreateDevice("keypad").AddFault({vexosim::Fault::NoAnswer, 1, -1});
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDownloader({"-verbose", "-product", "ZINTAL"}, {"keypad"});
    EXPECT_EQ(result.out, kBanner + kProbeApplication + library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
                              "Unable to get the current version number\r\n" + kDispose);
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(Program, VersionOnlyWithoutDevice) {
    CreateDevice("keypad").Unplug();
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-v"}, {"keypad"});
    // The probe's error has no line end, so the next message continues on the same line. Without a
    // connection there are neither library lines nor kDispose.
    EXPECT_EQ(result.out, kBanner + "ERR: 0 Devices?Device not connected\r\n");
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(Program, VersionOnlyWithTheLoaderRunning) {
    CreateDevice("keypad");
    PutIntoLoader("keypad");
    const ProcessResult result = RunDownloader({"-p", "ZINTAL", "-v"}, {"keypad"});
    // A keypad in its loader has no settings to show, so the run skips the connection and goes on
    // to the firmware file. None was named, which ends it with 0.
    EXPECT_EQ(result.out, kBanner + kProbeLoader + "No previous firmware installed, BSL already started\r\n" +
                              "Filename does not exist\r\n");
    EXPECT_EQ(result.exitCode, 0);
}

// ---------------------------------------------------------------- probe

TEST_F(Program, ProbeFindsTheApplication) {
    CreateDevice("keypad");
    // The probe returns the product ID in decimal: 2495 is 0x9bf, the PID in the "Connected"
    // lines.
    EXPECT_EQ(RunDriver({"probe"}, {"keypad"}).out, kProbeApplication + "result 2495\r\n");
}

TEST_F(Program, ProbeWithoutDevice) {
    CreateDevice("keypad").Unplug();
    EXPECT_EQ(RunDriver({"probe"}, {"keypad"}).out, "ERR: 0 Devices?result 0\r\n");
}

// The order of the state files decides, not the order of creation. Both orders are run, so a fixed
// preference for either mode would fail one of them.
TEST_F(Program, ProbeReportsTheFirstOfTwoDevices) {
    CreateDevice("loader");
    CreateDevice("application");
    PutIntoLoader("loader");
    EXPECT_EQ(RunDriver({"probe"}, {"loader", "application"}).out, kProbeLoader + "result 512\r\n");
    EXPECT_EQ(RunDriver({"probe"}, {"application", "loader"}).out, kProbeApplication + "result 2495\r\n");
}

// ---------------------------------------------------------------- capture in normal mode

TEST_F(Program, CaptureRecordsTheSettingsAndStartsTheLoader) {
    CreateDevice("keypad");
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDriver({"capture", "0"}, {"keypad"});
    // The settings appear twice: once printed during the capture, and once from the caller's
    // record after the result, which shows that they were also handed back.
    EXPECT_EQ(result.out, library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" + KnownBlock(kBefore) +
                              "Please wait, starting BSL\r\n"
                              "Successfully started BSL\r\n" +
                              kDispose + "result 1\r\n" + KnownBlock("Caller's record: \r\n"));
    // Asks the keypad itself instead of relying on the printed success: the probe must now return
    // the loader's 512 in place of 2495.
    EXPECT_EQ(ProbeWhenBack({"keypad"}).out, kProbeLoader + "result 512\r\n");
}

TEST_F(Program, CaptureWithoutStatusStillStartsTheLoader) {
    CreateDevice("keypad").AddFault({vexosim::Fault::NoAnswer, 1, -1});
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDriver({"capture", "0"}, {"keypad"});
    // The result speaks only for the switch to the loader. It is 1 although nothing was read, and
    // the caller's record keeps its earlier contents, so 1 does not mean that the record is
    // filled.
    EXPECT_EQ(result.out, library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" +
                              "Unable to get the current version number\r\n"
                              "Please wait, starting BSL\r\n"
                              "Successfully started BSL\r\n" +
                              kDispose + "result 1\r\n" + kUntouchedRecord);
    EXPECT_EQ(ProbeWhenBack({"keypad"}).out, kProbeLoader + "result 512\r\n");
}

TEST_F(Program, CaptureWhoseSwitchIsNotAnswered) {
    CreateDevice("keypad").AddFault({vexosim::Fault::NoAnswer, 12, -1});
    const std::string library = LibraryConnects("keypad");
    const ProcessResult result = RunDriver({"capture", "0"}, {"keypad"});
    // The reverse case: the settings were read and handed over, but the switch failed, so the
    // result is 0 beside a filled record.
    EXPECT_EQ(result.out, library + "Connected to ZINTAL - VID 2047 PID 9bf\r\n" + KnownBlock(kBefore) +
                              "Please wait, starting BSL\r\n"
                              "Unable to start BSL\r\n" +
                              kDispose + "result 0\r\n" + KnownBlock("Caller's record: \r\n"));
}

// The library retries the open in the background while the object lives, so
// only the downloader's own lines are compared here.
TEST_F(Program, CaptureWithoutDevice) {
    CreateDevice("keypad").Unplug();
    const ProcessResult result = RunDriver({"capture", "0"}, {"keypad"});
    std::string own;
    for (std::size_t start = 0; start < result.out.size();) {
        const std::size_t end = result.out.find('\n', start);
        // Takes one line with its line end, or the rest of the text if none follows. For "ab\ncd"
        // the first pass takes three characters and the second takes "cd" and ends the loop.
        const std::string line = result.out.substr(start, end == std::string::npos ? end : end + 1 - start);
        // rfind with position 0 can match only at the start of the line, so it works as a prefix
        // test; the last two texts must match the whole line.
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
