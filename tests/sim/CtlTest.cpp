// vexosim-ctl and the preloaded library, run as processes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SimTestSupport.h"

namespace vexosim {
namespace {

// exitCode is -1 when the command did not end by a normal exit, so a comparison with 0, 1 or 2
// fails rather than passing by accident.
struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wraps an argument in single quotes so that the shell passes it on unchanged. A quote inside
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// argument still arrives as one argument, ''.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Reads the whole file unchanged. A file that is missing or empty gives an empty string, not an
// error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CtlTest : public testing::Test {
protected:
    // Runs a program with arguments (and an environment prefix such as
    // "VAR=value"), collecting its output and exit code.
    Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
        // env takes the leading VAR=value words as assignments and runs the first word without an
        // equals sign, so env must come before argv. The variables are set for the program alone,
        // not for the shell or for env itself, and the rest of the environment is inherited.
        std::string command = "env";
        for (const std::string& e : env) command += " " + Quote(e);
        for (const std::string& a : argv) command += " " + Quote(a);
        // The redirections truncate both files, so a Result holds the output of its own run and
        // nothing from an earlier one.
        command += " >" + Quote(outFile.path()) + " 2>" + Quote(errFile.path());
        // system() returns a wait status, not an exit code, and the macros below unpack it. A
        // program killed by a signal shows up either as -1 or as the shell's own non-zero code,
        // depending on whether the shell replaced itself with the command.
        const int status = std::system(command.c_str());
        Result r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = Slurp(outFile.path());
        r.err = Slurp(errFile.path());
        return r;
    }
    // Takes the arguments by value because it puts the tool's path in front of them. Each call is
    // a new process, so nothing passes from one call to the next except what is in the state file.
    Result Ctl(std::vector<std::string> args) {
        args.insert(args.begin(), VEXOSIM_CTL);
        return Run(args);
    }

    test::TempState state;
    test::TempState outFile{"-out"};
    test::TempState errFile{"-err"};
};

// Builds the nine lines that show prints for one group of settings, in their printed order, since
// the tests look for them as one block of text. Only the LED level, code table and serial number
// can vary; the other six are fixed, so a test that changes one of those, such as keypad_table,
// has to look for its line alone.
std::string SettingsLines(const std::string& prefix, const std::string& ledLevel, const std::string& codeTable,
                          const std::string& serial) {
    return prefix + "led_level=" + ledLevel + "\n" + prefix + "led_state_jack_in=1\n" + prefix +
           "led_state_jack_out=0\n" + prefix + "dim_state_jack_in=0\n" + prefix + "dim_state_jack_out=1\n" + prefix +
           "jack_status=0\n" + prefix + "keypad_table=0\n" + prefix + "code_table=" + codeTable + "\n" + prefix +
           "serial_number=" + serial + "\n";
}

// Twenty comma-separated bytes in upper-case hex without a prefix, the form in which show prints a
// code table.
const std::string kFactoryCodes = "31,32,33,34,35,36,37,38,39,2A,30,23,41,42,43,44,45,46,47,48";

TEST_F(CtlTest, ShowPrintsACreatedDevice) {
    ASSERT_EQ(Ctl({"create", state.path(), "--version", "2.0"}).exitCode, 0);
    const Result show = Ctl({"show", state.path()});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    // Compares the entire output, so a line added to show, or moved, has to be changed here too. A
    // device without fault rules prints no fault lines, and an empty serial number still prints
    // its key.
    EXPECT_EQ(
        show.out,
        "mode=application\nproduct_id=0x09bf\nfirmware_version=2.0\nprofile=fast\nreenumeration_delay_ms=0\nreset_vector=0x4440\n"
        "halted=0\nloader_locked=0\nloader_variant=strict\nmarker=on\ninterfaces=single\n" +
            SettingsLines("working.", "3", kFactoryCodes, "") + SettingsLines("stored.", "3", kFactoryCodes, ""));
}

TEST_F(CtlTest, ReenumerationDelayIsKeptInTheStateFile) {
    ASSERT_EQ(Ctl({"create", state.path()}).exitCode, 0);
    ASSERT_EQ(Ctl({"reenumeration-delay", state.path(), "2500"}).exitCode, 0);
    EXPECT_EQ(Device(state.path()).reenumeration_delay(), std::chrono::milliseconds(2500));
    // The newline in front ties the match to the start of a line and the one behind ends the
    // value, so 25000 would not match.
    EXPECT_NE(Ctl({"show", state.path()}).out.find("\nreenumeration_delay_ms=2500\n"), std::string::npos);
}

TEST_F(CtlTest, SettingsAndStoreRoundTripBetweenProcesses) {
    ASSERT_EQ(Ctl({"create", state.path()}).exitCode, 0);
    const std::string codes = "01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,FF";
    // The level is given in hex and printed in decimal: 0x10 comes back as 16 below.
    ASSERT_EQ(Ctl({"settings", state.path(), "led_level=0x10", "code_table=" + codes, "serial_number=XY-9"}).exitCode,
              0);
    ASSERT_EQ(Ctl({"store", state.path()}).exitCode, 0);
    // Changes the working settings after the store, so the two groups must now differ: working has
    // 200, stored keeps 16. The codes and serial number are not named here and must keep their
    // values.
    ASSERT_EQ(Ctl({"settings", state.path(), "led_level=200"}).exitCode, 0);
    const Result show = Ctl({"show", state.path()});
    EXPECT_NE(show.out.find(SettingsLines("working.", "200", codes, "XY-9")), std::string::npos) << show.out;
    EXPECT_NE(show.out.find(SettingsLines("stored.", "16", codes, "XY-9")), std::string::npos) << show.out;

    // In process, the same file: what the tool stored, and a new process sees ours.
    Device device(state.path());
    EXPECT_EQ(device.stored_settings().led_level, 16);
    Settings s = device.working_settings();
    s.keypad_table = 2;
    // The device object is still open when show runs next, so the new settings have to be in the
    // file when this call returns, not when the object is destroyed.
    device.StoreSettings(s);
    EXPECT_NE(Ctl({"show", state.path()}).out.find("stored.keypad_table=2\n"), std::string::npos);
}

TEST_F(CtlTest, FaultsPlugProfileAndMarkerReachTheDevice) {
    ASSERT_EQ(Ctl({"create", state.path()}).exitCode, 0);
    // Expected below as code 2 and 3 times; skip and scope are not given and are compared at their
    // defaults.
    ASSERT_EQ(Ctl({"fault", state.path(), "nak-instead", "--code", "2", "--times", "3"}).exitCode, 0);
    ASSERT_EQ(Ctl({"profile", state.path(), "realistic"}).exitCode, 0);
    ASSERT_EQ(Ctl({"unplug", state.path()}).exitCode, 0);
    // This object stays open while later commands change the file from other processes. The last
    // expectations read through it again, so it must pick up those changes and not answer from
    // what it loaded here.
    Device device(state.path());
    EXPECT_EQ(device.faults(), (std::vector<FaultRule>{{Fault::NakInstead, 2, 3}}));
    EXPECT_EQ(device.profile(), Profile::Realistic);
    // An unplugged device enumerates with product ID 0, which show prints as four hex digits.
    // After the plug command it is back at the application's ID.
    EXPECT_EQ(device.enumerated_product_id(), 0);
    EXPECT_NE(Ctl({"show", state.path()}).out.find("product_id=0x0000\n"), std::string::npos);
    ASSERT_EQ(Ctl({"plug", state.path()}).exitCode, 0);
    ASSERT_EQ(Ctl({"clear-faults", state.path()}).exitCode, 0);
    ASSERT_EQ(Ctl({"marker", state.path(), "off"}).exitCode, 0);
    EXPECT_FALSE(device.marker_shown());
    EXPECT_NE(Ctl({"show", state.path()}).out.find("marker=off\n"), std::string::npos);
    EXPECT_EQ(device.enumerated_product_id(), kApplicationProductId);
    EXPECT_TRUE(device.faults().empty());
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // "FILE" stands for the test's state file
    // In these cases 2 means the command line itself was refused, and 1 that it was well formed
    // but could not be carried out, for instance because a file is missing.
    int exitCode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UsageCase. Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CtlUsageTest : public CtlTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(CtlUsageTest, FailsWithAMessage) {
    // A valid device exists before each case, so the failure comes from the arguments and not from
    // an absent state file.
    ASSERT_EQ(Ctl({"create", state.path()}).exitCode, 0);
    std::vector<std::string> args = GetParam().args;
    // Only an argument that is exactly FILE is replaced. FILE.missing stays as written and serves
    // as the path of a file that does not exist.
    for (std::string& a : args)
        if (a == "FILE") a = state.path();
    const Result r = Ctl(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    // A failing command writes nothing to standard output; the message goes to standard error with
    // the tool's name in front.
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("vexosim-ctl: "), std::string::npos) << r.err;
}

// Several cases sit just past a limit: led_level=256 is one more than a byte holds, and 60001 is
// refused as a delay. VerifyNotTiTxt passes the state file where the text file belongs. In
// KeypadFaultInLoaderScope both words are known but do not go together, hence 1 and not 2. The
// names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtlUsageTest,
    testing::Values(UsageCase{"NoCommand", {}, 2}, UsageCase{"NoFile", {"show"}, 2},
                    UsageCase{"UnknownCommand", {"reboot", "FILE"}, 2},
                    UsageCase{"BadProfile", {"profile", "FILE", "slow"}, 2},
                    UsageCase{"UnknownSetting", {"settings", "FILE", "colour=3"}, 2},
                    UsageCase{"SettingOutOfRange", {"settings", "FILE", "led_level=256"}, 2},
                    UsageCase{"ShortCodeTable", {"settings", "FILE", "code_table=1,2,3"}, 2},
                    UsageCase{"UnknownFault", {"fault", "FILE", "smoke"}, 2},
                    UsageCase{"BadTimes", {"fault", "FILE", "no-answer", "--times", "x"}, 2},
                    UsageCase{"ExtraArgument", {"store", "FILE", "now"}, 2},
                    UsageCase{"MissingFile", {"show", "FILE.missing"}, 1},
                    UsageCase{"BadScope", {"fault", "FILE", "no-answer", "--scope", "rom"}, 2},
                    UsageCase{"NegativeSkip", {"fault", "FILE", "no-answer", "--skip", "-1"}, 2},
                    UsageCase{"KeypadFaultInLoaderScope", {"fault", "FILE", "bad-checksum", "--scope", "loader"}, 1},
                    UsageCase{"CreateTwoWays", {"create", "FILE", "--version", "2.0", "--mode", "rom-loader"}, 2},
                    UsageCase{"CreateBadMode", {"create", "FILE", "--mode", "ram-loader"}, 2},
                    UsageCase{"CreateMissingFirmware", {"create", "FILE", "--firmware", "FILE.missing"}, 1},
                    UsageCase{"VerifyWithoutTxt", {"verify", "FILE"}, 2},
                    UsageCase{"VerifyBadOption", {"verify", "FILE", "FILE", "--loose"}, 2},
                    UsageCase{"VerifyNotTiTxt", {"verify", "FILE", "FILE"}, 1},
                    UsageCase{"VersionTooLong", {"create", "FILE", "--version", std::string(25, 'v')}, 1},
                    UsageCase{"BadMarker", {"marker", "FILE", "hidden"}, 2},
                    UsageCase{"BadInterfaces", {"interfaces", "FILE", "two"}, 2},
                    UsageCase{"ReenumerationDelayTooLong", {"reenumeration-delay", "FILE", "60001"}, 2},
                    UsageCase{"ReenumerationDelayNotANumber", {"reenumeration-delay", "FILE", "1s"}, 2},
                    UsageCase{"UnknownLoaderVariant", {"create", "FILE", "--loader-variant", "lenient"}, 2},
                    UsageCase{"LoaderVariantWithoutName", {"create", "FILE", "--loader-variant"}, 2}),
    [](const testing::TestParamInfo<UsageCase>& p) { return p.param.name; });

TEST_F(CtlTest, CreateWithFirmwareAndVerifyAgainstTiTxtFiles) {
    ASSERT_EQ(Ctl({"create", state.path(), "--firmware", VEXOSIM_FIRMWARE_V2}).exitCode, 0);
    const Result show = Ctl({"show", state.path()});
    // Compares only what comes before the settings. Were there no settings, find would return
    // npos, substr would keep the whole output and the comparison would still be exact.
    EXPECT_EQ(
        show.out.substr(0, show.out.find("working.")),
        "mode=application\nproduct_id=0x09bf\nfirmware_version=2.0\nprofile=fast\nreenumeration_delay_ms=0\nreset_vector=0x4440\n"
        "halted=0\nloader_locked=0\nloader_variant=strict\nmarker=on\ninterfaces=single\n");
    const Result same = Ctl({"verify", state.path(), VEXOSIM_FIRMWARE_V2});
    EXPECT_EQ(same.exitCode, 0);
    // The expected count is summed from the image's sections, so the firmware file can change size
    // without an edit here.
    std::size_t bytes = 0;
    const vexosim::FirmwareImage v2 = vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V2);
    for (const vexosim::FirmwareSection& section : v2.sections) bytes += section.bytes.size();
    EXPECT_EQ(same.out, "flash holds the " + std::to_string(bytes) + " bytes of " + VEXOSIM_FIRMWARE_V2 + " (" +
                            std::to_string(v2.sections.size()) +
                            " sections), and the rest of main flash but the settings segment is erased\n");

    const Result other = Ctl({"verify", state.path(), VEXOSIM_FIRMWARE_V1});
    EXPECT_EQ(other.exitCode, 1);
    // The version record starts at 0x4400, so 0x04404 is its fifth byte, the first digit of the
    // version number and the first place where the two images differ.
    EXPECT_NE(other.err.find("flash differs from " + std::string(VEXOSIM_FIRMWARE_V1) + " at 0x04404"),
              std::string::npos)
        << other.err;

    // The version record alone: flash holds it, and more.
    test::TempState part("-part.txt");
    // A TI-TXT file: an address after @, the bytes in hex, and q as the end. These eight bytes
    // cover 0x4400 to 0x4407. The temporary stream is closed at the end of the statement, so the
    // data is on disk before the tool reads it.
    std::ofstream(part.path(), std::ios::binary) << "@4400\r\n56 58 46 57 32 2E 30 00\r\nq\r\n";
    const Result image = Ctl({"verify", state.path(), part.path(), "--image-only"});
    EXPECT_EQ(image.exitCode, 0);
    EXPECT_EQ(image.out, "flash holds the 8 bytes of " + part.path() + " (1 section)\n");
    // Without --image-only the flash outside the image must be erased as well. The full firmware
    // is still there, and its next byte that is not erased lies at 0x4440, the address show gives
    // as the reset vector.
    const Result exact = Ctl({"verify", state.path(), part.path()});
    EXPECT_EQ(exact.exitCode, 1);
    EXPECT_NE(exact.err.find("at 0x04440"), std::string::npos) << exact.err << "the first byte that is not erased";
}

TEST_F(CtlTest, CreateInTheRomLoaderWithBlankFlash) {
    ASSERT_EQ(Ctl({"create", state.path(), "--mode", "rom-loader"}).exitCode, 0);
    const Result show = Ctl({"show", state.path()});
    // Erased flash reads as FF, which is why the reset vector is 0xffff and there is no firmware
    // version to print.
    EXPECT_EQ(
        show.out.substr(0, show.out.find("working.")),
        "mode=rom-loader\nproduct_id=0x0200\nfirmware_version=\nprofile=fast\nreenumeration_delay_ms=0\nreset_vector=0xffff\n"
        "halted=0\nloader_locked=1\nloader_variant=strict\nmarker=on\ninterfaces=single\n");
    const Device device(state.path());
    EXPECT_EQ(device.ReadMemory(0x4400, 4), std::vector<std::uint8_t>(4, 0xFF));
    EXPECT_EQ(device.stored_settings(), FactorySettings()) << "no record in blank flash";
}

// Each variant, with each way of creating the device.
TEST_F(CtlTest, CreateSetsTheLoaderVariantAndShowNamesIt) {
    for (const LoaderVariant variant : kLoaderVariants) {
        const std::string name = LoaderVariantName(variant);
        SCOPED_TRACE(name);
        // The empty list is a plain create. All three ways write to the same path, so create has
        // to replace a device that already exists, and its variant with it.
        for (const std::vector<std::string>& how :
             {std::vector<std::string>{}, {"--mode", "rom-loader"}, {"--firmware", VEXOSIM_FIRMWARE_V1}}) {
            std::vector<std::string> args = {"create", state.path(), "--loader-variant", name};
            args.insert(args.end(), how.begin(), how.end());
            const Result create = Ctl(args);
            ASSERT_EQ(create.exitCode, 0) << create.err;
            EXPECT_EQ(Device(state.path()).loader_variant(), variant);
            EXPECT_NE(Ctl({"show", state.path()}).out.find("\nloader_variant=" + name + "\n"), std::string::npos);
        }
    }
    const Result twoWays =
        Ctl({"create", state.path(), "--loader-variant", "strict", "--version", "2.0", "--mode", "rom-loader"});
    EXPECT_EQ(twoWays.exitCode, 2) << "the variant does not make two ways of creating one";
}

TEST_F(CtlTest, InterfacesSetsTheLayoutAndShowNamesIt) {
    ASSERT_EQ(Ctl({"create", state.path()}).exitCode, 0);
    for (const vexosim::InterfaceLayout layout : vexosim::kInterfaceLayouts) {
        const std::string name = vexosim::InterfaceLayoutName(layout);
        SCOPED_TRACE(name);
        ASSERT_EQ(Ctl({"interfaces", state.path(), name}).exitCode, 0);
        EXPECT_EQ(Device(state.path()).interface_layout(), layout);
        EXPECT_NE(Ctl({"show", state.path()}).out.find("\ninterfaces=" + name + "\n"), std::string::npos);
    }
}

TEST_F(CtlTest, LoaderFaultRulesWithSkipAndScope) {
    ASSERT_EQ(Ctl({"create", state.path()}).exitCode, 0);
    // The code is given in hex and shown in decimal: 0x1B is 27 in the fault line below.
    ASSERT_EQ(Ctl({"fault", state.path(), "unplug-on-command", "--code", "0x1B", "--skip", "3", "--times", "1",
                   "--scope", "loader"})
                  .exitCode,
              0);
    ASSERT_EQ(Ctl({"fault", state.path(), "reject-password"}).exitCode, 0);
    // Rules keep the order in which they were added, and show numbers them from 0 in that order.
    // The second rule was given no options: it gets code 0, times -1 and skip 0, and the loader
    // scope without asking for it.
    EXPECT_EQ(Device(state.path()).faults(),
              (std::vector<FaultRule>{{Fault::UnplugOnCommand, 0x1B, 1, 3, FaultScope::Loader},
                                      {Fault::RejectPassword, 0, -1, 0, FaultScope::Loader}}));
    const Result show = Ctl({"show", state.path()});
    EXPECT_NE(show.out.find("fault.0=unplug-on-command,code=27,times=1,skip=3,scope=loader\n"
                            "fault.1=reject-password,code=0,times=-1,skip=0,scope=loader\n"),
              std::string::npos)
        << show.out;
}

TEST_F(CtlTest, PreloadedLibraryServesAProgramBuiltOnRealHidapi) {
    ASSERT_EQ(Ctl({"create", state.path()}).exitCode, 0);
    std::string preload = VEXOSIM_LIBRARY;
    // LD_PRELOAD is a colon-separated list loaded in order, so the runtime, when the build names
    // one, goes ahead of the simulator's library. Without one, neither an entry nor a colon is
    // added.
    if (std::string(VEXOSIM_PRELOAD_RUNTIME).size() > 0) preload = std::string(VEXOSIM_PRELOAD_RUNTIME) + ":" + preload;
    // The probe gets the state file's path through the environment, not as an argument, because it
    // knows nothing of the simulator.
    const Result r =
        Run({VEXOSIM_HID_PROBE}, {"LD_PRELOAD=" + preload, std::string(kStateVariable) + "=" + state.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "device 2047:09bf usage_page ff00\n"
        "write 64 read 64 answer 3F 29 02 30 31 32 32 00 03 00 01 00 00 01 00 00 31 32 33 34 35 36 37 38 39 2A 30 "
        "23 41 42 43 44 45 46 47 48 31 2E 30 00 00 03 2C\n");
}

}  // namespace
}  // namespace vexosim
