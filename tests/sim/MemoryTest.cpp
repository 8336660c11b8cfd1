#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sim/Memory.h"

namespace vexosim {
namespace {

class MemoryTest : public testing::Test {
protected:
    MemoryTest() { memory.EraseAll(); }

    std::vector<std::uint8_t> Bytes(std::uint32_t address, std::size_t n) const {
        std::vector<std::uint8_t> out(n);
        EXPECT_EQ(memory.Read(address, out), MemoryStatus::Ok);
        return out;
    }
    // Programs zeros one byte at a time over the half-open range from..to. Addresses outside flash
    // are skipped, so a range may run over an edge: for the segment at 0x4400 it begins at 0x4200,
    // in RAM.
    void Fill(std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t a = from; a < to; ++a) {
            if (Memory::IsFlash(a)) memory.Program(a, std::vector<std::uint8_t>{0x00});
        }
    }

    // Must stay declared before memory, whose initializer dereferences chip; members are
    // initialized in declaration order.
    std::unique_ptr<ChipState> chip = std::make_unique<ChipState>();
    Memory memory{chip->memory};
};

TEST_F(MemoryTest, ProgrammingOnlyClearsBitsUntilErased) {
    const std::uint32_t a = 0x8000;
    EXPECT_EQ(Bytes(a, 1)[0], 0xFF);
    memory.Program(a, std::vector<std::uint8_t>{0xF0, 0x3C});
    // The second write ANDs with the first: 0xF0 & 0x0F gives 0x00, and 0x3C & 0xFF stays 0x3C.
    memory.Program(a, std::vector<std::uint8_t>{0x0F, 0xFF});
    EXPECT_EQ(Bytes(a, 2), (std::vector<std::uint8_t>{0x00, 0x3C}));
    memory.EraseSegment(a + 3);
    EXPECT_EQ(Bytes(a, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
}

struct SegmentCase {
    std::uint32_t address;
    std::uint32_t start;
    std::uint32_t size;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << std::hex << std::uppercase << "At" << c.address; }

class SegmentTest : public MemoryTest, public testing::WithParamInterface<SegmentCase> {};

TEST_P(SegmentTest, EraseClearsExactlyTheSegmentOfTheAddress) {
    const SegmentCase c = GetParam();
    // Zeros on both sides of the segment make an erase that spills over its borders visible.
    Fill(c.start - 0x200, c.start + c.size + 0x200);
    const FlashResult result = memory.EraseSegment(c.address);
    EXPECT_EQ(result.status, MemoryStatus::Ok);
    EXPECT_EQ(result.micros, kEraseMicros);
    EXPECT_EQ(Bytes(c.start, c.size), std::vector<std::uint8_t>(c.size, 0xFF));
    // A neighbour is checked only where it is flash: below 0x4400 lies RAM, and 0x24400 is past
    // the end of main flash.
    if (Memory::IsFlash(c.start - 1)) {
        EXPECT_EQ(memory.ReadByte(c.start - 1), 0x00);
    }
    if (Memory::IsFlash(c.start + c.size)) {
        EXPECT_EQ(memory.ReadByte(c.start + c.size), 0x00);
    }
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentTest,
                         testing::Values(SegmentCase{0x4400, 0x4400, 512}, SegmentCase{0x45FF, 0x4400, 512},
                                         SegmentCase{0xFFFE, 0xFE00, 512}, SegmentCase{0x10000, 0x10000, 512},
                                         SegmentCase{0x243FF, 0x24200, 512}, SegmentCase{0x1800, 0x1800, 128},
                                         SegmentCase{0x19FF, 0x1980, 128}),
                         [](const testing::TestParamInfo<SegmentCase>& p) { return testing::PrintToString(p.param); });

TEST_F(MemoryTest, MassEraseKeepsInformationMemory) {
    memory.Program(0x1880, std::vector<std::uint8_t>{0x12});
    memory.Program(0x4400, std::vector<std::uint8_t>{0x34});
    memory.Program(0x24000, std::vector<std::uint8_t>{0x56});
    memory.Program(kResetVector, std::vector<std::uint8_t>{0x00, 0x44});
    memory.MassErase();
    EXPECT_EQ(memory.ReadByte(0x1880), 0x12);
    EXPECT_EQ(memory.ReadByte(0x4400), 0xFF);
    EXPECT_EQ(memory.ReadByte(0x24000), 0xFF);
    EXPECT_EQ(memory.ReadWord(kResetVector), 0xFFFF);
}

TEST_F(MemoryTest, RefusesWhatIsNotFlashAndLeavesMemoryAlone) {
    const std::vector<std::uint8_t> zero{0x00, 0x00};
    EXPECT_EQ(memory.Program(0x2400, zero).status, MemoryStatus::NotFlash);     // RAM
    // The second of the two bytes would land at 0x4400, which is flash. The read of 0x4400 below
    // shows that the refusal covers the whole write, not just its RAM part.
    EXPECT_EQ(memory.Program(0x43FF, zero).status, MemoryStatus::NotFlash);     // straddles RAM and flash
    EXPECT_EQ(memory.Program(0x24400, zero).status, MemoryStatus::OutOfRange);  // beyond main flash
    EXPECT_EQ(memory.EraseSegment(0x2400).status, MemoryStatus::NotFlash);
    EXPECT_EQ(memory.ReadByte(0x4400), 0xFF);
    EXPECT_EQ(memory.WriteRam(0x2500, zero), MemoryStatus::Ok);
    EXPECT_EQ(memory.WriteRam(0x4400, zero), MemoryStatus::NotRam);
}

TEST_F(MemoryTest, ProgrammingTakesDatasheetTimePerWord) {
    EXPECT_EQ(memory.Program(0x5000, std::vector<std::uint8_t>(4, 0)).micros, 2 * kWordProgramMicros);
    // Two bytes at an odd address touch two words, 0x5100 and 0x5102, so they cost as much as four
    // aligned bytes.
    EXPECT_EQ(memory.Program(0x5101, std::vector<std::uint8_t>(2, 0)).micros, 2 * kWordProgramMicros);
    // With the block flag, 16 bytes are 8 words: one first, six middle and one last, each kind
    // with its own time.
    EXPECT_EQ(memory.Program(0x5200, std::vector<std::uint8_t>(16, 0), true).micros,
              kBlockFirstWordMicros + 6 * kBlockWordMicros + kBlockLastWordMicros);
}

}  // namespace
}  // namespace vexosim
