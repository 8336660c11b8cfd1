// The bootstrap loaders, driven report by report through the chip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "sim/Chip.h"
#include "sim/FirmwareLayout.h"
#include "LoaderTestSupport.h"

namespace vexosim {
namespace {

using test::AddressCommand;
using test::Bytes;
using test::DataAnswer;
using test::kBlankPassword;
using test::MessageAnswer;
using test::PasswordCommand;
using test::RangeCommand;
using test::RecordingPort;
using Answers = std::vector<Report>;

// No report at all. That is different from DataAnswer({}), a report that is sent but carries no
// data.
const Answers kNone;
// One message report. In these tests 0x00 is success, 0x01 a read-back that differs, 0x02 a failed
// or locked flash operation, 0x04 locked, 0x05 a refused password, 0x06 a forbidden address or
// value, 0x07 an unknown or misshapen command and 0x08 a length too large.
Answers Msg(std::uint8_t message) { return {MessageAnswer(message)}; }

// A test's name for a loader command: its bytes in hex ("Core_10_00_25_00_AA").
std::string CommandName(const Bytes& command) {
    // GoogleTest allows only letters, digits and underscores in a parameter's name, and each name
    // must be unique within its suite, which is why the whole command goes into it.
    std::string name = "Core";
    for (std::uint8_t byte : command) {
        // Room for the underscore, two hex digits and the terminating null.
        char hex[4];
        std::snprintf(hex, sizeof hex, "_%02X", byte);
        name += hex;
    }
    return name;
}
std::string CommandTestName(const testing::TestParamInfo<Bytes>& p) { return CommandName(p.param); }

// A keypad with the minimal image "1.0" and its settings in flash, switched
// into its ROM loader by command 12.
class LoaderTest : public testing::Test {
protected:
    // Done in the constructor so that the SetUp of a derived fixture starts with the ROM loader
    // already running. Erasing comes first because programming flash can only clear bits, and
    // Reset comes after programming so that the chip boots from the new reset vector into the
    // application, which then takes command 12.
    LoaderTest() {
        chip.memory().EraseAll();
        ProgramMinimalImage(chip.memory(), "1.0");
        WriteSettingsRecord(chip.memory(), ToPod(FactorySettings()));
        chip.Reset();
        RecordingPort port;
        for (const test::HostReport& r : test::CommandReports(12, {})) chip.OnOutputReport(r, port);
    }

    // Each command gets a fresh port, so the answers, busy time, re-enumeration and vanishing kept
    // in last belong to the latest command alone.
    Answers Core(const Bytes& core) {
        RecordingPort port;
        chip.OnOutputReport(test::LoaderReport(core), port);
        last = port;
        return port.sent;
    }
    // Reads the chip's memory directly and not through a loader command, so it works while the
    // loader is locked.
    Bytes Read(std::uint32_t address, std::size_t n) {
        Bytes bytes(n);
        EXPECT_EQ(chip.memory().Read(address, bytes), MemoryStatus::Ok);
        return bytes;
    }
    // The password is whatever these 32 bytes hold now. It is read anew each time because erasing
    // main flash or the vector segment changes it to all 0xFF.
    Bytes Vectors() { return Read(kPasswordStart, 32); }
    // The whole memory, to show that a command touched nothing.
    Bytes Snapshot() { return Read(0, kAddressSpace); }

    // Works in either loader, and also when it is already unlocked. A failing ASSERT_ leaves only
    // this helper, not the test that called it.
    void Unlock() { ASSERT_EQ(Core(PasswordCommand(Vectors())), Msg(0x00)); }
    // Needs an unlocked loader. A locked one drops fast writes just as silently, so the missing
    // answers do not prove that the image arrived; the load PC afterwards does.
    void LoadRamLoaderImage() {
        for (const Bytes& write : test::FastWrites(test::RamLoaderImage())) ASSERT_EQ(Core(write), kNone);
    }
    // From the ROM loader to a running, still locked RAM loader.
    void StartRamLoader() {
        Unlock();
        LoadRamLoaderImage();
        EXPECT_EQ(Core(AddressCommand(0x17, 0x2504)), kNone);
        ASSERT_EQ(chip.mode(), Mode::RamLoader);
        // Both loaders use one product id, so it is the mode check above that tells them apart.
        ASSERT_EQ(last.reenumeratedAs, std::optional<std::uint16_t>(kLoaderProductId));
    }

    // Declared before the chip, which keeps a reference to it: the image has to be built first and
    // destroyed last.
    std::unique_ptr<StateImage> image = std::make_unique<StateImage>();
    Chip chip{*image};
    RecordingPort last;
};

// ROM loader ---------------------------------------------------------------

class RomLoaderTest : public LoaderTest, public testing::WithParamInterface<Bytes> {};

// The ROM loader knows only the password (0x11), load PC (0x17) and the fast write (0x1B). Other
// codes get 0x07 even before the password, where the RAM loader would answer 0x04 to those it
// knows.
TEST_P(RomLoaderTest, AnswersUnknownToAllButItsThreeCommandsLockedOrNot) {
    const Bytes before = Snapshot();
    EXPECT_EQ(Core(GetParam()), Msg(0x07));
    Unlock();
    EXPECT_EQ(Core(GetParam()), Msg(0x07));
    // The flash segment at 0x4400, which the erase command among the parameters would have
    // cleared.
    EXPECT_EQ(Read(0x4400, 0x200), Bytes(before.begin() + 0x4400, before.begin() + 0x4600));
    EXPECT_EQ(chip.mode(), Mode::RomLoader);
}

// Eight codes that the RAM loader does serve, then 0x14, 0x00 and 0xFF.
INSTANTIATE_TEST_SUITE_P(Codes, RomLoaderTest,
                         testing::Values(AddressCommand(0x10, 0x2500, {0xAA}), AddressCommand(0x12, 0x4400),
                                         Bytes{0x13}, Bytes{0x15}, RangeCommand(0x16, 0x4400, 2),
                                         RangeCommand(0x18, 0x4400, 2), Bytes{0x19}, Bytes{0x1A}, Bytes{0x14},
                                         Bytes{0x00}, Bytes{0xFF}),
                         CommandTestName);

// Silence is the answer both when a fast write is dropped and when it lands, so memory has to
// tell: the same command leaves 0x3000 at zero while locked and writes 0x12 0x34 after the
// password.
TEST_F(LoaderTest, RomLoaderDropsWritesAndLoadPcUntilThePassword) {
    const Bytes write = AddressCommand(0x1B, 0x3000, {0x12, 0x34});
    EXPECT_EQ(Core(write), kNone);
    EXPECT_EQ(Read(0x3000, 2), (Bytes{0x00, 0x00}));
    EXPECT_EQ(Core(AddressCommand(0x17, 0x2504)), kNone);
    // A dropped load PC must not move the chip at all; one that is taken would either re-enumerate
    // it or make it vanish.
    EXPECT_FALSE(last.vanished);
    EXPECT_EQ(chip.mode(), Mode::RomLoader);
    Unlock();
    EXPECT_EQ(Core(write), kNone);
    EXPECT_EQ(Read(0x3000, 2), (Bytes{0x12, 0x34}));
}

struct DroppedWrite {
    const char* name;
    std::uint32_t address;
    Bytes data;
};

void PrintTo(const DroppedWrite& c, std::ostream* os) { *os << c.name; }

class RomLoaderWriteTest : public LoaderTest, public testing::WithParamInterface<DroppedWrite> {};

// An unlocked ROM loader writes RAM only. As it does not report a dropped write, the test compares
// the whole memory before and after.
TEST_P(RomLoaderWriteTest, FastWritesOutsideRamAreDroppedUnanswered) {
    Unlock();
    const Bytes before = Snapshot();
    EXPECT_EQ(Core(AddressCommand(0x1B, GetParam().address, GetParam().data)), kNone);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(chip.mode(), Mode::RomLoader) << "the ROM loader does not reset by PMMCTL0";
    EXPECT_FALSE(last.reenumeratedAs || last.vanished);
}

// The straddling write puts its first byte on the last RAM address, 0x43FF, and its second on
// flash at 0x4400; the whole write is dropped, not just the flash byte. 0x24400 is the first
// address past main flash, and 0xFFFFFF is the highest that three address bytes can hold. The
// PMMCTL0 value is the one that resets the chip from the RAM loader.
INSTANTIATE_TEST_SUITE_P(Ranges, RomLoaderWriteTest,
                         testing::Values(DroppedWrite{"MainFlash", 0x8000, {0x00}},
                                         DroppedWrite{"Info", 0x1800, {0x00}},
                                         DroppedWrite{"StraddlesRamAndFlash", 0x43FF, {0x00, 0x00}},
                                         DroppedWrite{"Pmmctl0", 0x0120, {0x04, 0xA5}},
                                         DroppedWrite{"BeyondMemory", 0x24400, {0x00}},
                                         DroppedWrite{"Top", 0xFFFFFF, {0x00}}),
                         [](const testing::TestParamInfo<DroppedWrite>& p) { return p.param.name; });

// Password, in both loaders --------------------------------------------------

class PasswordTest : public LoaderTest, public testing::WithParamInterface<Mode> {
protected:
    // Nothing to do for the ROM loader, since the base constructor leaves the chip in it.
    void SetUp() override {
        if (GetParam() == Mode::RamLoader) StartRamLoader();
    }
};

// Snapshot is taken after SetUp, so it covers the loaded RAM image as well in the RAM loader case.
TEST_P(PasswordTest, RightOneUnlocksAndErasesNothing) {
    const Bytes before = Snapshot();
    EXPECT_EQ(Core(PasswordCommand(Vectors())), Msg(0x00));
    EXPECT_FALSE(chip.loader().locked());
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(PasswordTest, WrongOneErasesMainFlashKeepsInfoAndBlankIsThePasswordThen) {
    // A marker in information memory, to show later that the erase stopped at main flash.
    chip.memory().Program(0x1880, Bytes{0x5A});
    const Bytes rightOne = Vectors();
    // If the vectors were blank already, refusing the old password further down would prove
    // nothing.
    ASSERT_NE(rightOne, kBlankPassword);
    Bytes wrong = rightOne;
    // One bit in the last of the 32 bytes, so a comparison that stopped early would accept it.
    wrong[31] ^= 0x01;

    EXPECT_EQ(Core(PasswordCommand(wrong)), Msg(0x05));
    EXPECT_GE(last.busyMicros, kEraseMicros);
    EXPECT_EQ(chip.memory().ReadWord(kResetVector), 0xFFFF);
    EXPECT_EQ(ReadVersion(chip.memory()), "");
    EXPECT_FALSE(ReadSettingsRecord(chip.memory()).has_value()) << "the settings are lost with flash";
    // Samples one byte in every 128, which still touches each 512-byte segment four times.
    for (std::uint32_t a = kMainFlashLowStart; a < kMainFlashHighEnd; a += 0x80)
        ASSERT_EQ(chip.memory().ReadByte(a), 0xFF) << std::hex << a;
    EXPECT_EQ(chip.memory().ReadByte(0x1880), 0x5A) << "information memory is kept";
    EXPECT_TRUE(chip.loader().locked());

    // The old password now counts as a wrong one. The attempt erases flash that is blank already,
    // so the blank password still fits on the next line.
    EXPECT_EQ(Core(PasswordCommand(rightOne)), Msg(0x05)) << "the vectors are blank now";
    EXPECT_EQ(Core(PasswordCommand(kBlankPassword)), Msg(0x00));
    EXPECT_FALSE(chip.loader().locked());
}

// 31 or 33 bytes make a misshapen command, answered 0x07 like an unknown one. The difference from
// 0x05 matters: a full-length password that does not match erases main flash, while these leave
// memory alone.
TEST_P(PasswordTest, PasswordOfAnotherLengthIsNoPassword) {
    const Bytes before = Snapshot();
    EXPECT_EQ(Core(PasswordCommand(Bytes(31, 0xFF))), Msg(0x07));
    EXPECT_EQ(Core(PasswordCommand(Bytes(33, 0xFF))), Msg(0x07));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(chip.loader().locked());
}

std::string LoaderName(const testing::TestParamInfo<Mode>& p) { return p.param == Mode::RomLoader ? "Rom" : "Ram"; }

INSTANTIATE_TEST_SUITE_P(Loaders, PasswordTest, testing::Values(Mode::RomLoader, Mode::RamLoader), LoaderName);

// Load PC ------------------------------------------------------------------

TEST_F(LoaderTest, LoadPcOnTheImageStartsTheRamLoaderLocked) {
    StartRamLoader();
    // 0x04 and not 0x07: the command is known but locked, which only the RAM loader would say.
    EXPECT_EQ(Core({0x19}), Msg(0x04));
    Unlock();
    EXPECT_EQ(Core({0x19}), Answers{DataAnswer({0x00, 0x06, 0x05, 0x34})});
    // The RAM loader restarts at its own entry, locked again.
    EXPECT_EQ(Core(AddressCommand(0x17, 0x2504)), kNone);
    EXPECT_EQ(last.reenumeratedAs, std::optional<std::uint16_t>(kLoaderProductId));
    EXPECT_EQ(chip.mode(), Mode::RamLoader);
    EXPECT_EQ(Core({0x19}), Msg(0x04));
}

// One way for load PC to fail: where it jumps, and what is damaged in the loaded image beforehand.
struct CrashCase {
    const char* name;
    std::uint32_t address;
    std::function<void(Memory&)> spoil;  // applied to RAM after the image is loaded
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class LoadPcCrashTest : public LoaderTest, public testing::WithParamInterface<CrashCase> {};

// Goes past the loader and straight to RAM, so one byte of the image can be changed after it was
// loaded normally.
void Poke(Memory& m, std::uint32_t address, std::uint8_t value) { m.WriteRam(address, Bytes{value}); }

// Where the stand-in keeps its descriptors.
std::uint32_t Find(Memory& m, const Bytes& pattern) {
    // Returns the address of the first match, and the inner loop stops at the first byte that
    // differs. A missing pattern is recorded as a test failure, and the 0 returned then is no
    // address in the image.
    for (std::uint32_t a = kRamLoaderStart; a < kRamLoaderImageEnd; ++a) {
        bool match = true;
        for (std::size_t i = 0; i < pattern.size() && match; ++i)
            match = m.ReadByte(a + static_cast<std::uint32_t>(i)) == pattern[i];
        if (match) return a;
    }
    ADD_FAILURE() << "pattern not in the image";
    return 0;
}

TEST_P(LoadPcCrashTest, LeavesTheBusForGoodUntilPoweredOn) {
    // The image is loaded whole and spoiled afterwards, so each case differs from a working start
    // only in its own change or address.
    Unlock();
    LoadRamLoaderImage();
    GetParam().spoil(chip.memory());
    EXPECT_EQ(Core(AddressCommand(0x17, GetParam().address)), kNone);
    EXPECT_TRUE(last.vanished);
    EXPECT_FALSE(last.reenumeratedAs);
    EXPECT_TRUE(chip.halted());
    EXPECT_EQ(Core({0x11}), kNone) << "a halted chip takes nothing";

    // Power returns the chip to a normal boot: the halt ends, and with the reset vector still
    // programmed the application starts, not a loader.
    chip.PowerOn();
    EXPECT_FALSE(chip.halted());
    EXPECT_EQ(chip.mode(), Mode::Application) << "the reset vector is programmed";
    EXPECT_EQ(chip.memory().ReadByte(kRamLoaderStart + 1), 0x00) << "RAM does not survive";
}

// Starts 0x2500 and 0x8000 are no entry points; the others use the right entry on a damaged image.
// NoImage zeroes 0xAEA bytes, from 0x2500 up to 0x2FEA. The pattern 0x12 0x01 opens a USB device
// descriptor, where the vendor id begins at offset 8 and the product id at offset 10. In a HID
// report descriptor 0x85 introduces the report id and 0x95 the report count, so those cases turn
// id 0x3F into 0x3E and count 63 into 64.
INSTANTIATE_TEST_SUITE_P(
    Images, LoadPcCrashTest,
    testing::Values(CrashCase{"ImageStart", 0x2500, [](Memory&) {}},
                    CrashCase{"ErasedMainFlash", 0x8000, [](Memory&) {}},
                    CrashCase{"NoImage", 0x2504, [](Memory& m) { m.WriteRam(0x2500, Bytes(0xAEA, 0x00)); }},
                    CrashCase{"OtherVendor", 0x2504, [](Memory& m) { Poke(m, 0x2500, 0x01); }},
                    CrashCase{"NoUsbInterface", 0x2504, [](Memory& m) { Poke(m, 0x2503, 0x20); }},
                    CrashCase{"BlankEntry", 0x2504, [](Memory& m) { m.WriteRam(0x2504, Bytes{0xFF, 0xFF}); }},
                    CrashCase{"OtherVendorId", 0x2504, [](Memory& m) { Poke(m, Find(m, {0x12, 0x01}) + 8, 0x48); }},
                    CrashCase{"OtherProductId", 0x2504, [](Memory& m) { Poke(m, Find(m, {0x12, 0x01}) + 10, 0x01); }},
                    CrashCase{"OtherReportId", 0x2504, [](Memory& m) { Poke(m, Find(m, {0x85, 0x3F}) + 1, 0x3E); }},
                    CrashCase{"OtherReportCount", 0x2504, [](Memory& m) { Poke(m, Find(m, {0x95, 0x3F}) + 1, 0x40); }}),
    [](const testing::TestParamInfo<CrashCase>& p) { return p.param.name; });

// A jump, not a reset: the application runs though its reset vector is blank.
class LoadPcIntoApplicationTest : public PasswordTest {};

TEST_P(LoadPcIntoApplicationTest, StartsTheApplicationWithItsStoredSettings) {
    Settings stored = FactorySettings();
    stored.led_level = 9;
    // Stored in flash with a level of its own, so that the working settings checked at the end can
    // be seen to come from there.
    chip.application().Store(stored);
    Unlock();
    // Must follow Unlock, because the vectors are the password. With them blank a reset would end
    // in the ROM loader, so reaching the application shows that load PC jumped.
    chip.memory().EraseSegment(kVectorSegment);
    EXPECT_EQ(Core(AddressCommand(0x17, 0x4440)), kNone);
    EXPECT_EQ(last.reenumeratedAs, std::optional<std::uint16_t>(kApplicationProductId));
    EXPECT_FALSE(last.vanished);
    EXPECT_FALSE(chip.halted());
    EXPECT_EQ(chip.mode(), Mode::Application);
    EXPECT_EQ(chip.application().version(), "1.0");
    EXPECT_EQ(chip.application().working(), stored);
}

INSTANTIATE_TEST_SUITE_P(Loaders, LoadPcIntoApplicationTest, testing::Values(Mode::RomLoader, Mode::RamLoader),
                         LoaderName);

// Loader variants --------------------------------------------------------------

class LoaderVariantTest : public LoaderTest, public testing::WithParamInterface<LoaderVariant> {
protected:
    // Set while the ROM loader is still running, so the variant already applies when the RAM
    // loader takes over.
    void SetUp() override { chip.SetLoaderVariant(GetParam()); }
};

// Covers two starts of the RAM loader: from the ROM loader, and by a load PC onto its own entry.
// Each time it ends up unlocked exactly when InheritsUnlock holds for the variant, though an
// unlocked loader issued the jump in both.
TEST_P(LoaderVariantTest, TheRamLoaderInheritsTheUnlockOnlyWhereTheVariantSays) {
    StartRamLoader();
    EXPECT_EQ(chip.loader().locked(), !InheritsUnlock(GetParam()));
    Unlock();
    EXPECT_EQ(Core(AddressCommand(0x17, 0x2504)), kNone);
    EXPECT_EQ(chip.mode(), Mode::RamLoader);
    EXPECT_EQ(chip.loader().locked(), !InheritsUnlock(GetParam())) << "restarted by itself, unlocked";
    Unlock();
    // Back to the application by a PMMCTL0 reset and from there into the ROM loader by command 12;
    // this path does not carry the unlock over in any variant.
    ASSERT_EQ(Core(AddressCommand(0x1B, 0x0120, {0x04, 0xA5})), kNone);
    EXPECT_EQ(chip.mode(), Mode::Application);
    RecordingPort port;
    for (const test::HostReport& r : test::CommandReports(12, {})) chip.OnOutputReport(r, port);
    EXPECT_TRUE(chip.loader().locked()) << "a ROM loader always starts locked";
}

TEST_P(LoaderVariantTest, VersionAnswersWhileLockedOnlyWhereTheVariantSays) {
    EXPECT_EQ(Core({0x19}), Msg(0x07)) << "the ROM loader knows no version command";
    StartRamLoader();
    // Some variants start the RAM loader unlocked, so a refused password is used to lock it in all
    // of them. The fault refuses without erasing, which keeps the vectors, and so the password for
    // Unlock below, as they were.
    chip.faults().Add({Fault::RejectPassword, 0, 1});
    ASSERT_EQ(Core(PasswordCommand(Vectors())), Msg(0x05));
    ASSERT_TRUE(chip.loader().locked()) << "a refused password locks";
    const Answers version = {DataAnswer({0x00, 0x06, 0x05, 0x34})};
    // The variants differ in the version command only; the buffer size and the data block below
    // are refused by all of them while locked.
    EXPECT_EQ(Core({0x19}), AnswersVersionLocked(GetParam()) ? version : Msg(0x04));
    EXPECT_EQ(Core({0x1A}), Msg(0x04)) << "the buffer size stays protected";
    EXPECT_EQ(Core(RangeCommand(0x18, 0x4400, 2)), Msg(0x04));
    Unlock();
    EXPECT_EQ(Core({0x19}), version);
}

INSTANTIATE_TEST_SUITE_P(Variants, LoaderVariantTest, testing::ValuesIn(kLoaderVariants),
                         [](const testing::TestParamInfo<LoaderVariant>& p) {
                             // The hyphens have to go because GoogleTest does not accept them in a
                             // test name.
                             std::string name = LoaderVariantName(p.param);
                             std::erase(name, '-');
                             return name;
                         });

// RAM loader ---------------------------------------------------------------

class RamLoaderTest : public LoaderTest {
protected:
    // Both helpers are needed: StartRamLoader spends its password on the ROM loader, and the RAM
    // loader then wants it again.
    void SetUp() override {
        StartRamLoader();
        Unlock();
    }
};

// One command and the complete list of reports expected for it; an empty list means silence.
struct AnswerCase {
    const char* name;
    Bytes core;
    Answers answers;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class RamLoaderAnswerTest : public RamLoaderTest, public testing::WithParamInterface<AnswerCase> {};

// Each case runs on a new chip, so commands that change memory, such as the mass erase, do not
// affect the others.
TEST_P(RamLoaderAnswerTest, AnswersByteForByte) { EXPECT_EQ(Core(GetParam().core), GetParam().answers); }

// Reset vector: writing 0xFF 0xFF over programmed bytes cannot set bits, so the read-back differs
// and gives 0x01. Ranges: main flash ends at 0x243FF, so 0x101 bytes from 0x24300 reach one byte
// too far. 0xFFFF bytes from 0x4400 do fit in memory, but would take 1075 reports of up to 61
// bytes and get 0x08. A CRC over nothing is its start value, 0xFFFF. Misshapen commands get 0x07,
// except the fast write and load PC, which stay silent.
INSTANTIATE_TEST_SUITE_P(
    Commands, RamLoaderAnswerTest,
    testing::Values(AnswerCase{"TxBslVersion", {0x19}, {DataAnswer({0x00, 0x06, 0x05, 0x34})}},
                    AnswerCase{"TxBufferSize", {0x1A}, {DataAnswer({0x3E, 0x00})}},
                    AnswerCase{"ToggleInfoLock", {0x13}, Msg(0x00)}, AnswerCase{"MassErase", {0x15}, Msg(0x00)},
                    AnswerCase{"EraseSegment", AddressCommand(0x12, 0x4400), Msg(0x00)},
                    AnswerCase{"EraseInfoSegment", AddressCommand(0x12, 0x1800), Msg(0x00)},
                    AnswerCase{"WriteRam", AddressCommand(0x10, 0x3000, {0xAA, 0x55}), Msg(0x00)},
                    AnswerCase{"WriteFlash", AddressCommand(0x10, 0x8000, {0xAA, 0x55}), Msg(0x00)},
                    AnswerCase{"WriteAcrossTheVectorsInto64K", AddressCommand(0x10, 0xFFFF, {0x44, 0x00}), Msg(0x00)},
                    AnswerCase{"WriteOverTheResetVector", AddressCommand(0x10, 0xFFFE, {0xFF, 0xFF}), Msg(0x01)},
                    AnswerCase{"WriteNothing", AddressCommand(0x10, 0x8000), Msg(0x00)},
                    AnswerCase{"FastWrite", AddressCommand(0x1B, 0x8000, {0xAA}), kNone},
                    AnswerCase{"TxDataBlock", RangeCommand(0x18, 0x4400, 4), {DataAnswer({'V', 'X', 'F', 'W'})}},
                    AnswerCase{"TxNothing", RangeCommand(0x18, 0x4400, 0), {DataAnswer({})}},
                    AnswerCase{"TxLastByte", RangeCommand(0x18, 0x243FF, 1), {DataAnswer({0xFF})}},
                    AnswerCase{"CrcOfNothing", RangeCommand(0x16, 0x4400, 0), {DataAnswer({0xFF, 0xFF})}},
                    AnswerCase{"Unknown14", {0x14}, Msg(0x07)}, AnswerCase{"Unknown1C", {0x1C}, Msg(0x07)},
                    AnswerCase{"Unknown00", {0x00}, Msg(0x07)}, AnswerCase{"VersionTooLong", {0x19, 0x00}, Msg(0x07)},
                    AnswerCase{"BufferSizeTooLong", {0x1A, 0x00}, Msg(0x07)},
                    AnswerCase{"ToggleTooLong", {0x13, 0x00}, Msg(0x07)},
                    AnswerCase{"MassEraseTooLong", {0x15, 0x00}, Msg(0x07)},
                    AnswerCase{"EraseTooShort", {0x12, 0x00, 0x44}, Msg(0x07)},
                    AnswerCase{"CrcTooShort", {0x16, 0x00, 0x44, 0x00, 0x02}, Msg(0x07)},
                    AnswerCase{"TxTooLong", {0x18, 0x00, 0x44, 0x00, 0x02, 0x00, 0x00}, Msg(0x07)},
                    AnswerCase{"WriteWithoutAddress", {0x10, 0x00, 0x44}, Msg(0x07)},
                    AnswerCase{"FastWriteWithoutAddress", {0x1B, 0x00, 0x44}, kNone},
                    AnswerCase{"LoadPcTooShort", {0x17, 0x04, 0x25}, kNone},
                    AnswerCase{"WriteLoaderFlash", AddressCommand(0x10, 0x1000, {0x00}), Msg(0x06)},
                    AnswerCase{"WriteUsbRam", AddressCommand(0x10, 0x1C00, {0x00}), Msg(0x06)},
                    AnswerCase{"WritePeripherals", AddressCommand(0x10, 0x0200, {0x00}), Msg(0x06)},
                    AnswerCase{"WriteRamIntoFlash", AddressCommand(0x10, 0x43FF, {0x00, 0x00}), Msg(0x06)},
                    AnswerCase{"WriteInfoIntoGap", AddressCommand(0x10, 0x19FF, {0x00, 0x00}), Msg(0x06)},
                    AnswerCase{"WriteBeyondFlash", AddressCommand(0x10, 0x243FF, {0x00, 0x00}), Msg(0x06)},
                    AnswerCase{"WriteTop", AddressCommand(0x10, 0xFFFFFF, {0x00}), Msg(0x06)},
                    AnswerCase{"PmmWithoutResetBit", AddressCommand(0x10, 0x0120, {0x00, 0xA5}), Msg(0x06)},
                    AnswerCase{"PmmWithoutKey", AddressCommand(0x10, 0x0120, {0x04, 0x96}), Msg(0x06)},
                    AnswerCase{"PmmByte", AddressCommand(0x10, 0x0120, {0x04}), Msg(0x06)},
                    AnswerCase{"EraseRam", AddressCommand(0x12, 0x2400), Msg(0x06)},
                    AnswerCase{"EraseBeyondFlash", AddressCommand(0x12, 0x24400), Msg(0x06)},
                    AnswerCase{"EraseTop", AddressCommand(0x12, 0xFFFFFF), Msg(0x06)},
                    AnswerCase{"EraseLockedInfoA", AddressCommand(0x12, 0x1980), Msg(0x02)},
                    AnswerCase{"WriteLockedInfoA", AddressCommand(0x10, 0x19FE, {0x00}), Msg(0x02)},
                    AnswerCase{"CrcBeyondMemory", RangeCommand(0x16, 0x24300, 0x101), Msg(0x06)},
                    AnswerCase{"CrcTop", RangeCommand(0x16, 0xFFFFFF, 1), Msg(0x06)},
                    AnswerCase{"TxBeyondMemory", RangeCommand(0x18, 0x24300, 0x101), Msg(0x06)},
                    AnswerCase{"TxMoreThanTheQueueHolds", RangeCommand(0x18, 0x4400, 0xFFFF), Msg(0x08)}),
    [](const testing::TestParamInfo<AnswerCase>& p) { return p.param.name; });

class RamLoaderRefusalTest : public RamLoaderTest, public testing::WithParamInterface<Bytes> {};

// The refused commands include fast writes, which give no answer to check, so unchanged memory and
// zero busy time stand as the proof for all of them.
TEST_P(RamLoaderRefusalTest, RefusedCommandsTouchNothing) {
    const Bytes before = Snapshot();
    Core(GetParam());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(last.busyMicros, 0u);
}

// Ranges at the top of the 24-bit address space are included so that start plus length runs past
// it: 0xFFFFFF plus 0xFFFF must not wrap round to valid memory.
INSTANTIATE_TEST_SUITE_P(Commands, RamLoaderRefusalTest,
                         testing::Values(AddressCommand(0x10, 0x1000, {0x00}), AddressCommand(0x10, 0x43FF, {0, 0}),
                                         AddressCommand(0x10, 0x243FF, {0, 0}), AddressCommand(0x1B, 0xFFFFFF, {0}),
                                         AddressCommand(0x1B, 0x0120, {0x04, 0x96}), AddressCommand(0x12, 0x24400),
                                         AddressCommand(0x12, 0x1980), AddressCommand(0x1B, 0x1980, {0x00}),
                                         RangeCommand(0x16, 0xFFFFFF, 0xFFFF), RangeCommand(0x18, 0xFFFF00, 0xFF)),
                         CommandTestName);

struct LockedCase {
    Bytes core;
    Answers answers;
};

// Built on LoaderTest and not on RamLoaderTest, whose SetUp would already have given the password.
class RamLoaderLockTest : public LoaderTest, public testing::WithParamInterface<LockedCase> {};

// The lock is checked after the command code is recognised: known commands answer 0x04, while 0x14
// still gets 0x07. The fast write and load PC are dropped in silence, including the PMMCTL0 write
// that would otherwise reset the chip.
TEST_P(RamLoaderLockTest, KnownCommandsAnswerLockedUntilThePassword) {
    StartRamLoader();
    const Bytes before = Snapshot();
    EXPECT_EQ(Core(GetParam().core), GetParam().answers);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(chip.mode(), Mode::RamLoader);
    EXPECT_FALSE(last.reenumeratedAs || last.vanished);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RamLoaderLockTest,
    testing::Values(LockedCase{AddressCommand(0x10, 0x8000, {0x00}), Msg(0x04)},
                    LockedCase{AddressCommand(0x12, 0x8000), Msg(0x04)}, LockedCase{{0x13}, Msg(0x04)},
                    LockedCase{RangeCommand(0x16, 0x4400, 2), Msg(0x04)},
                    LockedCase{RangeCommand(0x18, 0x4400, 2), Msg(0x04)}, LockedCase{{0x19}, Msg(0x04)},
                    LockedCase{{0x1A}, Msg(0x04)}, LockedCase{AddressCommand(0x1B, 0x8000, {0x00}), kNone},
                    LockedCase{AddressCommand(0x1B, 0x0120, {0x04, 0xA5}), kNone},
                    LockedCase{AddressCommand(0x17, 0x4440), kNone}, LockedCase{{0x14}, Msg(0x07)}),
    [](const testing::TestParamInfo<LockedCase>& p) { return CommandName(p.param.core); });

// The mass erase works on a locked RAM loader, but it is no way in to the old contents: they are
// gone by the time the blank password fits. The erase itself does not unlock, as the 0x04 for the
// version command shows.
TEST_F(LoaderTest, MassEraseNeedsNoPasswordAndLeavesTheLoaderLocked) {
    StartRamLoader();
    // Programmed directly, as the loader is still locked here and would refuse the write.
    chip.memory().Program(0x1880, Bytes{0x5A});
    EXPECT_EQ(Core({0x15}), Msg(0x00));
    EXPECT_EQ(last.busyMicros, kEraseMicros);
    EXPECT_EQ(chip.memory().ReadWord(kResetVector), 0xFFFF);
    EXPECT_EQ(Read(0x4400, 4), Bytes(4, 0xFF));
    EXPECT_FALSE(ReadSettingsRecord(chip.memory()).has_value()) << "the settings are lost with flash";
    EXPECT_EQ(Read(0x1880, 1), Bytes{0x5A}) << "information memory is kept";
    EXPECT_TRUE(chip.loader().locked());
    EXPECT_EQ(Core({0x19}), Msg(0x04));
    EXPECT_EQ(Core(PasswordCommand(kBlankPassword)), Msg(0x00)) << "the blank vectors are the password now";
}

struct CrcCase {
    Bytes bytes;
    std::uint16_t crc;
};
// The CRC serves as the test's name, so the cases need different CRCs.
std::string CrcName(std::uint16_t crc) {
    char name[16];
    std::snprintf(name, sizeof name, "Crc%04X", crc);
    return name;
}

class CrcCheckTest : public RamLoaderTest, public testing::WithParamInterface<CrcCase> {};

TEST_P(CrcCheckTest, AnswersTheGuideExamplesFromRamAndFlash) {
    // The answer carries the CRC low byte first: 0x5590 is sent as 0x90, 0x55.
    const std::uint8_t low = static_cast<std::uint8_t>(GetParam().crc & 0xFF);
    const std::uint8_t high = static_cast<std::uint8_t>(GetParam().crc >> 8);
    // One address in RAM and two odd ones in flash. From 0x13FFF the cases with more than one byte
    // also cross a segment boundary, at 0x14000.
    for (std::uint32_t address : {0x3000u, 0x8001u, 0x13FFFu}) {
        SCOPED_TRACE(address);
        // A plain write (0x10) is used because its answer confirms the read-back; the CRC is then
        // taken over bytes known to be there.
        ASSERT_EQ(Core(AddressCommand(0x10, address, GetParam().bytes)), Msg(0x00));
        EXPECT_EQ(Core(RangeCommand(0x16, address, static_cast<std::uint32_t>(GetParam().bytes.size()))),
                  Answers{DataAnswer({low, high})});
    }
}

INSTANTIATE_TEST_SUITE_P(Guide, CrcCheckTest,
                         testing::Values(CrcCase{{0x52, 0x02}, 0x5590}, CrcCase{{0x3A, 0x04, 0x01}, 0x121D},
                                         CrcCase{{0x1A}, 0x528B}),
                         [](const testing::TestParamInfo<CrcCase>& p) { return CrcName(p.param.crc); });

TEST_F(RamLoaderTest, TxDataBlockSplitsIntoReportsOf61Bytes) {
    Bytes pattern(130);
    // Steps by 7 modulo 256, so no value repeats within the 130 bytes and a lost, doubled or
    // swapped piece would show.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // Written in pieces of 50, 50 and 30 bytes, since one report cannot carry all 130.
    for (std::size_t at = 0; at < pattern.size(); at += 50) {
        const std::size_t n = std::min<std::size_t>(50, pattern.size() - at);
        ASSERT_EQ(Core(AddressCommand(
                      0x10, 0x3000 + static_cast<std::uint32_t>(at),
                      Bytes(pattern.begin() + static_cast<long>(at), pattern.begin() + static_cast<long>(at + n)))),
                  Msg(0x00));
    }
    // 130 bytes come back as 61, 61 and 8: the last report is shorter, and no empty one follows
    // it.
    EXPECT_EQ(Core(RangeCommand(0x18, 0x3000, 130)),
              (Answers{DataAnswer(Bytes(pattern.begin(), pattern.begin() + 61)),
                       DataAnswer(Bytes(pattern.begin() + 61, pattern.begin() + 122)),
                       DataAnswer(Bytes(pattern.begin() + 122, pattern.end()))}));
}

TEST_F(RamLoaderTest, EraseSegmentClearsTheSegmentOfTheAddressIn23ms) {
    // Zeroes three segments, 0x4400 to 0x49FF, so that the erase of the middle one can be told
    // from its neighbours.
    chip.memory().Program(0x4400, Bytes(0x600, 0x00));
    // Any address within the segment will do: 0x4723 lies in 0x4600 to 0x47FF. The bytes on either
    // side, 0x45FF and 0x4800, must stay zero.
    EXPECT_EQ(Core(AddressCommand(0x12, 0x4723)), Msg(0x00));
    EXPECT_EQ(last.busyMicros, 23'000u);
    EXPECT_EQ(Read(0x4600, 0x200), Bytes(0x200, 0xFF));
    EXPECT_EQ(Read(0x45FF, 1), Bytes{0x00});
    EXPECT_EQ(Read(0x4800, 1), Bytes{0x00});
}

TEST_F(RamLoaderTest, InfoSegmentAIsLockedUntilToggled) {
    // Programming the memory directly is not held back by the lock that the loader's commands
    // meet.
    chip.memory().Program(0x1980, Bytes{0x11});
    EXPECT_EQ(Core(AddressCommand(0x12, 0x19FF)), Msg(0x02));
    EXPECT_EQ(Core(AddressCommand(0x10, 0x1981, {0x22})), Msg(0x02));
    // Both refused commands left the segment alone: 0x11 was not erased, and the byte next to it
    // is still blank.
    EXPECT_EQ(Read(0x1980, 2), (Bytes{0x11, 0xFF}));
    // The command toggles and does not set: this first one unlocks the segment, and the same
    // command below locks it again.
    EXPECT_EQ(Core({0x13}), Msg(0x00));
    EXPECT_EQ(Core(AddressCommand(0x12, 0x19FF)), Msg(0x00));
    EXPECT_EQ(Core(AddressCommand(0x10, 0x1981, {0x22})), Msg(0x00));
    // The erase at 0x19FF cleared the byte at 0x1980, as both lie in one segment, and the write
    // then landed on a blank byte.
    EXPECT_EQ(Read(0x1980, 2), (Bytes{0xFF, 0x22}));
    EXPECT_EQ(Core({0x13}), Msg(0x00));
    EXPECT_EQ(Core(AddressCommand(0x12, 0x1980)), Msg(0x02)) << "locked again";
}

TEST_F(RamLoaderTest, FlashProgrammingOnlyClearsBitsAndTheReadBackSaysSo) {
    EXPECT_EQ(Core(AddressCommand(0x10, 0x8000, {0xF0, 0x3C})), Msg(0x00));
    // Flash keeps the AND of old and new: 0xF0 and 0x0F leave 0x00, which is not the 0x0F asked
    // for, so the answer is 0x01. The write is not undone, as the next line shows.
    EXPECT_EQ(Core(AddressCommand(0x10, 0x8000, {0x0F, 0x3C})), Msg(0x01));
    EXPECT_EQ(Read(0x8000, 2), (Bytes{0x00, 0x3C}));
    EXPECT_EQ(Core(AddressCommand(0x10, 0x8000, {0x00, 0x3C})), Msg(0x00)) << "what flash holds already";
    // RAM is written plainly.
    EXPECT_EQ(Core(AddressCommand(0x10, 0x3000, {0xF0})), Msg(0x00));
    // In RAM 0x0F simply replaces 0xF0, without an AND, so the read-back matches.
    EXPECT_EQ(Core(AddressCommand(0x10, 0x3000, {0x0F})), Msg(0x00));
    EXPECT_EQ(Read(0x3000, 1), Bytes{0x0F});
}

TEST_F(RamLoaderTest, BlockWritesTakeTheBlockModeTime) {
    Core(AddressCommand(0x1B, 0x8000, Bytes(58, 0x00)));
    // 58 bytes are 29 words: one first, 27 middle and one last. A single word, as in the next
    // write, takes the plain word time.
    EXPECT_EQ(last.busyMicros, kBlockFirstWordMicros + 27 * kBlockWordMicros + kBlockLastWordMicros);
    Core(AddressCommand(0x1B, 0x8100, Bytes(2, 0x00)));
    EXPECT_EQ(last.busyMicros, kWordProgramMicros);
    Core(AddressCommand(0x1B, 0x3000, Bytes(58, 0x00)));
    EXPECT_EQ(last.busyMicros, 0u) << "RAM takes no flash time";
}

// The counterpart with the loader unlocked. It also reads 0x24200, the start of the last segment,
// to show that the erase reaches past the first 64K to the end of flash.
TEST_F(RamLoaderTest, MassEraseClearsMainFlashAndKeepsInfo) {
    chip.memory().Program(0x1880, Bytes{0x5A});
    EXPECT_EQ(Core({0x15}), Msg(0x00));
    EXPECT_EQ(last.busyMicros, 23'000u);
    EXPECT_EQ(chip.memory().ReadWord(kResetVector), 0xFFFF);
    EXPECT_EQ(Read(0x4400, 4), Bytes(4, 0xFF));
    EXPECT_EQ(Read(0x24200, 4), Bytes(4, 0xFF));
    EXPECT_EQ(Read(0x1880, 1), Bytes{0x5A});
}

// Reset through PMMCTL0 ------------------------------------------------------

TEST_F(LoaderTest, Pmmctl0ResetBootsTheApplicationWithItsStoredSettingsAndNewVersion) {
    // Stored before the loader runs, since the test later needs settings in flash that differ from
    // the working ones.
    Settings stored = FactorySettings();
    stored.led_level = 9;
    chip.application().Store(stored);
    StartRamLoader();
    Unlock();
    // The record has to be erased before the new one is written: programming only clears bits, so
    // "2.5" could not be put over "1.0".
    ASSERT_EQ(Core(AddressCommand(0x12, kVersionRecordAddress)), Msg(0x00));
    ASSERT_EQ(Core(AddressCommand(0x10, kVersionRecordAddress, EncodeVersionRecord("2.5"))), Msg(0x00));
    // Two reset bits with the same key 0xA5, and two write commands: 0x04 by the fast write and
    // 0x08 by the plain write. Even the plain write, which otherwise answers, is silent here
    // because the chip has reset.
    for (const Bytes& reset :
         {AddressCommand(0x1B, 0x0120, {0x04, 0xA5}), AddressCommand(0x10, 0x0120, {0x08, 0xA5})}) {
        SCOPED_TRACE(static_cast<int>(reset[0]));
        Settings working = stored;
        working.led_level = 1;
        // Gives the working settings a level other than the stored one, so a chip that had not
        // reloaded them from flash would be noticed.
        chip.application().SetWorking(working);
        EXPECT_EQ(Core(reset), kNone) << "the chip resets without answering";
        EXPECT_EQ(last.reenumeratedAs, std::optional<std::uint16_t>(kApplicationProductId));
        EXPECT_EQ(chip.mode(), Mode::Application);
        EXPECT_EQ(chip.application().version(), "2.5");
        EXPECT_EQ(chip.application().working(), stored) << "reloaded from flash";
        // Back to the RAM loader for the second way of writing the request.
        RecordingPort port;
        for (const test::HostReport& r : test::CommandReports(12, {})) chip.OnOutputReport(r, port);
        StartRamLoader();
        Unlock();
    }
}

TEST_F(RamLoaderTest, ResetWithABlankResetVectorBootsTheRomLoader) {
    // Erases the whole vector segment, password included. Unlock still works in the loop because
    // it reads the vectors afresh and so sends the blank password.
    ASSERT_EQ(Core(AddressCommand(0x12, kResetVector)), Msg(0x00));
    // Two causes of a reset, a PMMCTL0 request and a watchdog write without its password. With no
    // reset vector to boot from, both end in the ROM loader.
    for (const Bytes& reset :
         {AddressCommand(0x1B, 0x0120, {0x04, 0xA5}), AddressCommand(0x1B, 0x015C, {0x00, 0x00})}) {
        SCOPED_TRACE(reset[1]);
        EXPECT_EQ(Core(reset), kNone);
        EXPECT_EQ(last.reenumeratedAs, std::optional<std::uint16_t>(kLoaderProductId));
        EXPECT_EQ(chip.mode(), Mode::RomLoader);
        EXPECT_TRUE(chip.loader().locked());
        EXPECT_EQ(Core({0x19}), Msg(0x07)) << "the ROM loader's command set";
        // The reset has brought back the ROM loader, which needs the password and the whole image
        // again before the next reset command can be tried.
        StartRamLoader();
        Unlock();
    }
}

// Reset by a watchdog password violation --------------------------------------

struct WatchdogCase {
    const char* name;
    Bytes core;
    bool resets;  // else refused as a write to no memory
};

void PrintTo(const WatchdogCase& c, std::ostream* os) { *os << c.name; }

class WatchdogTest : public RamLoaderTest, public testing::WithParamInterface<WatchdogCase> {};

TEST_P(WatchdogTest, AWriteWithoutItsPasswordResetsTheChip) {
    // Changes only the working copy. A reset loads the stored settings again, so finding the two
    // equal afterwards shows a real boot.
    Settings working = chip.application().stored();
    working.led_level = 1;
    chip.application().SetWorking(working);
    const Answers answers = Core(GetParam().core);
    if (GetParam().resets) {
        EXPECT_EQ(answers, kNone) << "the chip resets without answering";
        EXPECT_EQ(last.reenumeratedAs, std::optional<std::uint16_t>(kApplicationProductId));
        EXPECT_EQ(chip.mode(), Mode::Application);
        EXPECT_EQ(chip.application().working(), chip.application().stored()) << "booted afresh";
    } else {
        // With the right password the write does not reset the chip, and the loader refuses it
        // like any other write to the peripherals.
        EXPECT_EQ(answers, Msg(0x06));
        EXPECT_FALSE(last.reenumeratedAs);
        EXPECT_EQ(chip.mode(), Mode::RamLoader);
    }
}

// The watchdog register is the word at 0x015C, with its password 0x5A in the high byte at 0x015D.
// A write of either byte alone resets too, the low one because no password comes with it. 16 bytes
// from 0x0150 reach 0x015F and so cover the register. 0xA5 is the key of PMMCTL0 and does not
// count here.
INSTANTIATE_TEST_SUITE_P(
    Writes, WatchdogTest,
    testing::Values(WatchdogCase{"FastZeroWord", AddressCommand(0x1B, 0x015C, {0x00, 0x00}), true},
                    WatchdogCase{"ZeroWord", AddressCommand(0x10, 0x015C, {0x00, 0x00}), true},
                    WatchdogCase{"PmmKey", AddressCommand(0x10, 0x015C, {0x80, 0xA5}), true},
                    WatchdogCase{"LowByteOnly", AddressCommand(0x10, 0x015C, {0x80}), true},
                    WatchdogCase{"HighByteOnly", AddressCommand(0x1B, 0x015D, {0x00}), true},
                    WatchdogCase{"AcrossTheRegister", AddressCommand(0x10, 0x0150, Bytes(16, 0x00)), true},
                    WatchdogCase{"WithItsPassword", AddressCommand(0x10, 0x015C, {0x80, 0x5A}), false}),
    [](const testing::TestParamInfo<WatchdogCase>& p) { return p.param.name; });

// Faults ---------------------------------------------------------------------

TEST_F(LoaderTest, RejectPasswordRefusesTheRightOneWithoutErasing) {
    // Fires once, so the Unlock at the end succeeds with the very password that was refused.
    // Memory stays the same, unlike after a password that really does not match.
    chip.faults().Add({Fault::RejectPassword, 0, 1});
    const Bytes before = Snapshot();
    EXPECT_EQ(Core(PasswordCommand(Vectors())), Msg(0x05));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(chip.loader().locked());
    Unlock();
}

TEST_F(RamLoaderTest, OtherVersionReportsTheNextInterfaceVersion) {
    // One time only: the last version byte reads 0x35 once and 0x34 from then on.
    chip.faults().Add({Fault::OtherVersion, 0, 1});
    EXPECT_EQ(Core({0x19}), Answers{DataAnswer({0x00, 0x06, 0x05, 0x35})});
    EXPECT_EQ(Core({0x19}), Answers{DataAnswer({0x00, 0x06, 0x05, 0x34})});
}

TEST_F(RamLoaderTest, FailEraseAnswersFlashFailAndErasesNothing) {
    // A count of -1 does not run out, so the rule covers both the segment erase and the mass
    // erase.
    chip.faults().Add({Fault::FailErase, 0, -1});
    const Bytes before = Snapshot();
    EXPECT_EQ(Core(AddressCommand(0x12, 0x4400)), Msg(0x02));
    EXPECT_EQ(Core({0x15}), Msg(0x02));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(RamLoaderTest, WriteNotStickingLeavesOneFlashBlockUnchangedSoItsCrcDiffers) {
    // The first flash write uses up the fault, not the first write: the RAM write before it goes
    // through and leaves the count alone.
    chip.faults().Add({Fault::WriteNotSticking, 0, 1});
    EXPECT_EQ(Core(AddressCommand(0x10, 0x3000, {0x52, 0x02})), Msg(0x00));
    EXPECT_EQ(Read(0x3000, 2), (Bytes{0x52, 0x02})) << "RAM writes do not use the fault up";
    // Answers success although nothing was programmed, so a host can notice it only by the CRC or
    // by reading back.
    EXPECT_EQ(Core(AddressCommand(0x10, 0x8000, {0x52, 0x02})), Msg(0x00));
    EXPECT_EQ(Read(0x8000, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_NE(Core(RangeCommand(0x16, 0x8000, 2)), Answers{DataAnswer({0x90, 0x55})});
    // The fault is spent and the two bytes are still blank, so repeating the write needs no erase.
    // Its CRC is 0x5590, sent low byte first.
    EXPECT_EQ(Core(AddressCommand(0x1B, 0x8000, {0x52, 0x02})), kNone);
    EXPECT_EQ(Core(RangeCommand(0x16, 0x8000, 2)), Answers{DataAnswer({0x90, 0x55})});
}

TEST_F(RamLoaderTest, FailCrcAnswersUnknownCommand) {
    // The first CRC command is answered as if the loader did not know it; the second is served
    // normally.
    chip.faults().Add({Fault::FailCrc, 0, 1});
    EXPECT_EQ(Core(RangeCommand(0x16, 0x4400, 2)), Msg(0x07));
    EXPECT_EQ(Core(RangeCommand(0x16, 0x4400, 0)), Answers{DataAnswer({0xFF, 0xFF})});
}

TEST_F(LoaderTest, UnplugAfterRamLoaderStartsItOffTheBus) {
    chip.faults().Add({Fault::UnplugAfterRamLoader, 0, 1});
    Unlock();
    LoadRamLoaderImage();
    EXPECT_EQ(Core(AddressCommand(0x17, 0x2504)), kNone);
    // The RAM loader does start, as the mode shows, but the chip leaves the bus and does not
    // re-enumerate. Only PowerOn brings it back, and then into the application.
    EXPECT_TRUE(last.vanished);
    EXPECT_FALSE(last.reenumeratedAs);
    EXPECT_EQ(chip.mode(), Mode::RamLoader);
    chip.PowerOn();
    EXPECT_EQ(chip.mode(), Mode::Application) << "the RAM loader does not survive a power cycle";
}

TEST_F(LoaderTest, UnplugOnALoaderCommandFiresAfterItsSkipCount) {
    chip.faults().Add({Fault::UnplugOnCommand, 0x1B, -1});  // application scope: never in a loader
    // Lets two fast writes pass and fires on the third. That one gets no further than the unplug,
    // so 0x3002 stays zero.
    chip.faults().Add({Fault::UnplugOnCommand, 0x1B, 1, 2, FaultScope::Loader});
    Unlock();
    for (std::uint32_t n = 0; n < 2; ++n) {
        EXPECT_EQ(Core(AddressCommand(0x1B, 0x3000 + n, {0xA0})), kNone);
        EXPECT_FALSE(last.vanished);
    }
    EXPECT_EQ(Core(AddressCommand(0x1B, 0x3002, {0xA0})), kNone);
    EXPECT_TRUE(last.vanished);
    EXPECT_EQ(Read(0x3000, 3), (Bytes{0xA0, 0xA0, 0x00})) << "the unplug comes before the command acts";
    // The count goes from 1 to 0 and the spent rule stays in the table, where it can still be
    // looked up.
    EXPECT_EQ(chip.faults().Rules().at(1).times, 0);
}

TEST_F(RamLoaderTest, NoAnswerInLoaderScopeLetsTheCommandActUnanswered) {
    // Limited to code 0x10, so the version command in between neither loses its answer nor uses up
    // the fault. The write itself takes effect and only its answer is missing, and the next write
    // is answered again.
    chip.faults().Add({Fault::NoAnswer, 0x10, 1, 0, FaultScope::Loader});
    EXPECT_EQ(Core({0x19}), Answers{DataAnswer({0x00, 0x06, 0x05, 0x34})}) << "another code";
    EXPECT_EQ(Core(AddressCommand(0x10, 0x8000, {0x12})), kNone);
    EXPECT_EQ(Read(0x8000, 1), Bytes{0x12});
    EXPECT_EQ(Core(AddressCommand(0x10, 0x8001, {0x34})), Msg(0x00));
}

TEST(FaultRuleTest, LoaderKindsTakeLoaderScopeAndKeypadAnswerKindsRefuseIt) {
    auto image = std::make_unique<StateImage>();
    FaultTable faults(image->faults);
    // Given without a scope, a kind that only loaders know is put into the loader scope. The
    // numbers are the command, the times to fire and the matches to skip first.
    faults.Add({Fault::FailCrc, 0, 2, 1});
    EXPECT_EQ(faults.Rules().at(0), (FaultRule{Fault::FailCrc, 0, 2, 1, FaultScope::Loader}));
    EXPECT_THROW(faults.Add({Fault::BadChecksum, 0, 1, 0, FaultScope::Loader}), std::invalid_argument);
    // A negative skip count is refused, whereas a negative count of times means without limit.
    EXPECT_THROW(faults.Add({Fault::NoAnswer, 0, 1, -1}), std::invalid_argument);
    // Take both asks and counts: the first matching call uses up the skip and returns None, the
    // second returns the fault.
    EXPECT_EQ(faults.Take({Fault::FailCrc}, FaultScope::Loader, 0x16), Fault::None) << "skipping the first";
    EXPECT_EQ(faults.Take({Fault::FailCrc}, FaultScope::Loader, 0x16), Fault::FailCrc);
}

}  // namespace
}  // namespace vexosim
