// The TI-TXT reader, the block cutting and the CRC, on known answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsl/Crc16.h"
#include "bsl/TiTxt.h"

namespace {

using vexo::titxt::Parse;

// The name becomes part of the generated test's name, so it may hold just letters, digits and
// underscores and must differ from the others in its table. The sections are the expected result,
// in the order of the text.
struct GoodCase {
    const char* name;
    std::string text;
    std::vector<vexo::titxt::Section> sections;
};

class GoodTextTest : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodTextTest, Parses) {
    const vexo::titxt::ParseResult result = Parse(GetParam().text);
    // This check and the next are ASSERTs because the loop below indexes the result by the
    // expected count: with too few sections it would read past the end.
    ASSERT_TRUE(result.ok) << "line " << result.errorLine << ": " << result.error;
    ASSERT_EQ(result.image.sections.size(), GetParam().sections.size());
    for (std::size_t i = 0; i < GetParam().sections.size(); ++i) {
        EXPECT_EQ(result.image.sections[i].address, GetParam().sections[i].address);
        EXPECT_EQ(result.image.sections[i].bytes, GetParam().sections[i].bytes);
    }
}

// Sections keep the order of the text and are not sorted: OddAddressAbove64K gives 0x10001 before
// 0x4401. An address without data stays as an empty section. Leading zeros do not make an address
// too long: 0000FFFFFF is accepted as 0xFFFFFF, while the seven digits 1234567 are refused in the
// table further down.
INSTANTIATE_TEST_SUITE_P(
    Texts, GoodTextTest,
    testing::Values(
        GoodCase{"CrLfTrailingBlankNoFinalLineEnd", "@FFE0\r\nFF 00 \r\nq", {{0xFFE0, {0xFF, 0x00}}}},
        GoodCase{"LfLowerCaseHex", "@4400\nab cd ef\nq\n", {{0x4400, {0xAB, 0xCD, 0xEF}}}},
        GoodCase{"OddAddressAbove64K", "@10001\n01\n@4401\n02 03\nq", {{0x10001, {0x01}}, {0x4401, {0x02, 0x03}}}},
        GoodCase{"BlankLinesAfterQ", "@2400\n00\nq\n\n  \n", {{0x2400, {0x00}}}},
        GoodCase{"SectionWithoutData", "@4400\n@4500\n11\nq", {{0x4400, {}}, {0x4500, {0x11}}}},
        GoodCase{"AddressPaddedToEightDigits", "@00004400\r\n01\r\nq", {{0x4400, {0x01}}}},
        GoodCase{"AddressPaddedFarAbove64K", "@000000000000010002\n02\nq", {{0x10002, {0x02}}}},
        GoodCase{"HighestAddressPadded", "@0000FFFFFF\n03\nq", {{0xFFFFFF, {0x03}}}},
        GoodCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF@4400\r\n01\r\nq\r\n", {{0x4400, {0x01}}}}),
    [](const auto& test) { return std::string(test.param.name); });

struct BadCase {
    const char* name;
    std::string text;
    std::size_t line;
    const char* says = "";  // part of the message, where it must say what the text is
};

class BadTextTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadTextTest, IsRefusedWithItsLine) {
    const vexo::titxt::ParseResult result = Parse(GetParam().text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorLine, GetParam().line) << result.error;
    EXPECT_FALSE(result.error.empty());
    // Searching for an empty string succeeds at position 0, so a case that leaves says at its
    // default passes here whatever the message is.
    EXPECT_NE(result.error.find(GetParam().says), std::string::npos) << result.error;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BadTextTest,
    testing::Values(BadCase{"Empty", "", 1}, BadCase{"NoQ", "@4400\n00\n", 3},
                    BadCase{"DataBeforeAddress", "00 11\nq", 1}, BadCase{"ShortAddress", "@440\n00\nq", 1},
                    BadCase{"LongAddress", "@1234567\n00\nq", 1}, BadCase{"AddressNotHex", "@44G0\n00\nq", 1},
                    BadCase{"NotHexByte", "@4400\n0G\nq", 2}, BadCase{"OneDigitByte", "@4400\n00 1\nq", 2},
                    BadCase{"DoubleBlank", "@4400\n00  11\nq", 2}, BadCase{"NoBlank", "@4400\n0011\nq", 2},
                    BadCase{"TabSeparator", "@4400\n00\t11\nq", 2}, BadCase{"EmptyLineInside", "@4400\n\n00\nq", 2},
                    BadCase{"TextAfterQ", "@4400\n00\nq\n@4500\n", 4}, BadCase{"StrayCr", "@4400\n00\r11\nq", 2},
                    BadCase{"BeyondTwentyFourBits", "@FFFFFF\n00 11\nq", 2},
                    BadCase{"Overlap", "@4400\n00 11 22\n@4402\n33\nq", 3},
                    BadCase{"NulByte", std::string("@4400\n00\0\nq", 11), 2},
                    BadCase{"Utf16LittleEndian", std::string("\xFF\xFE@\0004\0004\0", 8), 1, "UTF-16"},
                    BadCase{"Utf16BigEndian", std::string("\xFE\xFF\0@\0004", 6), 1, "UTF-16"},
                    BadCase{"Utf16WithoutByteOrderMark", std::string("@\0004\0", 4), 1, "UTF-16"},
                    BadCase{"ByteOrderMarkNotAtTheStart", "@4400\n00\n\xEF\xBB\xBFq", 3},
                    BadCase{"CtrlZAfterQ", "@4400\r\n00\r\nq\r\n\x1A", 4, "Ctrl-Z"},
                    BadCase{"CtrlZOnTheLineOfQ", "@4400\n00\nq\x1A", 3, "Ctrl-Z"}),
    [](const auto& test) { return std::string(test.param.name); });

// EXPECT is used because ASSERT returns without a value and so compiles only in void functions.
// After a failed parse the caller carries on with whatever image the result holds.
vexo::titxt::Image ImageOf(const std::string& text) {
    vexo::titxt::ParseResult result = Parse(text);
    EXPECT_TRUE(result.ok) << result.error;
    return result.image;
}

// Builds one section without the closing q, so that callers can join several and add q themselves.
// The bytes count up from first and wrap after 0xFF: Section(0x4400, 3) gives "@4400", then "00 01
// 02". The width in %04X is a minimum, so 0x10000 is written with five digits.
std::string Section(std::uint32_t address, std::size_t count, std::uint8_t first = 0) {
    char head[16];
    std::snprintf(head, sizeof head, "@%04X\n", address);
    std::string text = head;
    for (std::size_t i = 0; i < count; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>((first + i) & 0xFF));
        text += pair;
        // A line ends after its 16th byte or after the last byte of the section, whichever comes
        // first; otherwise one blank separates the pairs, as the reader refuses two.
        text += (i % 16 == 15 || i + 1 == count) ? "\n" : " ";
    }
    return text;
}

TEST(BlockReaderTest, SmallBlocksStayInsideTheirFlashSegment) {
    // 0x4500..0x4AFF crosses the boundaries at 0x4600, 0x4800 and 0x4A00.
    vexo::titxt::BlockReader reader(ImageOf(Section(0x4500, 0x600) + Section(0x10000, 10) + "q\n"));
    std::vector<std::pair<std::uint32_t, std::size_t>> blocks;
    while (reader.HasMore()) {
        const vexo::titxt::Block block = reader.Next(512);
        blocks.emplace_back(block.address, block.bytes.size());
    }
    // The first block has 0x100 bytes because 0x4600 is that near; two whole segments of 0x200
    // follow, and the section's end at 0x4B00 leaves 0x100. The section at 0x10000 starts a block
    // of its own.
    const std::vector<std::pair<std::uint32_t, std::size_t>> expected = {
        {0x4500, 0x100}, {0x4600, 0x200}, {0x4800, 0x200}, {0x4A00, 0x100}, {0x10000, 10}};
    EXPECT_EQ(blocks, expected);
}

// The blocks are pairs of start address and byte count, in the order Next returns them when it is
// called with maxBytes until HasMore is false.
struct CuttingCase {
    const char* name;
    std::string text;
    std::size_t maxBytes;
    std::vector<std::pair<std::uint32_t, std::size_t>> blocks;
};

class BlockCuttingTest : public testing::TestWithParam<CuttingCase> {};

TEST_P(BlockCuttingTest, CutsWhereTheLoaderNeeds) {
    vexo::titxt::BlockReader reader(ImageOf(GetParam().text));
    std::vector<std::pair<std::uint32_t, std::size_t>> blocks;
    while (reader.HasMore()) {
        const vexo::titxt::Block block = reader.Next(GetParam().maxBytes);
        blocks.emplace_back(block.address, block.bytes.size());
    }
    EXPECT_EQ(blocks, GetParam().blocks);
}

// From 0x1810 the next 128-byte boundary, 0x1880, is 0x70 away; a whole segment follows, and 0x70
// bytes remain up to 0x1970. With 5000 the small segments no longer cut, but 0x10000 still does:
// 0xF000 gives 0x1000 bytes although 5000 would be allowed, and the 0x2000 bytes above split into
// 5000 and 3192.
INSTANTIATE_TEST_SUITE_P(
    Images, BlockCuttingTest,
    testing::Values(
        // Information memory is erased in 128-byte segments D, C, B, A.
        CuttingCase{"InfoSegmentsForTheErase",
                    Section(0x1810, 0x160) + "q",
                    512,
                    {{0x1810, 0x70}, {0x1880, 0x80}, {0x1900, 0x70}}},
        CuttingCase{"AllFourInfoSegments",
                    Section(0x1800, 0x200) + "q",
                    512,
                    {{0x1800, 0x80}, {0x1880, 0x80}, {0x1900, 0x80}, {0x1980, 0x80}}},
        CuttingCase{"VerifyBlocksStopAt64K", Section(0xFF00, 0x200) + "q", 5000, {{0xFF00, 0x100}, {0x10000, 0x100}}},
        CuttingCase{"VerifyBlocksFromMainFlashOver64K",
                    Section(0xF000, 0x3000) + "q",
                    5000,
                    {{0xF000, 0x1000}, {0x10000, 5000}, {0x10000 + 5000, 0x2000 - 5000}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The 12000 bytes give blocks of 5000, 5000 and 2000. The section at 0x4400 comes last, as in the
// text, although its address is lower.
TEST(BlockReaderTest, LargeBlocksCoverEveryByteOnceInFileOrder) {
    const vexo::titxt::Image image = ImageOf(Section(0x10000, 12000, 7) + Section(0x4400, 3) + "q");
    vexo::titxt::BlockReader reader(image);
    std::vector<std::uint8_t> seen;
    std::vector<std::uint32_t> starts;
    while (reader.HasMore()) {
        const vexo::titxt::Block block = reader.Next(5000);
        ASSERT_LE(block.bytes.size(), 5000u);
        starts.push_back(block.address);
        seen.insert(seen.end(), block.bytes.begin(), block.bytes.end());
    }
    EXPECT_EQ(starts, (std::vector<std::uint32_t>{0x10000, 0x10000 + 5000, 0x10000 + 10000, 0x4400}));
    // Joining the sections of the parsed image gives the sequence the blocks must add up to, so a
    // lost, repeated or swapped byte shows.
    std::vector<std::uint8_t> all = image.sections[0].bytes;
    all.insert(all.end(), image.sections[1].bytes.begin(), image.sections[1].bytes.end());
    EXPECT_EQ(seen, all);
}

TEST(Crc16Test, KnownAnswers) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint16_t crc;
    };
    // An empty input must give 0xFFFF, the value the CRC starts from; data() of an empty vector
    // may be null, so Of must accept that with length 0. 0x29B1 is the well-known check value of
    // this CRC for the digits 1 to 9.
    for (const Case& c : {Case{{0x52, 0x02}, 0x5590}, Case{{0x3A, 0x04, 0x01}, 0x121D}, Case{{0x1A}, 0x528B},
                          Case{{}, 0xFFFF}, Case{{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x29B1}})
        EXPECT_EQ(vexo::Crc16::Of(c.bytes.data(), c.bytes.size()), c.crc);
}

}  // namespace
