// TI-TXT reading and writing, and the sample firmware the build makes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "sim/FirmwareLayout.h"
#include "sim/Memory.h"
#include "SimTestSupport.h"

namespace vexosim {
namespace {

using test::Bytes;

// One text the parser must take, with the exact image it must yield; name becomes the test's
// suffix, so it must be alphanumeric and unique within the list.
struct AcceptCase {
    const char* name;
    std::string text;
    FirmwareImage image;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct; without it a failure would dump the parameter's raw bytes.
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class TiTxtAcceptTest : public testing::TestWithParam<AcceptCase> {};

// The comparison is of whole images, so section order, addresses and data must all match; an
// exception from the parser also fails the test.
TEST_P(TiTxtAcceptTest, ReadsTheSections) { EXPECT_EQ(ParseTiTxt(GetParam().text), GetParam().image); }

// In LinesJoin the lines "01 02" and "03" follow one address and become a single three-byte
// section, while @4500 opens a second. FiveDigits also shows that a leading zero is harmless:
// 0FFFFFF has seven digits but is still 0xFFFFFF, the highest 24-bit address.
INSTANTIATE_TEST_SUITE_P(
    Texts, TiTxtAcceptTest,
    testing::Values(
        AcceptCase{"Lf", "@4400\n01 02\nq\n", {{{0x4400, {0x01, 0x02}}}}},
        AcceptCase{"CrLf", "@4400\r\n01 02\r\nq\r\n", {{{0x4400, {0x01, 0x02}}}}},
        AcceptCase{"NoFinalLineEnd", "@4400\n01\nq", {{{0x4400, {0x01}}}}},
        AcceptCase{"LowerCase", "@ff80\nab cd\nq\n", {{{0xFF80, {0xAB, 0xCD}}}}},
        AcceptCase{"TrailingBlanks", "@4400  \n01 02  \nq \n", {{{0x4400, {0x01, 0x02}}}}},
        AcceptCase{"OddAddressAndCount", "@4401\n01 02 03\nq\n", {{{0x4401, {0x01, 0x02, 0x03}}}}},
        AcceptCase{"FiveDigits", "@10000\n01\n@0FFFFFF\n02\nq\n", {{{0x10000, {0x01}}, {0xFFFFFF, {0x02}}}}},
        AcceptCase{"LinesJoin", "@4400\n01 02\n03\n@4500\n04\nq\n", {{{0x4400, {0x01, 0x02, 0x03}}, {0x4500, {0x04}}}}},
        AcceptCase{"EmptyLinesAfterQ", "@4400\n01\nq\n\n\n", {{{0x4400, {0x01}}}}}),
    [](const testing::TestParamInfo<AcceptCase>& p) { return p.param.name; });

struct RefuseCase {
    const char* name;
    std::string text;
    std::string error;  // the beginning of the message
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }

class TiTxtRefuseTest : public testing::TestWithParam<RefuseCase> {};

// Only std::invalid_argument counts as a refusal; any other exception type escapes the handler and
// GoogleTest reports it as a failure.
TEST_P(TiTxtRefuseTest, NamesTheLine) {
    try {
        ParseTiTxt(GetParam().text);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        // Cuts the message to the length of the expected beginning, so the rest of the wording can
        // change freely; the full message is printed on a mismatch.
        EXPECT_EQ(std::string(e.what()).substr(0, GetParam().error.size()), GetParam().error) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TiTxtRefuseTest,
    testing::Values(RefuseCase{"NoQ", "@4400\n01\n", "line 3: no final q"},
                    RefuseCase{"DataFirst", "01 02\nq\n", "line 1: data before"},
                    RefuseCase{"ShortAddress", "@440\n01\nq\n", "line 1: an address needs"},
                    RefuseCase{"HexAddress", "@44G0\n01\nq\n", "line 1: \"44G0\""},
                    RefuseCase{"Beyond24Bits", "@1000000\n01\nq\n", "line 1: address beyond 24 bits"},
                    RefuseCase{"SectionBeyond24Bits", "@FFFFFF\n01 02\nq\n", "line 2: section reaches"},
                    RefuseCase{"DoubleBlank", "@4400\n01  02\nq\n", "line 2: bytes must be separated"},
                    RefuseCase{"Tab", "@4400\n01\t02\nq\n", "line 2: bytes must be separated"},
                    RefuseCase{"OddDigits", "@4400\n01 2\nq\n", "line 2: a data line holds"},
                    RefuseCase{"NotHex", "@4400\n01 XY\nq\n", "line 2: \"XY\""},
                    RefuseCase{"EmptyLine", "@4400\n\n01\nq\n", "line 2: empty line"},
                    RefuseCase{"EmptySection", "@4400\n@4500\n01\nq\n", "line 2: section without data"},
                    RefuseCase{"TextAfterQ", "@4400\n01\nq\n@4500\n", "line 4: text after the final q"},
                    RefuseCase{"BareCarriageReturn", "@4400\n01\r02\nq\n", "line 2: carriage return"}),
    [](const testing::TestParamInfo<RefuseCase>& p) { return p.param.name; });

TEST(TiTxtFormatTest, WritesSixteenBytesALineWithCrLf) {
    // Seventeen bytes are one more than a line holds, which forces a second line with a single
    // byte. The second section needs a five-digit address, and 0x0F must keep its leading zero.
    FirmwareImage image{{{0x4400, Bytes(17, 0xAB)}, {0x10000, {0x01, 0x0F}}}};
    const std::string text = FormatTiTxt(image);
    EXPECT_EQ(text,
              "@4400\r\n"
              "AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB\r\n"
              "AB\r\n"
              "@10000\r\n"
              "01 0F\r\n"
              "q\r\n");
    EXPECT_EQ(ParseTiTxt(text), image);
}

// Binary mode keeps CR LF as stored, which the line checks and the byte-for-byte comparison depend
// on. A file that can't be opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// bytes is the number of data bytes summed over the sections, not the size of the text file;
// version is what the booted device must report.
struct SampleCase {
    const char* name;
    const char* path;
    const char* version;
    std::size_t bytes;
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class SampleFirmwareTest : public testing::TestWithParam<SampleCase> {};

// Counts the data bytes whose address lies in the half-open range from..to by adding up true
// comparisons. A section of 0x80 bytes at 0xFF80 gives 0x80 for the range 0xFF80 to 0x10000. Bytes
// in overlapping sections would be counted twice.
std::size_t BytesIn(const FirmwareImage& image, std::uint32_t from, std::uint32_t to) {
    std::size_t n = 0;
    for (const FirmwareSection& s : image.sections) {
        for (std::size_t i = 0; i < s.bytes.size(); ++i) n += s.address + i >= from && s.address + i < to;
    }
    return n;
}

TEST_P(SampleFirmwareTest, IsRealTiTxtOfManyBanksWithAVectorTable) {
    const std::string text = Slurp(GetParam().path);
    const FirmwareImage image = ParseTiTxt(text);

    // Lines of 16 bytes, the last of a section shorter; CR LF throughout.
    std::istringstream lines(text);
    std::vector<std::string> all;
    // getline removes the LF only, so a CR must still be at the end of each line; it is checked
    // and then dropped so that later comparisons see bare text.
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(!line.empty() && line.back() == '\r') << all.size() + 1;
        line.pop_back();
        all.push_back(line);
    }
    ASSERT_EQ(all.back(), "q");
    // Stops one short of the end because each step looks at the following line, which decides
    // whether this one closes its section.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i][0] == '@') continue;
        const bool lastOfSection = all[i + 1][0] == '@' || all[i + 1] == "q";
        if (!lastOfSection) {
            // Sixteen bytes take 32 digits and 15 blanks, 47 characters, with no trailing blank.
            ASSERT_EQ(all[i].size(), 16u * 3 - 1) << "line " << i + 1;
        }
        ASSERT_LE(all[i].size(), 16u * 3 - 1) << "line " << i + 1;
    }

    // The upper limit is one past the highest 24-bit address, so this counts every byte of the
    // image.
    EXPECT_EQ(BytesIn(image, 0, 0x1000000), GetParam().bytes);
    for (std::size_t i = 1; i < image.sections.size(); ++i)
        EXPECT_LT(image.sections[i - 1].address, image.sections[i].address) << "address order";
    for (const FirmwareSection& s : image.sections)
        EXPECT_TRUE(Memory::IsAllFlash(s.address, s.bytes.size())) << std::hex << s.address;

    // Banks of 32 KB from 0x4400, and above 64 KB.
    EXPECT_GT(BytesIn(image, 0x4400, 0xC400), 0u);
    // This bank straddles the 64 KB boundary at 0x10000, so the next range overlaps it on purpose:
    // it asks for data above 64 KB in any bank.
    EXPECT_GT(BytesIn(image, 0xC400, 0x14400), 0u);
    EXPECT_GT(BytesIn(image, 0x10000, 0x24400), 0u);
    EXPECT_EQ(BytesIn(image, 0xFF80, 0x10000), 0x80u) << "the whole vector table";
    // 130560 is 131072 less one 512-byte segment. Smaller images must leave the settings segment
    // free; the 131072-byte one fills flash from 0x4400 to 0x24400 and so has to cover it.
    if (GetParam().bytes < 130560) {
        EXPECT_EQ(BytesIn(image, kSettingsSegmentAddress, kSettingsSegmentAddress + 512), 0u);
    }

    // It boots, reports its version, and its vectors point into its code.
    test::TempState state;
    const Device device = Device::CreateWithFirmware(state.path(), image);
    EXPECT_EQ(device.mode(), Mode::Application);
    EXPECT_EQ(device.firmware_version(), GetParam().version);
    EXPECT_EQ(device.FirstDifference(image), std::nullopt);
    const Bytes vectors = device.ReadMemory(0xFF80, 0x80);
    // Each vector is two bytes, low byte first: 0x00 0x44 means 0x4400. The target must be even
    // and both bytes there must belong to the image, so an erased vector, 0xFFFF, fails.
    for (std::size_t v = 0; v < vectors.size(); v += 2) {
        const std::uint32_t target = static_cast<std::uint32_t>(vectors[v] | (vectors[v + 1] << 8));
        EXPECT_EQ(target % 2, 0u);
        EXPECT_EQ(BytesIn(image, target, target + 2), 2u) << std::hex << 0xFF80 + v;
    }
    const std::uint16_t entry = device.reset_vector();
    EXPECT_EQ(device.ReadMemory(entry, 2), (Bytes{0x31, 0x40})) << "the reset handler sets the stack first";
    EXPECT_EQ(device.stored_settings(), FactorySettings());
}

INSTANTIATE_TEST_SUITE_P(Builds, SampleFirmwareTest,
                         testing::Values(SampleCase{"V1", VEXOSIM_FIRMWARE_V1, "1.0", 40960},
                                         SampleCase{"V2", VEXOSIM_FIRMWARE_V2, "2.0", 98304},
                                         SampleCase{"Bench128K", VEXOSIM_FIRMWARE_128K, "bench", 131072}),
                         [](const testing::TestParamInfo<SampleCase>& p) { return p.param.name; });

// Regenerates the 2.0 image with the size of the V2 sample and expects identical bytes, so the
// generator's output may depend on nothing but its arguments.
TEST(SampleFirmwareTest, VersionsDifferAndTheGeneratorIsDeterministic) {
    EXPECT_NE(ParseTiTxt(Slurp(VEXOSIM_FIRMWARE_V1)), ParseTiTxt(Slurp(VEXOSIM_FIRMWARE_V2)));
    test::TempState again;
    const std::string command = std::string(VEXOSIM_MKFW) + " --version 2.0 --size 98304 '" + again.path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(Slurp(again.path()), Slurp(VEXOSIM_FIRMWARE_V2));
    // In turn: a size too small, a size one byte over the 131072 maximum, no version, and no
    // output path.
    for (const char* bad : {" --version 2.0 --size 100 x", " --version 2.0 --size 131073 x", " --size 4096 x",
                            " --version 2.0 --size 4096"}) {
        // std::system returns a wait status, not the exit code, so it has to be unpacked before it
        // is compared with 2.
        const int status = std::system((std::string(VEXOSIM_MKFW) + bad + " 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bad;
    }
}

TEST(CreateWithFirmwareTest, RefusesBytesOutsideFlashAndKeepsACoveredSettingsSegment) {
    test::TempState state;
    EXPECT_THROW(Device::CreateWithFirmware(state.path(), {{{0x2400, {0x00}}}}), std::invalid_argument);
    // 0x243FF is the last flash byte, so only the second byte falls outside; one bad byte is
    // enough to refuse the image.
    EXPECT_THROW(Device::CreateWithFirmware(state.path(), {{{0x243FF, {0x00, 0x00}}}}), std::invalid_argument);
    // The image covers one byte of the segment. The next byte reads 0xFF, so no default settings
    // were written over or around it.
    const Device device = Device::CreateWithFirmware(state.path(), {{{kSettingsSegmentAddress, {0x12}}}});
    EXPECT_EQ(device.ReadMemory(kSettingsSegmentAddress, 2), (Bytes{0x12, 0xFF}));
    EXPECT_EQ(device.mode(), Mode::RomLoader) << "no reset vector";
    EXPECT_EQ(device.FirstDifference({{{kSettingsSegmentAddress, {0x12}}}}), std::nullopt);
    EXPECT_EQ(device.FirstDifference({{{kSettingsSegmentAddress, {0x13}}}}), kSettingsSegmentAddress);
    // The device holds 0x12 here and the empty image says nothing about it, yet that is no
    // difference; the line above shows the segment is compared once the image covers it.
    EXPECT_EQ(device.FirstDifference({}), std::nullopt) << "the settings segment is the application's";
}

}  // namespace
}  // namespace vexosim
