// The keypad application model, driven report by report through its chip.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/Chip.h"
#include "sim/FirmwareLayout.h"
#include "LoaderTestSupport.h"
#include "SimTestSupport.h"

namespace vexosim {
namespace {

using test::Bytes;
using test::CommandReports;
using test::HostReport;
using test::Padded;

using test::RecordingPort;

// Feeds the chip model 64-byte reports directly, without hidapi, threads or real time. A
// RecordingPort stands in for the USB side and keeps what the chip sends and whether it was busy,
// vanished or re-enumerated. The tests compare those records and the settings in RAM and flash.
class KeypadTest : public testing::Test {
protected:
    // Flash is erased, then the firmware image and the settings record are written. Reset comes
    // last because the boot chooses the mode and loads the settings from what memory holds at that
    // moment.
    explicit KeypadTest(const std::string& version = "1.0") {
        chip.memory().EraseAll();
        ProgramMinimalImage(chip.memory(), version);
        WriteSettingsRecord(chip.memory(), ToPod(FactorySettings()));
        chip.Reset();
    }

    // Every report of one command; what the device sent in answer.
    std::vector<Report> Send(std::uint8_t type, const Bytes& payload = {}) {
        // One port serves all reports of the command, so the answer is caught whichever report
        // sets it off.
        RecordingPort port;
        for (const HostReport& r : CommandReports(type, payload)) chip.OnOutputReport(r, port);
        // Kept for checks beyond the reports sent, such as busy time. The next send replaces it,
        // so it must be examined before that.
        last = port;
        return port.sent;
    }
    // Sends a single report as it stands, for frames that are damaged or incomplete.
    std::vector<Report> SendRaw(const HostReport& r) {
        RecordingPort port;
        chip.OnOutputReport(r, port);
        last = port;
        return port.sent;
    }
    // Returns a copy, which later commands do not change.
    Settings working() { return chip.application().working(); }

    // The chip holds on to this image, so it is declared first: built before the chip and
    // destroyed after it.
    std::unique_ptr<StateImage> image = std::make_unique<StateImage>();
    Chip chip{*image};
    RecordingPort last;
};

// A refusal is a bare ASCII NAK, 0x15, after a length of 1, with no frame or checksum around it.
const HostReport kNakReport = Padded({0x3F, 0x01, 0x15});

// Builds the framed acknowledgement: the type as two uppercase hex digits, the length 01 and one
// payload byte 0. For type 14 the digits are 0E, bytes 0x30 and 0x45, and the checksum is
// 02^30^45^30^31^00^03 = 0x75.
HostReport AckOf(std::uint8_t type) {
    static const char hex[] = "0123456789ABCDEF";
    const std::uint8_t t1 = static_cast<std::uint8_t>(hex[type >> 4]), t2 = static_cast<std::uint8_t>(hex[type & 15]);
    return Padded({0x3F, 0x08, 0x02, t1, t2, 0x30, 0x31, 0x00, 0x03,
                   static_cast<std::uint8_t>(0x02 ^ t1 ^ t2 ^ 0x30 ^ 0x31 ^ 0x00 ^ 0x03)});
}

TEST_F(KeypadTest, StatusReportOfFactorySettings) {
    // The frame is written out byte by byte, so it does not rest on the helpers. The length 0x29
    // is 41: a start byte, two type digits, two length digits, the payload, an end byte and a
    // checksum. The digits 22 are hex for 34 payload bytes: 9 of settings, 20 of code table, the
    // version 1.0 with its zero, and the zero of an empty serial number.
    const HostReport expected =
        Padded({0x3F, 0x29, 0x02, 0x30, 0x31, 0x32, 0x32, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00,
                0x00, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x2A, 0x30, 0x23, 0x41, 0x42,
                0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x31, 0x2E, 0x30, 0x00, 0x00, 0x03, 0x2C});
    EXPECT_EQ(Send(1), std::vector<Report>{expected});
}

TEST_F(KeypadTest, AcknowledgementReportOfSetLedLevel) {
    EXPECT_EQ(Send(2, {0x00}),
              std::vector<Report>{Padded({0x3F, 0x08, 0x02, 0x30, 0x32, 0x30, 0x31, 0x00, 0x03, 0x02})});
    EXPECT_EQ(working().led_level, 0);
}

// One setter command with the change it should make. The effect is written as an edit of the
// factory settings, so whatever it does not touch is expected to stay as it was.
struct EffectCase {
    const char* name;
    std::uint8_t type;
    Bytes payload;
    std::function<void(Settings&)> effect;  // applied to the factory settings
};

// GoogleTest calls this to show the parameter in a failure message; the name says more than the
// raw bytes.
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

class CommandEffectTest : public KeypadTest, public testing::WithParamInterface<EffectCase> {};

TEST_P(CommandEffectTest, AcknowledgesWithItsOwnTypeAndChangesOnlyItsSetting) {
    const EffectCase& c = GetParam();
    Settings expected = FactorySettings();
    c.effect(expected);
    EXPECT_EQ(Send(c.type, c.payload), std::vector<Report>{AckOf(c.type)});
    // Compares the whole settings, so a command that changed a second field by mistake would fail
    // too.
    EXPECT_EQ(working(), expected);
    EXPECT_EQ(chip.application().stored(), FactorySettings()) << "setters change RAM only";
}

// In command 3 the first payload byte selects the jack state, 1 for in and 2 for out. Another
// value is acknowledged but changes nothing. A serial number ends at its first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandEffectTest,
    testing::Values(
        EffectCase{"LedLevel", 2, {0x07}, [](Settings& s) { s.led_level = 7; }},
        EffectCase{
            "JackIn", 3, {0x01, 0x02, 0x03}, [](Settings& s) { s.led_state_jack_in = 2, s.dim_state_jack_in = 3; }},
        EffectCase{
            "JackOut", 3, {0x02, 0x04, 0x05}, [](Settings& s) { s.led_state_jack_out = 4, s.dim_state_jack_out = 5; }},
        EffectCase{"OtherJackIgnored", 3, {0x09, 0x04, 0x05}, [](Settings&) {}},
        EffectCase{"CodeTable", 5, Bytes(20, 0x5A), [](Settings& s) { std::fill_n(s.code_table, 20, 0x5A); }},
        EffectCase{"KeypadTable", 7, {0xFF}, [](Settings& s) { s.keypad_table = 0xFF; }},
        EffectCase{"SerialNumber", 14, {'A', 'B', '1', '2'}, [](Settings& s) { s.serial_number = "AB12"; }},
        EffectCase{"SerialNumberCutAtZero", 14, {'A', 0x00, 'B'}, [](Settings& s) { s.serial_number = "A"; }}),
    [](const testing::TestParamInfo<EffectCase>& p) { return p.param.name; });

struct NakCase {
    const char* name;
    std::vector<HostReport> reports;
};

// Takes the report by value, so the one passed in stays whole and each case damages its own copy.
HostReport WithByte(HostReport r, std::size_t at, std::uint8_t value) {
    r[at] = value;
    return r;
}

void PrintTo(const NakCase& c, std::ostream* os) { *os << c.name; }

class NakTest : public KeypadTest, public testing::WithParamInterface<NakCase> {};

TEST_P(NakTest, AnswersNakAndChangesNothing) {
    std::vector<Report> answers;
    for (const HostReport& r : GetParam().reports) {
        for (const Report& a : SendRaw(r)) answers.push_back(a);
    }
    // One NAK is expected for the whole sequence, also where a case sends two reports.
    EXPECT_EQ(answers, std::vector<Report>{kNakReport});
    EXPECT_EQ(working(), FactorySettings());
    // The assembler is ready for the next frame.
    EXPECT_EQ(Send(2, {0x01}), std::vector<Report>{AckOf(2)});
}

// The frame starts at byte 2, with the type digits at 3 and 4. For command 2 with one payload
// byte, the end byte is at 8 and the checksum at 9. With payload 5 the right checksum is 0x07, so
// writing 0x00 there spoils it.
INSTANTIATE_TEST_SUITE_P(
    Frames, NakTest,
    testing::Values(NakCase{"BadChecksum", {WithByte(CommandReports(2, {0x05})[0], 9, 0x00)}},
                    NakCase{"NoEtx", {WithByte(CommandReports(2, {0x05})[0], 8, 0x04)}},
                    NakCase{"NoStx", {WithByte(CommandReports(1, {})[0], 2, 0x01)}},
                    NakCase{"NotHexType", {WithByte(CommandReports(1, {})[0], 3, 'G')}},
                    NakCase{"WrongReportId", {WithByte(CommandReports(1, {})[0], 0, 0x00)}},
                    NakCase{"Unused4", CommandReports(4, {})}, NakCase{"Unused6", CommandReports(6, {})},
                    NakCase{"Unused8", CommandReports(8, {})}, NakCase{"Unused11", CommandReports(11, {})},
                    NakCase{"Unused13", CommandReports(13, {})}, NakCase{"Unknown0x20", CommandReports(0x20, {})},
                    NakCase{"CodeTableOf19", CommandReports(5, Bytes(19, 1))},
                    NakCase{"CodeTableOf21", CommandReports(5, Bytes(21, 1))},
                    NakCase{"LedLevelWithoutByte", CommandReports(2, {})},
                    NakCase{"ContinuationWithoutHeader",
                            {CommandReports(14, Bytes(70, 'S'))[0],
                             WithByte(CommandReports(14, Bytes(70, 'S'))[1], 1, 0x00)}}),
    [](const testing::TestParamInfo<NakCase>& p) { return p.param.name; });

TEST_F(KeypadTest, LongSerialNumberIsAssembledFromTwoReportsAndCut) {
    std::string serial;
    for (int i = 0; i < 60; ++i) serial.push_back(static_cast<char>('A' + i % 26));
    const std::vector<HostReport> reports = CommandReports(14, Bytes(serial.begin(), serial.end()));
    // Sixty characters and 7 bytes of framing make 67, more than one report can carry.
    ASSERT_EQ(reports.size(), 2u);
    // The first report alone must bring no answer, neither an acknowledgement nor a NAK, as the
    // frame is not yet complete.
    EXPECT_TRUE(SendRaw(reports[0]).empty());
    EXPECT_EQ(SendRaw(reports[1]), std::vector<Report>{AckOf(14)});
    // The 3 is the length of the version 1.0, which shares the status answer with the serial
    // number. Of 55 payload bytes, 29 come before the texts; the version and two zeros take 5 more
    // and leave 21 characters.
    EXPECT_EQ(working().serial_number, serial.substr(0, MaxSerialLength(3)));
    const std::vector<Report> status = Send(1);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0][1], 62) << "a status answer with the longest serial fills one report";
}

TEST_F(KeypadTest, JackStatusAnswersTheStatusPayloadUnderType15) {
    Settings s = FactorySettings();
    s.jack_status = 1;
    chip.application().SetWorking(s);
    const std::vector<Report> status = Send(1);
    const std::vector<Report> jack = Send(15);
    ASSERT_EQ(jack.size(), 1u);
    EXPECT_EQ(jack[0][3], '0');
    EXPECT_EQ(jack[0][4], 'F');
    // Only the payloads are compared, since the type digits differ and the checksum with them.
    EXPECT_EQ(test::AnswerPayload(jack[0]), test::AnswerPayload(status[0]));
    EXPECT_EQ(test::AnswerPayload(jack[0])[7], 1);
}

TEST_F(KeypadTest, StoreKeepsSettingsAcrossBootAndUnstoredOnesAreLost) {
    Send(2, {0x09});
    EXPECT_EQ(Send(9), std::vector<Report>{AckOf(9)});
    // Looks at the port of the store command, so it must come before the next Send.
    EXPECT_GE(last.busyMicros, kEraseMicros) << "a store erases and programs the settings segment";
    Send(7, {0x02});
    chip.Restart();
    EXPECT_EQ(working().led_level, 9);
    // The keypad table was changed after the store, so the restart drops that change while the LED
    // level from before it survives.
    EXPECT_EQ(working().keypad_table, 0);
    EXPECT_EQ(chip.application().stored(), working());
}

TEST_F(KeypadTest, FactoryResetRestoresAndStores) {
    Send(2, {0x09});
    // Stores a changed level first, so the reset has to rewrite the stored copy as well; restoring
    // RAM alone would leave 9 in flash.
    Send(9);
    EXPECT_EQ(Send(10), std::vector<Report>{AckOf(10)});
    EXPECT_EQ(working(), FactorySettings());
    EXPECT_EQ(chip.application().stored(), FactorySettings());
}

TEST_F(KeypadTest, ErasingFlashLosesSettingsAndBlankVectorsBootTheLoader) {
    Send(2, {0x09});
    Send(9);
    // Erasing only the settings segment leaves the firmware bootable, so the application starts
    // and falls back to factory settings. The mass erase below takes the vectors too, and then
    // only the ROM loader can start.
    chip.memory().EraseSegment(kSettingsSegmentAddress);
    chip.Reset();
    EXPECT_EQ(chip.mode(), Mode::Application);
    EXPECT_EQ(working(), FactorySettings());
    chip.memory().MassErase();
    chip.Reset();
    EXPECT_EQ(chip.mode(), Mode::RomLoader);
    EXPECT_EQ(chip.product_id(), kLoaderProductId);
}

TEST_F(KeypadTest, StartLoaderAcknowledgesThenLeavesForTheRomLoader) {
    EXPECT_EQ(Send(12), std::vector<Report>{AckOf(12)});
    EXPECT_EQ(last.reenumeratedAs, std::optional<std::uint16_t>(kLoaderProductId));
    // The chip changes mode within the command itself; the port has recorded both the
    // acknowledgement and the new product id.
    EXPECT_EQ(chip.mode(), Mode::RomLoader);
    EXPECT_TRUE(Send(1).empty()) << "a keypad frame is no loader report";
}

class VersionTest : public KeypadTest {
protected:
    // Boots the same fixture with a version of 12 characters in the image.
    VersionTest() : KeypadTest("10.20.30-rc4") {}
};

TEST_F(VersionTest, StatusCarriesTheImageVersionAndSerialRoomShrinks) {
    Send(14, Bytes(30, 'X'));
    const Bytes payload = test::AnswerPayload(Send(1)[0]);
    // The texts start at payload byte 29, after the settings and the code table, and each ends
    // with a zero. The longer version takes room from the serial number: of 26 bytes, 12 and two
    // zeros leave 12.
    const std::string texts(payload.begin() + 29, payload.end());
    EXPECT_EQ(texts, std::string("10.20.30-rc4") + '\0' + std::string(MaxSerialLength(12), 'X') + '\0');
}

// Answer faults on command 1, each rule firing twice.
struct FaultCase {
    // The check gets the faulted answers and the normal answer recorded earlier, so a case can
    // state its expectation as a difference from it.
    Fault fault;
    std::function<void(const std::vector<Report>&, const Report& normal)> check;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << FaultName(c.fault); }

class AnswerFaultTest : public KeypadTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(AnswerFaultTest, FiresOnItsCommandForItsCountThenStops) {
    const Report normal = Send(1).at(0);
    chip.faults().Add({GetParam().fault, 1, 2});
    // Sends the level that is already set. Another value would alter the status payload, and the
    // later comparisons with the normal answer would fail.
    EXPECT_EQ(Send(2, {FactorySettings().led_level}), std::vector<Report>{AckOf(2)})
        << "another command is not affected";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        GetParam().check(Send(1), normal);
    }
    EXPECT_EQ(Send(1), std::vector<Report>{normal}) << "the count has run out";
    // A spent rule stays in the list with a count of 0; it is not removed.
    EXPECT_EQ(chip.faults().Rules().at(0).times, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AnswerFaultTest,
    testing::Values(FaultCase{Fault::NoAnswer,
                              [](const std::vector<Report>& a, const Report&) { EXPECT_TRUE(a.empty()); }},
                    FaultCase{Fault::BadChecksum,
                              [](const std::vector<Report>& a, const Report& normal) {
                                  ASSERT_EQ(a.size(), 1u);
                                  Report spoilt = normal;
                                  // The checksum is the last byte of the frame, at the length byte
                                  // plus 1: 41 + 1 = 42 for the factory status. Flipping its bits
                                  // turns 0x2C into 0xD3 and leaves the rest alone.
                                  spoilt[normal[1] + 1] ^= 0xFF;
                                  EXPECT_EQ(a[0], spoilt);
                              }},
                    FaultCase{Fault::AckInstead,
                              [](const std::vector<Report>& a, const Report&) {
                                  EXPECT_EQ(a, std::vector<Report>{Padded({0x3F, 0x01, 0x06})});
                              }},
                    FaultCase{Fault::NakInstead, [](const std::vector<Report>& a,
                                                    const Report&) { EXPECT_EQ(a, std::vector<Report>{kNakReport}); }},
                    FaultCase{Fault::UnknownType,
                              [](const std::vector<Report>& a, const Report& normal) {
                                  ASSERT_EQ(a.size(), 1u);
                                  // The type reads 20 in hex, which is no command of the keypad,
                                  // while the payload stays that of the status.
                                  EXPECT_EQ(a[0][3], '2');
                                  EXPECT_EQ(a[0][4], '0');
                                  EXPECT_EQ(test::AnswerPayload(a[0]), test::AnswerPayload(normal));
                              }},
                    FaultCase{Fault::LongVersion,
                              [](const std::vector<Report>& a, const Report&) {
                                  ASSERT_EQ(a.size(), 1u);
                                  EXPECT_EQ(a[0][1], 62);
                                  const Bytes payload = test::AnswerPayload(a[0]);
                                  // A length of 62 less 7 bytes of framing gives 55. From byte 29
                                  // on, the version repeats and fills the payload without any
                                  // zero, so a host that looks for the end of the text finds none.
                                  ASSERT_EQ(payload.size(), 55u);
                                  EXPECT_EQ(std::count(payload.begin() + 29, payload.end(), 0), 0);
                                  EXPECT_EQ(std::string(payload.begin() + 29, payload.begin() + 35), "1.01.0");
                              }}),
    [](const testing::TestParamInfo<FaultCase>& p) {
        std::string name = FaultName(p.param.fault);
        // GoogleTest allows only letters, digits and underscores in a parameter's name, so the
        // hyphens of the fault's name are taken out.
        std::erase(name, '-');
        return name;
    });

TEST_F(KeypadTest, UnplugOnCommandVanishesBeforeTheCommandActs) {
    chip.faults().Add({Fault::UnplugOnCommand, 2, 1});
    EXPECT_TRUE(Send(2, {0x09}).empty());
    EXPECT_TRUE(last.vanished);
    // The level is unchanged because this fault fires before the command is carried out, unlike
    // those that only replace the answer.
    EXPECT_EQ(working().led_level, FactorySettings().led_level);
}

TEST_F(KeypadTest, RulesOfAnyCodeFireInOrderOnePerCommand) {
    // Code 0 matches any command. Both rules match the first one, but only the earlier rule fires,
    // so the second keeps its count for the next command and the third is answered normally.
    chip.faults().Add({Fault::NakInstead, 0, 1});
    chip.faults().Add({Fault::NoAnswer, 0, 1});
    EXPECT_EQ(Send(7, {0x01}), std::vector<Report>{kNakReport});
    EXPECT_TRUE(Send(7, {0x01}).empty());
    EXPECT_EQ(Send(7, {0x01}), std::vector<Report>{AckOf(7)});
    EXPECT_EQ(working().keypad_table, 1) << "a faulted answer does not undo the command";
}

}  // namespace
}  // namespace vexosim
