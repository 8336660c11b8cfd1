/*
 * Checks the checksum and the records kept in simulated flash. The CRC cases compare Crc16 with
 * known results, while the record tests share a fixture that starts from erased memory, write a
 * settings or version record, read it back, and then damage or erase it to see that the reader no
 * longer returns it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/FirmwareLayout.h"

namespace vexosim {
namespace {

struct CrcCase {
    std::vector<std::uint8_t> bytes;
    std::uint16_t crc;
};

// This text is also the test name, through PrintToString at the instantiation, so it must stay
// alphanumeric and unique: 0x121D gives Crc121D.
void PrintTo(const CrcCase& c, std::ostream* os) { *os << std::hex << std::uppercase << "Crc" << c.crc; }

class CrcTest : public testing::TestWithParam<CrcCase> {};

TEST_P(CrcTest, MatchesTheLoaderGuideExamples) { EXPECT_EQ(Crc16(GetParam().bytes), GetParam().crc); }

INSTANTIATE_TEST_SUITE_P(Guide, CrcTest,
                         testing::Values(CrcCase{{0x52, 0x02}, 0x5590}, CrcCase{{0x3A, 0x04, 0x01}, 0x121D},
                                         CrcCase{{0x1A}, 0x528B}),
                         [](const testing::TestParamInfo<CrcCase>& p) { return testing::PrintToString(p.param); });

class FlashRecordTest : public testing::Test {
protected:
    FlashRecordTest() { memory.EraseAll(); }
    // Must be declared before memory, whose initializer dereferences it.
    std::unique_ptr<ChipState> chip = std::make_unique<ChipState>();
    Memory memory{chip->memory};
};

TEST_F(FlashRecordTest, SettingsRecordRoundTripsAndACorruptOneIsRefused) {
    Settings s = FactorySettings();
    s.led_level = 9;
    s.serial_number = "SN-42";
    WriteSettingsRecord(memory, ToPod(s));
    ASSERT_TRUE(ReadSettingsRecord(memory).has_value());
    EXPECT_EQ(FromPod(*ReadSettingsRecord(memory)), s);

    // Going from 9 (1001) to 1 (0001) only clears a bit, which flash can do without an erase.
    memory.Program(kSettingsSegmentAddress + 5, std::vector<std::uint8_t>{0x01});  // led_level 9 -> 1
    EXPECT_FALSE(ReadSettingsRecord(memory).has_value());
    memory.EraseSegment(kSettingsSegmentAddress);
    EXPECT_FALSE(ReadSettingsRecord(memory).has_value());
}

TEST_F(FlashRecordTest, VersionComesFromTheImageRecord) {
    // Erased flash gives an empty version, not an error.
    EXPECT_EQ(ReadVersion(memory), "");
    ProgramMinimalImage(memory, "3.1.4");
    EXPECT_EQ(ReadVersion(memory), "3.1.4");
    EXPECT_NE(memory.ReadWord(kResetVector), 0xFFFF);
    memory.EraseSegment(kVersionRecordAddress);
    EXPECT_EQ(ReadVersion(memory), "");
}

}  // namespace
}  // namespace vexosim
