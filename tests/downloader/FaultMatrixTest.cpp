// The fault matrix: for each fault the virtual keypad can inject, at each
// step of an update, a whole run of ZintalDownloaderUtility (one attempt,
// no extra delay), which must end with the exit code its outcome deserves
// and name the failure in its output; then a second run, with the fault gone
// (and the keypad plugged in again), must finish the update.
//
// The run earns kDownloaderSucceeded only when the firmware was written and
// verified, the restarted keypad answered and confirmed its settings back.
// Each run appends its record to a report, which must hold what the keypad
// ended with and the run's causes.

#include <nlohmann/json.hpp>

#include "options/DownloaderOptions.h"
#include "ProgramFixture.h"
#include "support/TestFiles.h"

namespace {

using namespace zintaltest;
using vexo::downloader::kDownloaderFailed;
using vexo::downloader::kDownloaderSucceeded;
using vexosim::Fault;
using vexosim::FaultRule;
using vexosim::FaultScope;

// The keypad starts out with this image, which the firmware images' version checks know as the
// state before the update; each run is given kNew to write. The two must differ in content, or the
// rows that fail an erase or a write would leave nothing for the CRC check to find.
const std::string kOld = VEXOSIM_FIRMWARE_V1;
const std::string kNew = VEXOSIM_FIRMWARE_V2;

// Loader command codes.
constexpr int kRxDataBlockFast = 0x1B;  // the downloader writes fast blocks only
// A launch sends this command up to three times: the built-in password, the blank one, then the
// password for the RAM loader. A skip of 2 therefore lets the ROM loader's two pass and hits the
// RAM loader's. With no limit on the times, the rule then also refuses the blank password when the
// launch is tried again, which is why that row ends with the ROM loader's refusals.
constexpr int kRxPassword = 0x11;
// The first erase of a run is that of the reset vector's segment, the firmware's 193 segments
// follow. With a skip of 5 that one and four firmware segments pass, so the fifth is the first to
// fail: 0x04400 + 4 * 0x200 = 0x04C00, and 193 - 4 = 189 are reported as failed.
constexpr int kEraseSegment = 0x12;
// The firmware is checked in blocks of 5000 bytes from 0x04400 on. A skip of 3 lets three blocks
// pass, so the failure is reported at 0x04400 + 3 * 5000 = 0x07E98. In the row where a write does
// not stick, no writing step reports a cause, and this check alone ends the run.
constexpr int kCrcCheck = 0x16;
// Sent once the RAM loader's image is written, to start it. The unplug tied to it shows up only
// afterwards, when the run connects to the RAM loader and finds none attached.
constexpr int kLoadPc = 0x17;
constexpr int kTxBslVersion = 0x19;
// Keypad command codes.
constexpr int kGetStatus = 1;
// The first command of the restore. A keypad lost here makes it time out (-3), and the commands
// after it can no longer be written (-4). The run still succeeds, since the firmware was verified
// and the restarted keypad had answered before.
constexpr int kSetLedJackState = 3;
// Switches a running application into its loader. A failure here ends the run before anything is
// erased or written, so those rows also require that no verification is reported.
constexpr int kStartBsl = 12;

// The data blocks of 58 bytes at most that a TI-TXT file takes to write.
int DataBlocks(const std::string& path) {
    // The counts are summed per section because no block spans two sections: each section begins a
    // new one, and its last block may be short.
    int blocks = 0;
    // Adding 57 rounds the division up: 58 bytes give 115 / 58 = 1 block, 59 bytes give 116 / 58 =
    // 2, and an empty section gives 0.
    for (const auto& section : vexosim::ReadTiTxtFile(path).sections)
        blocks += static_cast<int>((section.bytes.size() + 57) / 58);
    return blocks;
}

// The fast data blocks a run writes before the reset record: the RAM loader
// image, then the firmware.
int BlocksBeforeReset() { return DataBlocks(RAM_LOADER_IMAGE) + DataBlocks(kNew); }

// One row of the matrix. The rows are written as positional lists, so the order of the fields is
// part of the table: a new field belongs at the end, with a default, or every row has to change.
// The name becomes part of the test's name, for which GoogleTest takes only letters, digits and
// underscores, and no duplicates.
struct Case {
    const char* name;
    std::vector<FaultRule> rules;
    int exitCode;
    std::vector<std::string> texts;  // each in the output, in this order
    // Standard error: the cause line of each failed step, in order.
    std::vector<std::string> causes;
    // Texts that must appear nowhere in the output, unlike texts above, whose order counts. A row
    // that sets interrupted has to spell this list out as well, since the fields are filled by
    // position.
    std::vector<std::string> absent = {};
    // The keypad starts as an interrupted update leaves it: the old firmware
    // in flash but its reset vector blank, so that it runs its ROM loader,
    // which takes the blank password and keeps the flash for the erase.
    bool interrupted = false;
};

// GoogleTest finds this overload through the namespace of Case and prints the row's name with a
// failure. Without it the parameter would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A rule for a command to the loader, ROM or RAM alike. The first skip commands with this code
// pass untouched, then the fault hits the next ones, as many as times says; -1 sets no limit. So
// times 1 and skip 10 hit the eleventh command only, while the defaults hit each one, also when
// the launch is tried again.
FaultRule Loader(Fault fault, int code, int times = -1, int skip = 0) {
    return {fault, code, times, skip, FaultScope::Loader};
}
// The same for a command to the keypad's application. The status is read three times in a full
// run: for the capture, after the restart and after the restore. So a skip of 0 hits the capture,
// 1 the restarted keypad's answer and 2 the final read. With times 1 the later reads work again,
// which lets the capture rows end in success.
FaultRule App(Fault fault, int code, int times = -1, int skip = 0) {
    return {fault, code, times, skip, FaultScope::Application};
}

// Printed when the capture fails. It is no sign of a failed run: the capture rows expect it
// together with kDownloaderSucceeded, as long as the keypad stays attached.
const std::string kNoVersion = "Unable to get the current version number\r\n";
// The closing line of a run whose load failed, from the launch up to the verification. Failures
// before the launch or after the verification end with other lines, so the check for a failed run
// accepts several.
const std::string kUnableToLoad = "ERROR: Unable to load firmware.....\r\n";
const std::string kVerifyError = "Memory verification error\r\n";
// Printed before the keypad is restarted, so it does not mean success by itself: the rows that
// lose the keypad at the reset or after it expect this line and kDownloaderFailed.
const std::string kVerified = "Memory successfully verified\r\n";
// Printed only when the settings could be read again after the restore, so the rows that end at
// the reset list it as absent. The blank before the line end is part of the text, and the search
// is exact.
const std::string kRestoredRead = "Device Information after values restored: \r\n";
// The sample firmware's vectors are not the built-in password: the ROM
// loader refuses it, wipes main flash and takes the blank one.
const std::string kBuiltInRefused =
    "launch: the built-in password (the blank one follows): the loader's message 0x05 (password error)";
const std::string kRetry = "Failed to Download firmware, trying again retry count: 0\r\n";

std::vector<Case> Cases() {
    const int reset = BlocksBeforeReset();
    return {
        // hidapi's Windows backend under Wine counts every write without its
        // report id: a whole update still succeeds.
        {"WritesCountedWithoutReportId",
         {App(Fault::CountWithoutId, 0)},
         kDownloaderSucceeded,
         {kVerified, kRestoredRead},
         {}},
        // The capture's status read: the update goes on without settings.
        {"CaptureNoAnswer",
         {App(Fault::NoAnswer, kGetStatus, 1)},
         kDownloaderSucceeded,
         {kNoVersion, kVerified, kRestoredRead},
         {"capturing the settings: GetDeviceStatus: -3 (no answer within the time-out)"}},
        {"CaptureBadChecksum",
         {App(Fault::BadChecksum, kGetStatus, 1)},
         kDownloaderSucceeded,
         {kNoVersion, kVerified, kRestoredRead},
         {"capturing the settings: GetDeviceStatus: -3 (no answer within the time-out)"}},
        {"CaptureAck",
         {App(Fault::AckInstead, kGetStatus, 1)},
         kDownloaderSucceeded,
         {kNoVersion, kVerified, kRestoredRead},
         {"capturing the settings: GetDeviceStatus: -3 (no answer within the time-out)"}},
        {"CaptureNak",
         {App(Fault::NakInstead, kGetStatus, 1)},
         kDownloaderSucceeded,
         {kNoVersion, kVerified, kRestoredRead},
         {"capturing the settings: GetDeviceStatus: -3 (no answer within the time-out)"}},
        {"CaptureUnknownType",
         {App(Fault::UnknownType, kGetStatus, 1)},
         kDownloaderSucceeded,
         {kNoVersion, kVerified, kRestoredRead},
         {"capturing the settings: GetDeviceStatus: -3 (no answer within the time-out)"}},
        {"CaptureLongVersion",
         {App(Fault::LongVersion, kGetStatus, 1)},
         kDownloaderSucceeded,
         {kNoVersion, kVerified, kRestoredRead},
         {"capturing the settings: GetDeviceStatus: -3 (no answer within the time-out)"}},
        {"CaptureFailWrite",
         {App(Fault::FailWrite, kGetStatus, 1)},
         kDownloaderSucceeded,
         {kNoVersion, kVerified, kRestoredRead},
         {"capturing the settings: GetDeviceStatus: -4 (a report of the command could not be written)"}},
        {"UnplugBeforeCapture",
         {App(Fault::UnplugOnCommand, kGetStatus, 1)},
         kDownloaderFailed,
         {kNoVersion},
         {"capturing the settings: GetDeviceStatus: -3 (no answer within the time-out)",
          "switching the keypad into its loader: StartBSL: -4 (a report of the command could not be written)"},
         {kVerified}},
        // The switch into the loader.
        {"StartBslNoAnswer",
         {App(Fault::NoAnswer, kStartBsl, 1)},
         kDownloaderFailed,
         {"Unable to start BSL\r\n", "Unable to Initialise device and start BSL\r\n"},
         {"switching the keypad into its loader: StartBSL: -3 (no answer within the time-out)"},
         {kVerified}},
        {"StartBslFailWrite",
         {App(Fault::FailWrite, kStartBsl)},
         kDownloaderFailed,
         {"Unable to start BSL\r\n"},
         {"switching the keypad into its loader: StartBSL: -4 (a report of the command could not be written)"},
         {kVerified}},
        {"UnplugOnStartBsl",
         {App(Fault::UnplugOnCommand, kStartBsl, 1)},
         kDownloaderFailed,
         {},
         {"switching the keypad into its loader: StartBSL: -3 (no answer within the time-out)"},
         {kVerified}},
        // The ROM loader: password, RAM loader image, load PC.
        {"RejectedPassword",
         {Loader(Fault::RejectPassword, kRxPassword)},
         kDownloaderFailed,
         {"Password FAILED!\r\n", kUnableToLoad},
         {kBuiltInRefused, "launch: the blank password: the loader's message 0x05 (password error)", kBuiltInRefused,
          "launch: the blank password: the loader's message 0x05 (password error)"}},
        {"UnplugOnRomPassword",
         {Loader(Fault::UnplugOnCommand, kRxPassword, 1)},
         kDownloaderFailed,
         {kUnableToLoad},
         {"launch: the built-in password (the blank one follows): the read failed: device gone (hid_read_timeout: unexpected poll error (device disconnected))",
          "launch: the blank password: the command could not be sent (No such device)",
          "launch: connecting to the ROM loader: no loader attached",
          "capturing the settings: connecting to the keypad: it could not be opened"}},
        {"UnplugWhileSendingRamLoader",
         {Loader(Fault::UnplugOnCommand, kRxDataBlockFast, 1, 10)},
         kDownloaderFailed,
         {kUnableToLoad},
         {"launch: writing the RAM loader into RAM: the command could not be sent (No such device)",
          "launch: starting the RAM loader (load PC): the command could not be sent (No such device)",
          "launch: connecting to the RAM loader: no loader attached",
          "launch: connecting to the ROM loader: no loader attached",
          "capturing the settings: connecting to the keypad: it could not be opened"}},
        {"UnplugAfterRamLoader",
         {Loader(Fault::UnplugAfterRamLoader, kLoadPc, 1)},
         kDownloaderFailed,
         {"USB device was unplugged!\r\n", kUnableToLoad},
         {"launch: connecting to the RAM loader: no loader attached",
          "launch: connecting to the ROM loader: no loader attached",
          "capturing the settings: connecting to the keypad: it could not be opened"}},
        // The RAM loader: password, version, erase, write, CRC, reset.
        {"RejectedRamLoaderPassword",
         {Loader(Fault::RejectPassword, kRxPassword, -1, 2)},
         kDownloaderFailed,
         {"Failed to read data from RAM BSL\r\n", "Password FAILED!\r\n", kUnableToLoad},
         {"launch: the password for the RAM loader: the loader's message 0x05 (password error)",
          "launch: asking the RAM loader's version: the loader's message 0x04 (BSL locked)", kBuiltInRefused,
          "launch: the blank password: the loader's message 0x05 (password error)"}},
        {"UnplugOnRamLoaderPassword",
         {Loader(Fault::UnplugOnCommand, kRxPassword, 1, 2)},
         kDownloaderFailed,
         {kUnableToLoad},
         {"launch: the password for the RAM loader: the read failed: device gone (hid_read_timeout: unexpected poll error (device disconnected))",
          "launch: asking the RAM loader's version: the command could not be sent (No such device)",
          "launch: connecting to the ROM loader: no loader attached",
          "capturing the settings: connecting to the keypad: it could not be opened"}},
        {"WrongLoaderVersion",
         {Loader(Fault::OtherVersion, kTxBslVersion)},
         kDownloaderFailed,
         {"Failed to read data from RAM BSL\r\n", kUnableToLoad},
         {"launch: asking the RAM loader's version: it reports 00.06.05.35, not 00.06.05.34",
          "launch: asking the RAM loader's version: it reports 00.06.05.35, not 00.06.05.34"}},
        {"VersionNoAnswer",
         {Loader(Fault::NoAnswer, kTxBslVersion)},
         kDownloaderFailed,
         {"Failed to read data from RAM BSL\r\n", kUnableToLoad},
         {"launch: asking the RAM loader's version: time-out: no answer",
          "launch: asking the RAM loader's version: time-out: no answer"}},
        {"UnplugOnVersion",
         {Loader(Fault::UnplugOnCommand, kTxBslVersion, 1)},
         kDownloaderFailed,
         {kUnableToLoad},
         {"launch: asking the RAM loader's version: the read failed: device gone (hid_read_timeout: unexpected poll error (device disconnected))",
          "launch: connecting to the ROM loader: no loader attached",
          "capturing the settings: connecting to the keypad: it could not be opened"}},
        // The ROM loader refused the built-in password and wiped the flash:
        // only the reset vector's erase is left, and its failure does not
        // matter.
        {"FailingEraseOfTheResetVector",
         {Loader(Fault::FailErase, kEraseSegment)},
         kDownloaderSucceeded,
         {"Failed to erase reset vector\r\n", kVerified, kRestoredRead},
         {"launch: erasing the reset vector's segment: the loader's message 0x02 (flash fail bit set)"}},
        {"FailingEraseOverOldData",
         {Loader(Fault::FailErase, kEraseSegment)},
         kDownloaderFailed,
         {"Erasing memory segments \r\n", kVerifyError, kUnableToLoad},
         {"launch: erasing the reset vector's segment: the loader's message 0x02 (flash fail bit set)",
          "erasing the firmware's segments: 193 of 193 failed, the first at 0x04400: the loader's message 0x02 (flash fail bit set)",
          "verifying the firmware: block 0x04400 (5000 bytes): the keypad's CRC is 0x6C7A, the file's 0xAD20"},
         {kVerified},
         true},
        {"UnplugWhileErasing",
         {Loader(Fault::UnplugOnCommand, kEraseSegment, 1, 5)},
         kDownloaderFailed,
         {"Erasing memory segments \r\n", kVerifyError, kUnableToLoad},
         {"erasing the firmware's segments: 189 of 193 failed, the first at 0x04C00: the read failed: device gone (hid_read_timeout: unexpected poll error (device disconnected))",
          "writing the firmware: the command could not be sent (No such device)",
          "verifying the firmware: the CRC check of block 0x04400 (5000 bytes): the command could not be sent (No such device)",
          "capturing the settings: connecting to the keypad: it could not be opened"},
         {kVerified},
         true},
        {"FailingWriteWhileWriting",
         {Loader(Fault::FailWrite, kRxDataBlockFast, 1, 800)},
         kDownloaderFailed,
         {kVerifyError, kUnableToLoad},
         {"writing the firmware: the command could not be sent (Input/output error)",
          "verifying the firmware: block 0x0E040 (5000 bytes): the keypad's CRC is 0x97D5, the file's 0xB18F"}},
        {"WriteNotSticking",
         {Loader(Fault::WriteNotSticking, kRxDataBlockFast, 1)},
         kDownloaderFailed,
         {kVerifyError, kUnableToLoad},
         {"verifying the firmware: block 0x04400 (5000 bytes): the keypad's CRC is 0xF794, the file's 0xAD20"}},
        {"UnplugWhileWriting",
         {Loader(Fault::UnplugOnCommand, kRxDataBlockFast, 1, 800)},
         kDownloaderFailed,
         {kVerifyError, kUnableToLoad},
         {"writing the firmware: the command could not be sent (No such device)",
          "verifying the firmware: the CRC check of block 0x04400 (5000 bytes): the command could not be sent (No such device)",
          "capturing the settings: connecting to the keypad: it could not be opened"}},
        {"FailingCrc",
         {Loader(Fault::FailCrc, kCrcCheck)},
         kDownloaderFailed,
         {kVerifyError, kUnableToLoad},
         {"verifying the firmware: the CRC check of block 0x04400 (5000 bytes): the loader's message 0x07 (unknown command)"}},
        {"CrcNoAnswer",
         {Loader(Fault::NoAnswer, kCrcCheck)},
         kDownloaderFailed,
         {kVerifyError, kUnableToLoad},
         {"verifying the firmware: the CRC check of block 0x04400 (5000 bytes): time-out: no answer"}},
        {"UnplugWhileVerifying",
         {Loader(Fault::UnplugOnCommand, kCrcCheck, 1, 3)},
         kDownloaderFailed,
         {kVerifyError, kUnableToLoad},
         {"verifying the firmware: the CRC check of block 0x07E98 (5000 bytes): the read failed: device gone (hid_read_timeout: unexpected poll error (device disconnected))",
          "capturing the settings: connecting to the keypad: it could not be opened"}},
        {"UnplugOnReset",
         {Loader(Fault::UnplugOnCommand, kRxDataBlockFast, 1, reset)},
         kDownloaderFailed,
         {kVerified, "Not connected\r\n"},
         {"reconnecting to the restarted keypad: it could not be opened"},
         {kRestoredRead}},
        {"FailingWriteOnReset",
         {Loader(Fault::FailWrite, kRxDataBlockFast, 1, reset)},
         kDownloaderFailed,
         {kVerified, "Not connected\r\n"},
         {"restarting the keypad: the reset record: the command could not be sent (Input/output error)",
          "reconnecting to the restarted keypad: it could not be opened"},
         {kRestoredRead}},
        // The restarted keypad.
        {"NewFirmwareSilent",
         {App(Fault::NoAnswer, kGetStatus, -1, 1)},
         kDownloaderFailed,
         {kVerified, "Device may not have started, please re-load firmware again.\r\n"},
         {"reading the restarted keypad's settings: GetDeviceStatus: -3 (no answer within the time-out)"}},
        {"UnplugAfterUpdate",
         {App(Fault::UnplugOnCommand, kGetStatus, 1, 1)},
         kDownloaderFailed,
         {kVerified, "Device may not have started, please re-load firmware again.\r\n"},
         {"reading the restarted keypad's settings: GetDeviceStatus: -3 (no answer within the time-out)"}},
        {"UnplugWhileRestoring",
         {App(Fault::UnplugOnCommand, kSetLedJackState, 1)},
         kDownloaderFailed,
         {kVerified, "SetLedJackState JACKIN failed", "Unable to get device info after restoring values\r\n"},
         {"restoring the settings: SetLedJackState JACKIN: -3 (no answer within the time-out)",
          "restoring the settings: SetLedJackState JACKOUT: -4 (a report of the command could not be written)",
          "restoring the settings: SetLedLevel: -4 (a report of the command could not be written)",
          "restoring the settings: LoadCodeTable: -4 (a report of the command could not be written)",
          "restoring the settings: SetKeypadTable: -4 (a report of the command could not be written)",
          "restoring the settings: SetSerialNumber: -4 (a report of the command could not be written)",
          "restoring the settings: WriteDefaultToFlash: -4 (a report of the command could not be written)",
          "reading the settings after the restore: GetDeviceStatus: -4 (a report of the command could not be written)"}},
        {"FinalReadBadChecksum",
         {App(Fault::BadChecksum, kGetStatus, -1, 2)},
         kDownloaderFailed,
         {kVerified, "Unable to get device info after restoring values\r\n"},
         {"reading the settings after the restore: GetDeviceStatus: -3 (no answer within the time-out)"}},
    };
}

class FaultMatrix : public Program, public testing::WithParamInterface<Case> {
protected:
    ProcessResult RunUpdate() {
        return RunDownloader({"-p", "ZINTAL", "-f", kNew, "-r", "1", "-e", "0", "--report", "report.jsonl"},
                             {"keypad"});
    }

    // The report's lines.
    std::vector<std::string> Records() const {
        const std::string text = vexotest::ReadWholeFile((directory / "report.jsonl").string());
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    // The run's record: its result, its causes, and the firmware the keypad
    // answered with after the update, which is the one it holds (a run that
    // failed in the restore has that too; one that failed before has none).
    void ExpectRecordOfTheRun(const std::string& line, int exitCode, const vexosim::Device& device) {
        const nlohmann::json record = nlohmann::json::parse(line);
        EXPECT_EQ(record["exit_code"], exitCode);
        EXPECT_EQ(record["result"], exitCode == kDownloaderSucceeded ? "succeeded" : "failed");
        std::string causeLines;
        for (const auto& cause : record["causes"])
            causeLines += "ZintalDownloaderUtility: " + cause.get<std::string>() + "\n";
        EXPECT_EQ(causeLines, lastCauses);
        if (exitCode == kDownloaderSucceeded || record["after"] != nullptr) {
            EXPECT_EQ(record["after"]["firmware_version"], device.firmware_version()) << line;
        }
    }
};

TEST_P(FaultMatrix, EndsAsItDeservesAndTheNextRunRecovers) {
    const Case& c = GetParam();
    vexosim::FirmwareImage old = vexosim::ReadTiTxtFile(kOld);
    if (c.interrupted)
        std::erase_if(old.sections, [](const vexosim::FirmwareSection& s) { return s.address == 0xFF80; });
    vexosim::Device device = vexosim::Device::CreateWithFirmware((directory / "keypad").string(), old);
    if (!c.interrupted) device.StoreSettings(KnownSettings());
    for (const FaultRule& rule : c.rules) device.AddFault(rule);

    const ProcessResult first = RunUpdate();
    EXPECT_EQ(first.exitCode, c.exitCode) << first.out;
    ASSERT_EQ(Records().size(), 1u);
    ExpectRecordOfTheRun(Records()[0], c.exitCode, device);
    std::size_t at = 0;
    for (const std::string& text : c.texts) {
        const std::size_t found = first.out.find(text, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n" << first.out;
        if (found != std::string::npos) at = found + text.size();
    }
    for (const std::string& text : c.absent)
        EXPECT_EQ(first.out.find(text), std::string::npos) << "unexpected: " << text << "\n" << first.out;
    std::string expectedCauses;
    for (const std::string& line : c.causes) expectedCauses += "ZintalDownloaderUtility: " + line + "\n";
    EXPECT_EQ(lastCauses, expectedCauses) << "the cause lines on standard error";
    if (c.exitCode == kDownloaderSucceeded) {
        EXPECT_EQ(device.firmware_version(), "2.0");
        EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew), false), std::nullopt);
    } else {
        // A failed run ends with a line that says so.
        EXPECT_TRUE(first.out.find(kUnableToLoad) != std::string::npos ||
                    first.out.find("Device may not have started") != std::string::npos ||
                    first.out.find("Unable to Initialise device and start BSL") != std::string::npos ||
                    first.out.find("Device not connected") != std::string::npos ||
                    first.out.find("Unable to get device info after restoring values") != std::string::npos ||
                    first.out.find("Not connected\r\n") != std::string::npos)
            << first.out;
    }

    device.ClearFaults();
    // A keypad that left the bus is plugged in again; one that re-enumerates
    // comes back by itself.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (device.enumerated_product_id() == 0) device.Plug();
    const bool marked = fs::exists(directory / "state" / "vexo" / "update-interrupted-SN-4711@1-1.1");
    const ProcessResult second = RunUpdate();
    EXPECT_EQ(second.exitCode, kDownloaderSucceeded) << second.out;
    // A run that succeeded says nothing on standard error, but that it
    // finished the update the first run began.
    const std::string finished =
        "ZintalDownloaderUtility: an earlier update of the keypad on USB port 1-1.1 was interrupted: the settings it "
        "had before, from ";
    if (marked) {
        EXPECT_TRUE(lastCauses.starts_with(finished) && std::count(lastCauses.begin(), lastCauses.end(), '\n') == 1)
            << lastCauses;
        lastCauses.clear();  // a notice, not a cause: the record holds none
    } else {
        EXPECT_EQ(lastCauses, "") << "the cause lines of a run that succeeded";
    }
    // After a failed first run, the keypad's own settings, whatever that run
    // left of them.
    if (!c.interrupted && c.exitCode == kDownloaderFailed) {
        EXPECT_EQ(WithoutJack(device.stored_settings()), WithoutJack(KnownSettings()));
    }
    EXPECT_FALSE(fs::exists(directory / "state" / "vexo" / "update-interrupted-SN-4711@1-1.1"));
    ASSERT_EQ(Records().size(), 2u) << "the first record stays";
    ExpectRecordOfTheRun(Records()[1], kDownloaderSucceeded, device);
    EXPECT_EQ(device.mode(), vexosim::Mode::Application);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(kNew), false), std::nullopt);
}

// Cases() reads the image files when GoogleTest builds the list of tests, not when a test runs, so
// they must be readable even if a filter selects only a few rows.
INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
