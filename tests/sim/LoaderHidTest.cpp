// The bootstrap loaders through hidapi's interface, in process: enumeration,
// re-enumeration, pacing by the device, faults of the update path, and a
// whole firmware update of the sample images.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sim/FirmwareLayout.h"
#include "LoaderTestSupport.h"
#include "sim/Timing.h"

namespace vexosim {
namespace {

using namespace std::chrono_literals;
using test::AddressCommand;
using test::Bytes;
using test::DataAnswer;
using test::Handle;
using test::HostReport;
using test::MessageAnswer;
using test::RangeCommand;
using Clock = std::chrono::steady_clock;

// Upper bound for one answer. hid_read_timeout returns 0 when it runs out, which Receive turns
// into nullopt, so a silent device fails the test and does not hang it.
constexpr int kReadTimeoutMs = 2000;

// SetUp runs before any device exists, so each test calls CreateDevice first; the helpers below
// dereference the device pointer without checking it.
class LoaderHidTest : public testing::Test {
protected:
    // The variable holds the same path CreateDevice passes to Device, so the hidapi calls and the
    // device object work on one state.
    void SetUp() override { ::setenv(kStateVariable, state.path().c_str(), 1); }
    void TearDown() override { ::unsetenv(kStateVariable); }

    void CreateDevice(const FirmwareImage* firmware = nullptr) {
        device = std::make_unique<Device>(firmware ? Device::CreateWithFirmware(state.path(), *firmware)
                                                   : Device::Create(state.path()));
    }

    // hid_write gives the number of bytes written, or -1 on error. Anything but the full 64 bytes
    // counts as not sent.
    static bool Send(hid_device* dev, const Bytes& core) {
        const HostReport r = test::LoaderReport(core);
        return hid_write(dev, r.data(), r.size()) == 64;
    }
    // A timeout (0) and a device that has gone (-1) both end as nullopt, which compares unequal to
    // an expected answer.
    static std::optional<HostReport> Receive(hid_device* dev) {
        HostReport r{};
        if (hid_read_timeout(dev, r.data(), r.size(), kReadTimeoutMs) != 64) return std::nullopt;
        return r;
    }
    // Only for commands that get an answer. Fast writes (0x1B) and load PC (0x17) are silent, so
    // after those it would wait out the whole read timeout; the tests use Send for them.
    static std::optional<HostReport> Transact(hid_device* dev, const Bytes& core) {
        if (!Send(dev, core)) return std::nullopt;
        return Receive(dev);
    }

    bool WaitForProduct(std::uint16_t productId, std::chrono::milliseconds bound = 10s) {
        const auto end = Clock::now() + bound;
        while (Clock::now() < end) {
            if (device->enumerated_product_id() == productId) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Waits until a handle of the device as it was has gone.
    static bool WaitUntilDead(hid_device* dev) {
        // A negative result marks the handle as dead. The 2 ms timeout keeps the loop polling, and
        // reports that still arrive are thrown away.
        const auto end = Clock::now() + 10s;
        HostReport r{};
        while (Clock::now() < end) {
            if (hid_read_timeout(dev, r.data(), r.size(), 2) < 0) return true;
        }
        return false;
    }

    // Keypad command 12, as the downloader sends it; returns once the ROM
    // loader enumerates.
    void EnterRomLoader() {
        Handle keypad(hid_open(kVendorId, kApplicationProductId, nullptr));
        ASSERT_TRUE(keypad);
        const HostReport start = test::CommandReports(12, {})[0];
        ASSERT_EQ(hid_write(keypad.get(), start.data(), start.size()), 64);
        // Command 12 is answered before the keypad leaves the bus, so the answer has to be read
        // before waiting for the handle to die.
        ASSERT_TRUE(Receive(keypad.get()));
        ASSERT_TRUE(WaitUntilDead(keypad.get()));
        ASSERT_TRUE(WaitForProduct(kLoaderProductId));
    }
    hid_device* OpenLoader() { return hid_open(kVendorId, kLoaderProductId, nullptr); }
    Bytes Password() const { return device->ReadMemory(kPasswordStart, 32); }

    // ROM loader: password, the RAM loader image, load PC; the old handle
    // dies and the RAM loader comes back. Returns it opened and unlocked.
    hid_device* StartRamLoader() {
        // ASSERT_ macros need a function returning void, so this one uses EXPECT_ and returns null
        // when it cannot go on. The caller owns the handle returned and puts it in a Handle.
        Handle rom(OpenLoader());
        EXPECT_TRUE(rom);
        if (!rom) return nullptr;
        EXPECT_EQ(Transact(rom.get(), test::PasswordCommand(Password())), MessageAnswer(0x00));
        for (const Bytes& write : test::FastWrites(test::RamLoaderImage())) EXPECT_TRUE(Send(rom.get(), write));
        // The image is loaded at 0x2500 and its entry word lies four bytes in, at 0x2504. Loading
        // the PC with 0x2500 itself takes the device off the bus, as LoaderAwayTest shows.
        EXPECT_TRUE(Send(rom.get(), AddressCommand(0x17, 0x2504)));
        // Both loaders enumerate under the same product id. Without first seeing the old handle
        // die, WaitForProduct could be satisfied by the ROM loader that is about to leave.
        EXPECT_TRUE(WaitUntilDead(rom.get()));
        EXPECT_TRUE(WaitForProduct(kLoaderProductId));
        EXPECT_EQ(device->mode(), Mode::RamLoader);
        hid_device* ram = OpenLoader();
        EXPECT_NE(ram, nullptr);
        if (ram != nullptr) {
            EXPECT_EQ(Transact(ram, test::PasswordCommand(Password())), MessageAnswer(0x00));
        }
        return ram;
    }

    // Declared before the device, so it is destroyed after it: the path stays valid for as long as
    // the device lives.
    test::TempState state;
    std::unique_ptr<Device> device;
};

TEST_F(LoaderHidTest, RomLoaderStartsTheRamLoaderThroughAReenumeration) {
    CreateDevice();
    EnterRomLoader();
    EXPECT_TRUE(device->loader_locked());
    Handle ram(StartRamLoader());
    ASSERT_TRUE(ram);
    EXPECT_FALSE(device->loader_locked());
    // The ROM loader does not know command 0x19, so this answer shows that the RAM loader is
    // running as well as that it is unlocked.
    EXPECT_EQ(Transact(ram.get(), {0x19}), DataAnswer({0x00, 0x06, 0x05, 0x34}));
    wchar_t text[64];
    ASSERT_EQ(hid_get_product_string(ram.get(), text, 64), 0);
    EXPECT_EQ(test::Narrow(text), "MSP430 USB BSL");
}

// Repeats the steps of StartRamLoader so that the clock can start right before load PC, without
// the password and the image writes in the measured time.
TEST_F(LoaderHidTest, RealisticProfileTakesAboutASecondToReenumerate) {
    CreateDevice();
    device->SetProfile(Profile::Realistic);
    EnterRomLoader();
    Handle rom(OpenLoader());
    ASSERT_TRUE(rom);
    ASSERT_EQ(Transact(rom.get(), test::PasswordCommand(Password())), MessageAnswer(0x00));
    for (const Bytes& write : test::FastWrites(test::RamLoaderImage())) ASSERT_TRUE(Send(rom.get(), write));
    const auto loadPc = Clock::now();
    ASSERT_TRUE(Send(rom.get(), AddressCommand(0x17, 0x2504)));
    ASSERT_TRUE(WaitUntilDead(rom.get()));
    ASSERT_TRUE(WaitForProduct(kLoaderProductId));
    // Only a lower bound: a busy test machine can make the return later, never earlier than the
    // gap.
    EXPECT_GE(Clock::now() - loadPc, std::chrono::nanoseconds(TimingFor(Profile::Realistic).reenumeration_gap_ns));
    EXPECT_EQ(device->mode(), Mode::RamLoader);
}

// The host writes as fast as it can; the device's flash sets the pace.
TEST_F(LoaderHidTest, RealisticWritesArePacedByTheDevice) {
    CreateDevice();
    EnterRomLoader();
    Handle ram(StartRamLoader());
    ASSERT_TRUE(ram);
    // Set after the RAM loader is up, so the slow profile applies only to the writes and the erase
    // being measured.
    device->SetProfile(Profile::Realistic);

    constexpr int kBlocks = 40;
    // Sends 40 blocks of 58 bytes back to back, 2320 bytes from base. At 0x2400 they run to
    // 0x2D0F, over the loaded image at 0x2500; the erase below is still answered.
    const auto timeWrites = [&](std::uint32_t base) {
        const auto start = Clock::now();
        for (int i = 0; i < kBlocks; ++i)
            EXPECT_TRUE(
                Send(ram.get(), AddressCommand(0x1B, base + 58u * static_cast<std::uint32_t>(i), Bytes(58, 0x00))));
        return Clock::now() - start;
    };
    const auto flashTime = timeWrites(0x10000);
    // 58 bytes are 29 words: the first, 27 in the middle and the last, each kind with its own
    // programming time.
    const std::chrono::microseconds perBlock(kBlockFirstWordMicros + 27 * kBlockWordMicros + kBlockLastWordMicros);
    // Asks for 39 of the 40 block times, so one write may return before its own programming is
    // over.
    EXPECT_GE(flashTime, (kBlocks - 1) * perBlock);
    EXPECT_LT(flashTime, 20s);
    EXPECT_GE(timeWrites(0x2400), (kBlocks - 1) * 1ms) << "one report per millisecond";

    // The erase is answered only once it is done, so the round trip includes the 23 ms.
    const auto erase = Clock::now();
    EXPECT_EQ(Transact(ram.get(), AddressCommand(0x12, 0x10000)), MessageAnswer(0x00));
    EXPECT_GE(Clock::now() - erase, 23ms);
}

struct AwayCase {
    const char* name;
    bool faultRule;  // UnplugAfterRamLoader, or a load PC into nowhere
    Mode afterPlug;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures in place of
// the raw bytes of the struct.
void PrintTo(const AwayCase& c, std::ostream* os) { *os << c.name; }

class LoaderAwayTest : public LoaderHidTest, public testing::WithParamInterface<AwayCase> {};

TEST_P(LoaderAwayTest, DeviceStaysAwayUntilPluggedAndThenBootsFresh) {
    CreateDevice();
    // Takes effect once, at the start of the RAM loader: the load PC address is right, but the
    // device does not come back.
    if (GetParam().faultRule) device->AddFault({Fault::UnplugAfterRamLoader, 0, 1});
    EnterRomLoader();
    Handle rom(OpenLoader());
    ASSERT_TRUE(rom);
    ASSERT_EQ(Transact(rom.get(), test::PasswordCommand(Password())), MessageAnswer(0x00));
    for (const Bytes& write : test::FastWrites(test::RamLoaderImage())) ASSERT_TRUE(Send(rom.get(), write));
    ASSERT_TRUE(Send(rom.get(), AddressCommand(0x17, GetParam().faultRule ? 0x2504 : 0x2500)));
    ASSERT_TRUE(WaitUntilDead(rom.get()));
    // Four times the fast profile's gap. Checked earlier, a device that was merely re-enumerating
    // would look the same as one that stays away.
    std::this_thread::sleep_for(std::chrono::nanoseconds(TimingFor(Profile::Fast).reenumeration_gap_ns * 4));
    EXPECT_EQ(device->enumerated_product_id(), 0);
    EXPECT_EQ(hid_open(kVendorId, 0, nullptr), nullptr);

    device->Plug();
    EXPECT_EQ(device->mode(), GetParam().afterPlug);
    EXPECT_FALSE(device->halted());
    EXPECT_EQ(device->enumerated_product_id(), kApplicationProductId);
}

INSTANTIATE_TEST_SUITE_P(Ways, LoaderAwayTest,
                         testing::Values(AwayCase{"UnplugAfterRamLoader", true, Mode::Application},
                                         AwayCase{"LoadPcIntoNowhere", false, Mode::Application}),
                         [](const testing::TestParamInfo<AwayCase>& p) { return p.param.name; });

// An update interrupted at a chosen fast write of the RAM loader image.
TEST_F(LoaderHidTest, UnplugAtAChosenLoaderCommandStopsTheUpdateThere) {
    CreateDevice();
    // Skips five matching commands and then fires once, so it hits the sixth fast write. The
    // loader scope restricts it to commands a loader receives.
    device->AddFault({Fault::UnplugOnCommand, 0x1B, 1, 5, FaultScope::Loader});
    EnterRomLoader();
    Handle rom(OpenLoader());
    ASSERT_TRUE(rom);
    ASSERT_EQ(Transact(rom.get(), test::PasswordCommand(Password())), MessageAnswer(0x00));
    const std::vector<Bytes> writes = test::FastWrites(test::RamLoaderImage());
    // The sixth write, which triggers the unplug, is still accepted by hid_write; the loss shows
    // only on the seventh.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Send(rom.get(), writes[i])) << i;
    EXPECT_FALSE(Send(rom.get(), writes[6])) << "the device has gone";
    EXPECT_EQ(device->enumerated_product_id(), 0);
    const Bytes ram = device->ReadMemory(0x2500, 6 * 58);
    // A fast write starts with the command byte and three address bytes, so its data begins at
    // offset 4. The memory can be read here though the device is off the bus.
    EXPECT_EQ(Bytes(ram.begin(), ram.begin() + 58), Bytes(writes[0].begin() + 4, writes[0].end()));
    EXPECT_EQ(Bytes(ram.begin() + 5 * 58, ram.end()), Bytes(58, 0x00)) << "the sixth write never landed";
}

TEST_F(LoaderHidTest, FailWriteRefusesTheReportOfALoaderCommand) {
    CreateDevice();
    // Refuses one password report at hid_write. The loader never sees it, so it stays locked,
    // erases nothing and takes the same password on the second try.
    device->AddFault({Fault::FailWrite, 0x11, 1, 0, FaultScope::Loader});
    EnterRomLoader();
    Handle rom(OpenLoader());
    ASSERT_TRUE(rom);
    EXPECT_FALSE(Send(rom.get(), test::PasswordCommand(Password())));
    EXPECT_TRUE(device->loader_locked());
    EXPECT_EQ(Transact(rom.get(), test::PasswordCommand(Password())), MessageAnswer(0x00));
}

// The sequence a host goes through, with the sample images.
TEST_F(LoaderHidTest, UpdateFromSampleV1ToV2BootsTheNewVersion) {
    const FirmwareImage v1 = ReadTiTxtFile(VEXOSIM_FIRMWARE_V1);
    const FirmwareImage v2 = ReadTiTxtFile(VEXOSIM_FIRMWARE_V2);
    CreateDevice(&v1);
    // Pins the starting version, so that the "2.0" at the end can only come from the update.
    ASSERT_EQ(device->firmware_version(), "1.0");
    EnterRomLoader();
    Handle ram(StartRamLoader());
    ASSERT_TRUE(ram);

    // Rounds each section start down to its 512-byte segment, for example 0x4723 to 0x4600. All
    // erasing comes before the first write: two sections may share a segment, and a later erase
    // would wipe what was written for the earlier one.
    for (const FirmwareSection& s : v2.sections) {
        for (std::uint32_t a = s.address & ~0x1FFu; a < s.address + s.bytes.size(); a += 0x200)
            ASSERT_EQ(Transact(ram.get(), AddressCommand(0x12, a)), MessageAnswer(0x00));
    }
    // Fast writes are not answered, so a successful Send says nothing about the flash; the CRC
    // checks below do.
    for (const Bytes& write : test::FastWrites(v2)) ASSERT_TRUE(Send(ram.get(), write));
    // Verified block by block, as the downloader does.
    for (const FirmwareSection& s : v2.sections) {
        for (std::size_t at = 0; at < s.bytes.size(); at += 5000) {
            // The last block of a section takes what is left: 12000 bytes are checked as 5000,
            // 5000 and 2000.
            const std::size_t n = std::min<std::size_t>(5000, s.bytes.size() - at);
            const std::uint16_t crc = Crc16(std::span(s.bytes).subspan(at, n));
            EXPECT_EQ(Transact(ram.get(), RangeCommand(0x16, s.address + static_cast<std::uint32_t>(at),
                                                       static_cast<std::uint32_t>(n))),
                      DataAnswer({static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8)}));
        }
    }
    EXPECT_EQ(device->FirstDifference(v2), std::nullopt);

    // Writes PMMCTL0 low byte first: 0x04 is the reset bit and 0xA5 the key. The chip resets
    // without an answer, hence Send and not Transact.
    ASSERT_TRUE(Send(ram.get(), AddressCommand(0x1B, 0x0120, {0x04, 0xA5})));
    ASSERT_TRUE(WaitUntilDead(ram.get()));
    ASSERT_TRUE(WaitForProduct(kApplicationProductId));
    Handle keypad(hid_open(kVendorId, kApplicationProductId, nullptr));
    ASSERT_TRUE(keypad);
    const HostReport status = test::CommandReports(1, {})[0];
    ASSERT_EQ(hid_write(keypad.get(), status.data(), status.size()), 64);
    const std::optional<HostReport> answer = Receive(keypad.get());
    ASSERT_TRUE(answer);
    const Bytes payload = test::AnswerPayload(*answer);
    // The status answer carries the version as text in payload bytes 29 to 31.
    EXPECT_EQ(std::string(payload.begin() + 29, payload.begin() + 32), "2.0");
}

}  // namespace
}  // namespace vexosim
