// The bootstrap-loader layer, the RAM loader launch and the firmware
// transfer against the virtual keypad's loaders, in process.
#include <gtest/gtest.h>

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bsl/Bsl430.h"
#include "bsl/Crc16.h"
#include "facts/DeviceFacts.h"
#include "bsl/FirmwareFile.h"
#include "update/FirmwareTransfer.h"
#include "device/KeypadList.h"
#include "bsl/LoaderLink.h"
#include "bsl/LoaderResult.h"
#include "update/RamLoaderLaunch.h"
#include "support/StdoutCapture.h"
#include "support/TestFiles.h"
#include "VexoApi.h"
#include "sim/VexoSim.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Every report that the loader layer (linked into this test) hands to
// hid_write, whether the device takes it or not: the test links with
// --wrap=hid_write, and the wrapper passes each call on unchanged.
std::vector<std::vector<std::uint8_t>> attemptedReports;

// The linker forms both names from --wrap=hid_write: calls to hid_write arrive at
// __wrap_hid_write, and __real_hid_write leads to the library's function. C linkage keeps the
// names unmangled, which the linker needs to match them.
extern "C" int __real_hid_write(hid_device* device, const unsigned char* data, size_t length);
extern "C" int __wrap_hid_write(hid_device* device, const unsigned char* data, size_t length) {
    // The bytes are copied before the call is passed on, because the buffer belongs to the caller
    // and a write that fails must be counted too.
    attemptedReports.emplace_back(data, data + length);
    return __real_hid_write(device, data, length);
}

namespace {

using namespace vexo::downloader;

// The BSL calls take a char*, so the text is kept in a modifiable string. The pointer below leads
// into that string, which must therefore not be reassigned or grown.
std::string connectionText = vexo::kLoaderConnection;
char* const kConnection = connectionText.data();

// What a launch prints after its banner, which carries the local time.
std::string AfterBanner(const std::string& out) {
    const std::string rule = "------------------------------------------\n";
    std::string rest = out;
    // A banner starts with a line end and a rule and ends with a second rule. The search for the
    // closing rule starts behind the opening one, which would otherwise match itself. The loop is
    // needed because a download that starts the loader twice prints two banners.
    for (std::size_t at; (at = rest.find("\n" + rule)) != std::string::npos;) {
        const std::size_t end = rest.find(rule, at + 1 + rule.size());
        // A rule without a partner stays in the text. Going on with npos would wrap the length
        // computed for the erase.
        if (end == std::string::npos) break;
        rest.erase(at, end + rule.size() - at);
    }
    return rest;
}

class LoaderTest : public testing::Test {
protected:
    // A keypad whose application runs the older sample firmware, in its ROM
    // loader as the capture leaves it.
    void KeypadInRomLoader() {
        device = vexosim::Device::CreateWithFirmware(Path(), vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1));
        Use();
        vexotest::StdoutCapture quiet;
        {
            // The inner block destroys the api object before the wait for the loader begins.
            VexoApi api;
            // ASSERT macros need a function that returns void. A failure here ends this helper and
            // is recorded, but it does not end the test body that called it.
            ASSERT_TRUE(api.InitialiseOvrinUSBDevice(0x2047, 0x09BF));
            ASSERT_EQ(api.StartBSL(3000), 0);
        }
        ASSERT_TRUE(WaitForProduct(vexosim::kLoaderProductId));
    }

    // A chip with blank flash: its ROM loader takes the blank password.
    void BlankChip() {
        device = vexosim::Device::CreateBlank(Path());
        Use();
    }

    // Polls every 10 ms and gives up after 10 s, on a clock that changes of the system time do not
    // move. Product 0 stands for a device that is not on the bus, so a test can wait for it to
    // leave as well as to come back.
    bool WaitForProduct(std::uint16_t product) {
        for (auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(10ms))
            if (device.enumerated_product_id() == product) return true;
        return false;
    }

    // The run of the virtual keypad, on its port (none while it is
    // unplugged), as the update makes one.
    RunContext& Run() {
        if (!run) {
            const std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
            run.emplace(KeypadTarget(keypads.empty() ? std::string() : keypads.front().port), false);
        }
        return *run;
    }

    std::string Path() const { return folder.File("keypad.state"); }
    // The last argument makes setenv overwrite, since an earlier test in the same process has left
    // its own device path there.
    void Use() { setenv(vexosim::kStateVariable, device.path().c_str(), 1); }

    // Counts in the device's log, that is, among the reports that reached it. Byte 1 of a report
    // is the length and byte 2 the command code; the size check comes first so that both can be
    // read, and a report of length 0 carries no command.
    std::size_t CommandsSent(std::uint8_t code) {
        std::size_t count = 0;
        for (const auto& report : device.report_log())
            if (report.size() > 2 && report[1] > 0 && report[2] == code) ++count;
        return count;
    }

    vexotest::TempFolder folder;
    vexosim::Device device = vexosim::Device::CreateBlank(folder.File("unused.state"));
    std::optional<RunContext> run;
};

TEST(ConnectionTextTest, NamesTheLoader) {
    struct Case {
        const char* text;
        bool ok;
        int index;
    };
    // The keys may come in any order, and values may be hexadecimal or decimal: 8263 is 0x2047 and
    // 512 is 0x0200. Refused are a missing key, an unknown one (X), a repeated PID, a value beyond
    // 16 bits (0x10000), a digit that is not hexadecimal, and an empty text.
    for (const Case& c :
         {Case{"PID=0x0200,VID=0x2047,DEVICEINDEX=0", true, 0}, Case{"VID=8263,DEVICEINDEX=2,PID=512", true, 2},
          Case{"PID=0x0200,VID=0x2047", false, 0}, Case{"PID=0x0200,VID=0x2047,DEVICEINDEX=0,X=1", false, 0},
          Case{"PID=0x0200,PID=0x0200,DEVICEINDEX=0", false, 0}, Case{"PID=0x10000,VID=0x2047,DEVICEINDEX=0", false, 0},
          Case{"PID=0x02z0,VID=0x2047,DEVICEINDEX=0", false, 0}, Case{"", false, 0}}) {
        const auto address = vexo::bsl::ParseConnectionText(c.text);
        EXPECT_EQ(address.has_value(), c.ok) << c.text;
        // The address is read only when there is one; a refused text has no value to dereference.
        if (address && c.ok) {
            EXPECT_EQ(address->vendorId, 0x2047) << c.text;
            EXPECT_EQ(address->productId, 0x0200) << c.text;
            EXPECT_EQ(address->deviceIndex, c.index) << c.text;
        }
    }
}

// The steps build on each other: unlock the ROM loader, write the RAM loader through it, jump
// there, open the connection again, then write, check and erase flash through the RAM loader. A
// step moved or dropped changes what the later ones meet.
TEST_F(LoaderTest, OperationsOnTheRomAndRamLoaders) {
    BlankChip();
    char wrongIndex[] = "PID=0x0200,VID=0x2047,DEVICEINDEX=1";
    // Indexes count from 0, so index 1 asks for a second loader where one device is present.
    EXPECT_EQ(BSL_initialize_BSL(wrongIndex), 1);
    ASSERT_EQ(BSL_initialize_BSL(kConnection), 0);
    EXPECT_STREQ(BSL_TX_BSL_Version_String(), "ERROR");  // locked
    EXPECT_EQ(BSL_RX_Password(BSL_getDefaultPass()), 0);
    EXPECT_STREQ(BSL_TX_BSL_Version_String(), "ERROR");  // the ROM loader does not know it

    const std::string image = vexotest::ReadWholeFile(RAM_LOADER_IMAGE);
    std::vector<char> text(image.begin(), image.end());
    // BSL_RX_TXT gets no length, so the copy of the file needs a terminating zero of its own.
    text.push_back('\0');
    EXPECT_EQ(BSL_RX_TXT(text.data(), 1), 0);
    BSL_LoadPC(0x2504);
    BSL_close_BSL();
    // Both loaders enumerate with the same product id. Without first seeing the device leave, the
    // next wait could be satisfied by the ROM loader that is about to go, and the connection would
    // be opened too early.
    ASSERT_TRUE(WaitForProduct(0));
    ASSERT_TRUE(WaitForProduct(vexosim::kLoaderProductId));
    ASSERT_EQ(BSL_initialize_BSL(kConnection), 0);
    EXPECT_EQ(device.mode(), vexosim::Mode::RamLoader);
    EXPECT_EQ(BSL_RX_Password(BSL_getDefaultPass()), 0);
    EXPECT_STREQ(BSL_TX_BSL_Version_String(), "Vendor: 00, CI: 06, API: 05, PI: 34");

    // The two sections lie in neighbouring 512-byte segments, 0x4400 to 0x45FF and 0x4600 to
    // 0x47FF. The erase check further down depends on that.
    char data[] = "@4400\r\n01 02 03\r\n@4601\r\nA5\r\nq";
    EXPECT_EQ(BSL_RX_TXT(data, 0), 0);
    EXPECT_EQ(device.ReadMemory(0x4400, 3), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(device.ReadMemory(0x4601, 1), (std::vector<std::uint8_t>{0xA5}));

    ASSERT_EQ(BSL_CRC_Check(0x4400, 3), 0);
    const BSLReplyRecord reply = BSL_get_RX_Buffer();
    const std::uint8_t written[] = {1, 2, 3};
    // The reply carries the CRC low byte first, in bytes 5 and 6. The expected value is computed
    // here from the bytes that were written.
    EXPECT_EQ(reply.bytes[5] + 256 * reply.bytes[6], vexo::Crc16::Of(written, 3));
    EXPECT_EQ(reply.bytes[1], 0x80);
    EXPECT_EQ(reply.bytes[4], 0x3A);

    // An address anywhere in a segment erases the whole of it. 0x45FF is the last byte of the
    // segment at 0x4400, so the three bytes there become 0xFF while 0x4601, in the next segment,
    // keeps its value.
    EXPECT_EQ(BSL_eraseSegment(0x45FF), 0);
    EXPECT_EQ(device.ReadMemory(0x4400, 3), (std::vector<std::uint8_t>(3, 0xFF)));
    EXPECT_EQ(device.ReadMemory(0x4601, 1), (std::vector<std::uint8_t>{0xA5}));

    // The section holds three bytes, but the block stops at the requested maximum of two.
    const MemoryBlock first = BSL_readTI_Text(data, 2);
    EXPECT_EQ(first.startAddress, 0x4400u);
    EXPECT_EQ(first.numberOfBytes, 2u);
    BSL_close_BSL();
}

// A missing file and a malformed one give the same code, -2. After the failed open there is no
// data to read, so a caller's read loop ends before its first block.
TEST_F(LoaderTest, TheFileReaderHandsOutEveryBlockAndRefusesBadFiles) {
    char missing[] = "/nonexistent/firmware.txt";
    EXPECT_EQ(BSL_openTI_TextForRead(missing), -2);
    EXPECT_EQ(BSL_moreDataToRead_TextFile(), 0);
    const std::string bad = folder.File("bad.txt");
    {
        std::FILE* f = std::fopen(bad.c_str(), "w");
        std::fputs("@4400\n0G\nq\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(BSL_openTI_TextForRead(const_cast<char*>(bad.c_str())), -2);

    std::string v2 = VEXOSIM_FIRMWARE_V2;
    ASSERT_EQ(BSL_openTI_TextForRead(v2.data()), 0);
    std::size_t bytes = 0;
    while (BSL_moreDataToRead_TextFile() != 0) {
        const MemoryBlock block = BSL_readTI_TextFile(512);
        // An empty block would never move the loop forward, and the address of its last byte,
        // computed below, would lie before its start. The ASSERT ends the test in that case.
        ASSERT_GT(block.numberOfBytes, 0u);
        // The first and last byte must share a 512-byte segment. A block of 256 bytes at 0x4500
        // ends at 0x45FF, and both addresses divided by 512 give 0x22.
        ASSERT_EQ(block.startAddress / 512, (block.startAddress + block.numberOfBytes - 1) / 512);
        bytes += block.numberOfBytes;
    }
    BSL_closeTI_Text();
    std::size_t expected = 0;
    for (const auto& section : vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V2).sections) expected += section.bytes.size();
    EXPECT_EQ(bytes, expected);
}

TEST_F(LoaderTest, LaunchOnABlankChipTakesTheBuiltInPassword) {
    BlankChip();
    bool rejected = false;
    vexotest::StdoutCapture capture;
    const auto start = Clock::now();
    EXPECT_TRUE(LaunchRamBSL(Run(), rejected));
    EXPECT_GE(Clock::now() - start, 3000ms);
    EXPECT_EQ(AfterBanner(capture.Finish()), "Password Sent Successfully\r\nSending RAM BSL \r\n");
    EXPECT_FALSE(rejected);
    EXPECT_EQ(device.mode(), vexosim::Mode::RamLoader);
    EXPECT_FALSE(device.loader_locked());
    Run().loader.Close();
}

TEST_F(LoaderTest, LaunchWithoutADevice) {
    BlankChip();
    device.Unplug();
    bool rejected = false;
    vexotest::StdoutCapture capture;
    EXPECT_FALSE(LaunchRamBSL(Run(), rejected));
    const std::string out = capture.Finish();
    EXPECT_EQ(AfterBanner(out), "BSL_initialize_BSL: Unable to find device, device may have been unplugged!\r\n");
    EXPECT_NE(out.find("BSL Scripting application 1.06\n"), std::string::npos);
    EXPECT_FALSE(rejected);
}

// Returns a std::string so that the path can be joined to string literals with +.
std::string FirmwareV2Path() { return VEXOSIM_FIRMWARE_V2; }

// One attempt with the image of the file at path, as the update hands it down.
int Download(RunContext& run, const char* path) {
    const auto text = vexo::titxt::ReadFirmwareText(path);
    EXPECT_TRUE(text.has_value()) << path;
    const vexo::titxt::ParseResult parsed = vexo::titxt::Parse(text.value_or(""));
    EXPECT_TRUE(parsed.ok) << path;
    return DownloadFirmware(run, path, parsed.image);
}

// The keypad's application has programmed vectors: the built-in (blank)
// password is refused, the loader wipes its flash, and the default password
// opens it; the wiped flash needs no erase pass.
TEST_F(LoaderTest, DownloadReplacesTheApplicationsFirmware) {
    KeypadInRomLoader();
    vexotest::StdoutCapture capture;
    EXPECT_EQ(Download(Run(), VEXOSIM_FIRMWARE_V2), 1);
    EXPECT_EQ(AfterBanner(capture.Finish()),
              "Password Sent Successfully\r\n"
              "Sending RAM BSL \r\n"
              "Sending " +
                  FirmwareV2Path() +
                  "\r\n"
                  "Firmware Sent\r\n"
                  "Verifying memory\r\n"
                  "Memory successfully verified\r\n"
                  "Resetting Device...\r\nStarting application\r\n");
    EXPECT_EQ(CommandsSent(0x12), 1u);  // the reset vector's segment only
    ASSERT_TRUE(WaitForProduct(vexosim::kApplicationProductId));
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V2)), std::nullopt);
    EXPECT_EQ(device.firmware_version(), "2.0");
    EXPECT_EQ(device.mode(), vexosim::Mode::Application);
}

TEST_F(LoaderTest, DownloadOntoABlankChipErasesTheFilesSegments) {
    BlankChip();
    vexotest::StdoutCapture capture;
    EXPECT_EQ(Download(Run(), VEXOSIM_FIRMWARE_V1), 1);
    const std::string out = AfterBanner(capture.Finish());
    EXPECT_EQ(out.find("Erasing memory segments \r\n"),
              std::string("Password Sent Successfully\r\nSending RAM BSL \r\n").size());
    EXPECT_GT(CommandsSent(0x12), 1u);
    ASSERT_TRUE(WaitForProduct(vexosim::kApplicationProductId));
    EXPECT_EQ(device.FirstDifference(vexosim::ReadTiTxtFile(VEXOSIM_FIRMWARE_V1)), std::nullopt);
    EXPECT_EQ(device.firmware_version(), "1.0");
}

struct FailureCase {
    const char* name;
    vexosim::FaultRule rule;
    std::string out;  // after the banners
};

// GoogleTest finds this overload through the argument's type and uses it to show the parameter.
// Without it, the output would show the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// LoaderTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class DownloadFailureTest : public LoaderTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailureTest, EndsInItsMessage) {
    KeypadInRomLoader();
    device.AddFault(GetParam().rule);
    vexotest::StdoutCapture capture;
    EXPECT_EQ(Download(Run(), VEXOSIM_FIRMWARE_V2), 0);
    EXPECT_EQ(AfterBanner(capture.Finish()), GetParam().out);
    Run().loader.Close();
}

// The output of one launch that went well. Cases where the launch is repeated contain it once for
// each attempt that got this far.
const std::string kStarted = "Password Sent Successfully\r\nSending RAM BSL \r\n";
const std::string kSent = "Sending " + FirmwareV2Path() + "\r\nFirmware Sent\r\nVerifying memory\r\n";

// A failed start is tried once more: the first failure ends in "Restarting", the second in
// "quitting". When the device has gone, the second attempt already fails at the open, so its
// message differs. An error in the verification is not followed by another launch. The texts are
// compared byte for byte, so their spelling has to match the program's output.
INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadFailureTest,
    testing::Values(
        FailureCase{"BothPasswordsRejected",
                    {vexosim::Fault::RejectPassword, 0, -1, 0, vexosim::FaultScope::Loader},
                    "Password FAILED!\r\nUnsuccessful in starting the BSL. Restarting. \r\n"
                    "Password FAILED!\r\nUnsuccessful in erassing memeory...quitting \r\n"},
        FailureCase{
            "WrongLoaderVersion",
            {vexosim::Fault::OtherVersion, 0, -1, 0, vexosim::FaultScope::Loader},
            kStarted + "Failed to read data from RAM BSL\r\nUnsuccessful in starting the BSL. Restarting. \r\n" +
                kStarted + "Failed to read data from RAM BSL\r\nUnsuccessful in erassing memeory...quitting \r\n"},
        FailureCase{"GoneAfterTheRamLoaderStarts",
                    {vexosim::Fault::UnplugAfterRamLoader, 0, -1, 0, vexosim::FaultScope::Loader},
                    kStarted + "USB device was unplugged!\r\nUnsuccessful in starting the BSL. Restarting. \r\n"
                               "BSL_initialize_BSL: Unable to find device, device may have been unplugged!\r\n"
                               "Unsuccessful in erassing memeory...quitting \r\n"},
        FailureCase{"WriteThatDoesNotStick",
                    {vexosim::Fault::WriteNotSticking, 0, 1, 0, vexosim::FaultScope::Loader},
                    kStarted + kSent + "Memory verification error\r\n"},
        FailureCase{"FailingCrcCommand",
                    {vexosim::Fault::FailCrc, 0, 1, 0, vexosim::FaultScope::Loader},
                    kStarted + kSent + "Memory verification error\r\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// The first block that does not match ends the verification.
TEST_F(LoaderTest, VerificationStopsAtTheFirstMismatch) {
    KeypadInRomLoader();
    device.AddFault({vexosim::Fault::WriteNotSticking, 0, 1, 0, vexosim::FaultScope::Loader});
    vexotest::StdoutCapture quiet;
    EXPECT_EQ(Download(Run(), VEXOSIM_FIRMWARE_V2), 0);
    EXPECT_EQ(CommandsSent(0x16), 1u);
    Run().loader.Close();
}

// A section may run on from 0xFFFF into 0x10000; no data block, CRC range
// or erase that the transfer sends crosses that address.
TEST_F(LoaderTest, NoLoaderCommandCrossesTheTopOf64K) {
    BlankChip();
    vexosim::FirmwareSection runOn{0xFFE5, std::vector<std::uint8_t>(0x100)};
    for (std::size_t i = 0; i < runOn.bytes.size(); ++i) runOn.bytes[i] = static_cast<std::uint8_t>(i * 3);
    const vexosim::FirmwareImage image{{runOn}};
    const std::string file = folder.File("run_on.txt");
    {
        const std::string text = vexosim::FormatTiTxt(image);
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    vexotest::StdoutCapture quiet;
    EXPECT_EQ(Download(Run(), file.c_str()), 1);
    EXPECT_EQ(device.FirstDifference(image, false), std::nullopt);
    std::size_t ranges = 0;
    for (const auto& report : device.report_log()) {
        const std::uint8_t code = report[2];
        if (report[1] < 4 || (code != 0x10 && code != 0x1B && code != 0x16 && code != 0x12)) continue;
        const std::uint32_t address = report[3] | report[4] << 8 | report[5] << 16;
        std::uint32_t length = 1;
        if (code == 0x10 || code == 0x1B) length = report[1] - 4u;
        if (code == 0x16) length = report[6] | report[7] << 8;
        EXPECT_FALSE(address < 0x10000 && address + length > 0x10000)
            << "command " << int{code} << " at " << address << " over " << length << " bytes";
        ++ranges;
    }
    EXPECT_GT(ranges, 10u);
}

TEST_F(LoaderTest, AFileWithoutDataCountsAsWritten) {
    BlankChip();
    const std::string empty = folder.File("empty.txt");
    {
        std::FILE* f = std::fopen(empty.c_str(), "w");
        std::fputs("@4400\r\nq", f);
        std::fclose(f);
    }
    vexotest::StdoutCapture capture;
    EXPECT_EQ(Download(Run(), empty.c_str()), 1);
    EXPECT_EQ(AfterBanner(capture.Finish()),
              kStarted + "Erasing memory segments \r\nSending " + empty +
                  "\r\nFirmware Sent\r\nVerifying memory\r\nMemory successfully verified\r\n"
                  "Resetting Device...\r\nStarting application\r\n");
    EXPECT_EQ(CommandsSent(0x16), 0u);
    EXPECT_EQ(CommandsSent(0x12), 1u);  // the reset vector's segment
}

TEST_F(LoaderTest, AFailedResetVectorEraseIsReportedAndTheLaunchStands) {
    BlankChip();
    device.AddFault({vexosim::Fault::FailErase, 0x12, 1, 0, vexosim::FaultScope::Loader});
    bool rejected = false;
    vexotest::StdoutCapture capture;
    EXPECT_TRUE(LaunchRamBSL(Run(), rejected));
    EXPECT_EQ(AfterBanner(capture.Finish()), kStarted + "Failed to erase reset vector\r\n");
    Run().loader.Close();
}

TEST(BlockCrcTest, EmptyBlockIsTheInitialValue) {
    MemoryBlock block{};
    // The braces set numberOfBytes to 0, so nothing enters the CRC although the data array exists.
    // Further down, the first two bytes count and the rest of the array is ignored.
    EXPECT_EQ(BlockCrc(block), 0xFFFF);
    block.data[0] = 0x52;
    block.data[1] = 0x02;
    block.numberOfBytes = 2;
    EXPECT_EQ(BlockCrc(block), 0x5590);
}

// The reset record goes out twice to the RAM loader 00.06.05.34. The first
// resets the chip, so the device never takes the second: what the layer
// tried to write shows it.
TEST_F(LoaderTest, TheRestartSendsTheResetRecordTwice) {
    BlankChip();
    bool rejected = false;
    {
        vexotest::StdoutCapture quiet;
        ASSERT_TRUE(LaunchRamBSL(Run(), rejected));
    }
    attemptedReports.clear();
    vexotest::StdoutCapture capture;
    const bool restarted = RestartDevice(Run().loader);
    EXPECT_EQ(capture.Finish(), "Resetting Device...\r\nStarting application\r\n");
    EXPECT_TRUE(restarted);
    const std::vector<std::uint8_t> resetRecord = {0x3F, 6, 0x1B, 0x20, 0x01, 0x00, 0x04, 0xA5};
    std::size_t sendings = 0;
    for (const auto& report : attemptedReports)
        if (std::equal(resetRecord.begin(), resetRecord.end(), report.begin())) ++sendings;
    EXPECT_EQ(sendings, 2u);
    Run().loader.Close();
}

// Two runs in one process, each over a keypad of its own on a port of its
// own, interleaved: every loader open follows its own run's port, and each
// session writes to its own keypad. The second keypad's run goes first, so
// a run that fell back on the first keypad enumerated would be seen.
TEST_F(LoaderTest, TwoRunsInOneProcessEachKeepToTheirOwnKeypad) {
    vexosim::Device first = vexosim::Device::CreateBlank(folder.File("first.state"));
    vexosim::Device second = vexosim::Device::CreateBlank(folder.File("second.state"));
    setenv(vexosim::kStateVariable, (first.path() + ":" + second.path()).c_str(), 1);
    const std::vector<vexo::Keypad> keypads = vexo::AttachedKeypads();
    ASSERT_EQ(keypads.size(), 2u);
    ASSERT_NE(keypads[0].port, keypads[1].port);
    RunContext firstRun(KeypadTarget(keypads[0].port), true);
    RunContext secondRun(KeypadTarget(keypads[1].port), true);

    bool rejected = false;
    vexotest::StdoutCapture quiet;
    ASSERT_TRUE(LaunchRamBSL(secondRun, rejected));
    EXPECT_EQ(first.mode(), vexosim::Mode::RomLoader);
    EXPECT_EQ(second.mode(), vexosim::Mode::RamLoader);
    ASSERT_TRUE(LaunchRamBSL(firstRun, rejected));
    EXPECT_EQ(first.mode(), vexosim::Mode::RamLoader);

    char firstData[] = "@4400\r\n0A\r\nq";
    char secondData[] = "@4400\r\n0B\r\nq";
    EXPECT_EQ(secondRun.loader.WriteText(secondData, false), 0);
    EXPECT_EQ(firstRun.loader.WriteText(firstData, false), 0);
    EXPECT_EQ(first.ReadMemory(0x4400, 1), (std::vector<std::uint8_t>{0x0A}));
    EXPECT_EQ(second.ReadMemory(0x4400, 1), (std::vector<std::uint8_t>{0x0B}));
}

// A run whose keypad has no port follows none: its loader's open finds no
// device and says so, and the keypad attached is left untouched rather than
// taken for the run's.
TEST_F(LoaderTest, ARunWithoutAPortOpensNoKeypad) {
    BlankChip();
    RunContext portless(KeypadTarget(std::string()), false);
    bool rejected = false;
    vexotest::StdoutCapture capture;
    EXPECT_FALSE(LaunchRamBSL(portless, rejected));
    EXPECT_EQ(AfterBanner(capture.Finish()),
              "BSL_initialize_BSL: Unable to find device, device may have been unplugged!\r\n");
    EXPECT_EQ(portless.loader.LastResult(), vexo::bsl::LoaderResult{vexo::bsl::LoaderOutcome::kNotFound});
    vexotest::StdoutCapture quiet;
    VexoApi keypad;
    EXPECT_FALSE(portless.keypad.Connect(keypad, vexo::kLoaderProductId, KeypadUse::Read));
    EXPECT_TRUE(device.report_log().empty());
}

}  // namespace

namespace vexo::bsl {
// This overload must stand in the namespace of LoaderResult, where argument-dependent lookup
// searches. In the unnamed namespace GoogleTest would not find it, and failures would not show the
// described text.
void PrintTo(const LoaderResult& result, std::ostream* os) { *os << Describe(result); }
}  // namespace vexo::bsl

namespace {

// Why a loader call failed, for each way it can fail on the ROM loader.
struct CauseCase {
    const char* name;
    vexosim::FaultRule rule;
    // Calls with different arguments share this one form, so they are wrapped in functions below
    // that return non-zero on failure.
    std::uint8_t (*call)();
    vexo::bsl::LoaderResult expected;
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class LoaderCauseTest : public LoaderTest, public testing::WithParamInterface<CauseCase> {};

TEST_P(LoaderCauseTest, TheLastResultSaysWhatHappened) {
    BlankChip();
    ASSERT_EQ(BSL_initialize_BSL(kConnection), 0);
    // The connection is opened before the fault is set, so the open itself succeeds. Cases that
    // fail without the device's help leave the rule empty.
    if (GetParam().rule.fault != vexosim::Fault::None) device.AddFault(GetParam().rule);
    EXPECT_NE(GetParam().call(), 0);
    // The result is read before the connection is closed, so it still belongs to the call under
    // test.
    EXPECT_EQ(vexo::bsl::LastLoaderResult(), GetParam().expected);
    BSL_close_BSL();
}

using vexo::bsl::LoaderOutcome;
using vexosim::Fault;
using vexosim::FaultScope;

std::uint8_t SendBlankPassword() { return BSL_RX_Password(BSL_getDefaultPass()); }
// A password of 31 bytes ends in kRefused, an outcome without a message byte, unlike the rejection
// that the loader itself answers with 0x05.
std::uint8_t SendShortPassword() {
    MemoryBlock password = BSL_getDefaultPass();
    password.numberOfBytes = 31;
    return BSL_RX_Password(password);
}
// The version call reports failure through its text, so "ERROR" is turned into a non-zero code to
// fit the table.
std::uint8_t AskVersion() { return std::strcmp(BSL_TX_BSL_Version_String(), "ERROR") == 0 ? 1 : 0; }

// The cases keep apart outcomes that look alike to a caller, who just sees a non-zero code: an
// answer that says no, no answer at all, a device that vanished, and a report that could not be
// sent. A message byte is given where the loader answered.
INSTANTIATE_TEST_SUITE_P(
    Faults, LoaderCauseTest,
    testing::Values(CauseCase{"PasswordRejected",
                              {Fault::RejectPassword, 0x11, 1, 0, FaultScope::Loader},
                              SendBlankPassword,
                              {LoaderOutcome::kLoaderMessage, 0x05}},
                    CauseCase{"NoAnswer",
                              {Fault::NoAnswer, 0x11, 1, 0, FaultScope::Loader},
                              SendBlankPassword,
                              {LoaderOutcome::kTimeOut}},
                    CauseCase{"UnplugOnCommand",
                              {Fault::UnplugOnCommand, 0x11, 1, 0, FaultScope::Loader},
                              SendBlankPassword,
                              {LoaderOutcome::kDeviceGone}},
                    CauseCase{"WriteFails",
                              {Fault::FailWrite, 0x11, 1, 0, FaultScope::Loader},
                              SendBlankPassword,
                              {LoaderOutcome::kSendFailed}},
                    CauseCase{"ShortPasswordRefused", {}, SendShortPassword, {LoaderOutcome::kRefused}},
                    // The ROM loader does not know the command.
                    CauseCase{"VersionUnknownToTheRomLoader", {}, AskVersion, {LoaderOutcome::kLoaderMessage, 0x07}}),
    [](const testing::TestParamInfo<CauseCase>& p) { return std::string(p.param.name); });

// The open: no loader with the index, or one that cannot be opened, with
// hidapi's text.
TEST_F(LoaderTest, AFailedOpenSaysWhy) {
    BlankChip();
    char secondLoader[] = "PID=0x0200,VID=0x2047,DEVICEINDEX=1";
    EXPECT_EQ(BSL_initialize_BSL(secondLoader), 1);
    EXPECT_EQ(vexo::bsl::LastLoaderResult(), vexo::bsl::LoaderResult{LoaderOutcome::kNotFound});
    // Index 0 exists, so this time the loader is found and it is the open that fails.
    device.AddFault({Fault::FailOpen, 0, 1});
    EXPECT_EQ(BSL_initialize_BSL(kConnection), 1);
    const vexo::bsl::LoaderResult refused = vexo::bsl::LastLoaderResult();
    EXPECT_EQ(refused, vexo::bsl::LoaderResult{LoaderOutcome::kOpenFailed});
    // The comparison above covers the outcome; hidapi's own text is looked for in the description.
    EXPECT_NE(Describe(refused).find("Permission denied"), std::string::npos) << Describe(refused);
}

// The close comes first because the connection belongs to the process, not to a test, and another
// test may have run before. It must therefore also be harmless when nothing is open.
TEST(LoaderCauseTest, NoConnectionIsNotOpen) {
    BSL_close_BSL();
    EXPECT_NE(BSL_RX_Password(BSL_getDefaultPass()), 0);
    EXPECT_EQ(vexo::bsl::LastLoaderResult(), vexo::bsl::LoaderResult{LoaderOutcome::kNotOpen});
}

}  // namespace
