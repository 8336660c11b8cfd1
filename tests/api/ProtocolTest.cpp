// The keypad's frame codec, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VexoApi.h"
#include "protocol/Frame.h"
#include "protocol/MessageHeader.h"
#include "protocol/MessageIncoming.h"

using vexo::Bytes;

namespace {

// Pads with zeros to a full report, as a hidraw read delivers one, so a case spells out just its
// leading bytes. A longer list would be cut to kReportSize by the same resize.
Bytes Report(Bytes bytes) {
    bytes.resize(vexo::kReportSize, 0);
    return bytes;
}

// Parameters left out stay 0. How many of them reach the frame depends on the code: Request(2, 5)
// gives one payload byte, Request(3, 1, 2, 3) gives three.
vexo::CommandRequest Request(std::int32_t code, std::int32_t p1 = 0, std::int32_t p2 = 0, std::int32_t p3 = 0,
                             Bytes data = {}) {
    vexo::CommandRequest request;
    request.code = code;
    request.param1 = p1;
    request.param2 = p2;
    request.param3 = p3;
    request.data = std::move(data);
    return request;
}

// One request and the exact bytes expected for it, compared without padding to a report. The name
// becomes part of the googletest name, so it must be unique in its list and hold just letters,
// digits and underscores.
struct FrameCase {
    const char* name;
    vexo::CommandRequest request;
    Bytes encoded;
};

class CommandFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(CommandFrameTest, EncodesTheRequest) {
    EXPECT_EQ(vexo::BuildCommandFrame(GetParam().request), GetParam().encoded);
}

// Twenty consecutive values, 0x10 to 0x23, so that a shifted or dropped entry shows up in the
// comparison.
Bytes CodeTable() {
    Bytes table;
    for (std::uint8_t b = 0x10; b < 0x24; ++b) table.push_back(b);
    return table;
}

// Builds the expected frame by hand rather than through the codec, so the test does not check the
// codec against itself. The header characters "0514" are type 5 and length 0x14, which is 20 table
// bytes.
Bytes CodeTableFrame() {
    Bytes frame{0x3F, 0x40, 0x02, '0', '5', '1', '4'};
    const Bytes table = CodeTable();
    frame.insert(frame.end(), table.begin(), table.end());
    frame.push_back(0x03);
    // The checksum is the XOR from the STX at index 2 through the ETX, which is why the ETX is
    // appended first and the two leading bytes are skipped. Here the table bytes cancel out, and
    // the rest (02 30 35 31 34 03) gives 0x01.
    std::uint8_t x = 0;
    for (std::size_t i = 2; i < frame.size(); ++i) x ^= frame[i];
    frame.push_back(x);
    return frame;
}

// Type and payload length travel as two upper-case hex characters each, so code 12 becomes "0C".
// Parameters are cut to their low byte: 0x105 is sent as 0x05 and -1 as 0xFF. Payload bytes equal
// to STX or ETX go out unescaped, and the serial number ends at its first zero byte, so "ABC", 0,
// "Z" has length 3.
INSTANTIATE_TEST_SUITE_P(
    Examples, CommandFrameTest,
    testing::Values(
        FrameCase{"GetDeviceStatus", Request(1), {0x3F, 0x40, 0x02, 0x30, 0x31, 0x30, 0x30, 0x03, 0x00}},
        FrameCase{"SetLedLevel5", Request(2, 5), {0x3F, 0x40, 0x02, 0x30, 0x32, 0x30, 0x31, 0x05, 0x03, 0x07}},
        FrameCase{
            "SetLedLevelLowByteOnly", Request(2, 0x105), {0x3F, 0x40, 0x02, 0x30, 0x32, 0x30, 0x31, 0x05, 0x03, 0x07}},
        FrameCase{"SetLedJackStateUnescaped",
                  Request(3, 1, 2, 3),
                  {0x3F, 0x40, 0x02, 0x30, 0x33, 0x30, 0x33, 0x01, 0x02, 0x03, 0x03, 0x01}},
        FrameCase{"StartBsl", Request(12), {0x3F, 0x40, 0x02, 0x30, 0x43, 0x30, 0x30, 0x03, 0x72}},
        FrameCase{"GetJackStatus", Request(15), {0x3F, 0x40, 0x02, 0x30, 0x46, 0x30, 0x30, 0x03, 0x77}},
        FrameCase{"SetSerialNumber",
                  Request(14, 0, 0, 0, {'A', 'B', 'C', 0, 'Z'}),
                  {0x3F, 0x40, 0x02, 0x30, 0x45, 0x30, 0x33, 0x41, 0x42, 0x43, 0x03, 0x37}},
        FrameCase{
            "SetKeypadTableMinusOne", Request(7, -1), {0x3F, 0x40, 0x02, 0x30, 0x37, 0x30, 0x31, 0xFF, 0x03, 0xF8}},
        FrameCase{"LoadCodeTable", Request(5, 20, 0, 0, CodeTable()), CodeTableFrame()}),
    [](const auto& test) { return std::string(test.param.name); });

// Pins the decoder's results at the edge of the digit range, including those that are not proper
// hex. An upper-case G is accepted, giving 0xF0 as the low digit and 0x00 as the high one, while
// lower-case g and z are refused.
TEST(HexTest, DecodesPairsWithTheKeypadsArithmetic) {
    struct Case {
        char high, low;
        bool valid;
        std::uint8_t value;
    };
    for (const Case& c :
         {Case{'0', 'C', true, 0x0C}, Case{'0', 'c', true, 0x0C}, Case{'F', 'f', true, 0xFF}, Case{'z', '0', false, 0},
          Case{'0', 'G', true, 0xF0}, Case{'0', 'g', false, 0}, Case{'G', '0', true, 0x00}}) {
        const vexo::HexPair pair =
            vexo::HexDecodePair(static_cast<std::uint8_t>(c.high), static_cast<std::uint8_t>(c.low));
        EXPECT_EQ(pair.valid, c.valid) << c.high << c.low;
        // The value of a refused pair is left unchecked; the 0 in those rows is a filler.
        if (c.valid) {
            EXPECT_EQ(pair.value, c.value) << c.high << c.low;
        }
    }
    // A byte above the ASCII range must be refused too.
    EXPECT_FALSE(vexo::HexDecodePair(0x80, '0').valid);
    EXPECT_EQ(vexo::HexEncode({0x00, 0x0C, 0xAB, 0xFF}), "000CABFF");
}

// The status message of the byte examples: type 1, 38 payload bytes.
const Bytes kStatusReport =
    Report({0x3F, 0x2D, 0x02, 0x30, 0x31, 0x32, 0x36, 0x00, 0x05, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01,
            0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
            0x20, 0x21, 0x22, 0x23, 0x31, 0x2E, 0x30, 0x00, 0x41, 0x42, 0x31, 0x32, 0x00, 0x03, 0x2B});

// The result, content and bufferLeft describe the state after the last report. The content is
// compared just for a MESSAGE result, so other cases leave it empty.
struct FeedCase {
    const char* name;
    std::vector<Bytes> reports;  // fed to one record, in order
    std::int32_t result;
    Bytes content;
    std::size_t bufferLeft;
};

// Fixture for the table-driven cases. The plain TESTs further down share the suite name but do not
// use it.
class FeedTest : public testing::TestWithParam<FeedCase> {};

TEST_P(FeedTest, AssemblesTheFrame) {
    vexo::MessageIncoming record;
    Bytes buffer;
    // The same record takes all reports, so framing state carries over, while the buffer is
    // replaced each time. Whatever an earlier report left unread is therefore not part of the
    // check.
    for (const Bytes& report : GetParam().reports) {
        buffer = report;
        record.Feed(buffer);
    }
    EXPECT_EQ(record.result, GetParam().result);
    if (GetParam().result == vexo::MessageIncoming::MESSAGE) {
        EXPECT_EQ(record.content, GetParam().content);
    }
    EXPECT_EQ(buffer.size(), GetParam().bufferLeft);
    // Even a refused or dropped frame must leave the record's error at 0; the outcome is told by
    // the result alone.
    EXPECT_EQ(record.error, 0);
}

// Takes the report by value, so the shared kStatusReport stays intact. The index must lie within
// the report.
Bytes WithByte(Bytes report, std::size_t index, std::uint8_t value) {
    report[index] = value;
    return report;
}

// The second byte of a framed report is the index of its ETX: in the acknowledgement 0x08 points
// at the 0x03 in position 8, with the checksum after it. This is how the status payload can hold
// 0x02 and 0x03 itself. Its content runs from index 3 up to 0x2D, the four header characters plus
// 38 payload bytes. A bad checksum leaves everything from index 0x2E on in the buffer, checksum
// included.
INSTANTIATE_TEST_SUITE_P(
    Reports, FeedTest,
    testing::Values(
        FeedCase{"Nak", {Report({0x3F, 0x01, 0x15})}, vexo::MessageIncoming::NAK, {}, 0},
        FeedCase{"Ack", {Report({0x3F, 0x01, 0x06})}, vexo::MessageIncoming::ACK, {}, 0},
        FeedCase{"AckEvenWithStxLater", {Report({0x3F, 0x01, 0x06, 0x02, 0x30})}, vexo::MessageIncoming::ACK, {}, 0},
        FeedCase{"Acknowledgement",
                 {Report({0x3F, 0x08, 0x02, 0x30, 0x32, 0x30, 0x31, 0x00, 0x03, 0x02})},
                 vexo::MessageIncoming::MESSAGE,
                 {0x30, 0x32, 0x30, 0x31, 0x00},
                 0},
        FeedCase{"StatusWithStxAndEtxInPayload",
                 {kStatusReport},
                 vexo::MessageIncoming::MESSAGE,
                 Bytes(kStatusReport.begin() + 3, kStatusReport.begin() + 0x2D),
                 0},
        FeedCase{"BadChecksumLeavesTheChecksumFirst",
                 {WithByte(kStatusReport, 0x2E, 0x03)},
                 vexo::MessageIncoming::BAD_CHECKSUM,
                 {},
                 vexo::kReportSize - 0x2E},
        FeedCase{"NoStxIsDiscarded", {Report({0x3F, 0x05, 0x30, 0x31})}, vexo::MessageIncoming::INCOMPLETE, {}, 0},
        // The checksum arrives in a report of its own (a short read).
        FeedCase{"ChecksumInNextRead",
                 {Bytes{0x3F, 0x08, 0x02, 0x30, 0x32, 0x30, 0x31, 0x00, 0x03}, Bytes{0x02}},
                 vexo::MessageIncoming::MESSAGE,
                 {0x30, 0x32, 0x30, 0x31, 0x00},
                 0},
        // A frame that does not end in its report is dropped, and the next
        // report is framed afresh.
        FeedCase{"UnfinishedFrameThenFreshReport",
                 {Report({0x3F, 0x3E, 0x02, 0x30, 0x31}),
                  Report({0x3F, 0x08, 0x02, 0x30, 0x32, 0x30, 0x31, 0x00, 0x03, 0x02})},
                 vexo::MessageIncoming::MESSAGE,
                 {0x30, 0x32, 0x30, 0x31, 0x00},
                 0},
        FeedCase{"EtxPositionBeyondTheReport",
                 {Report({0x3F, 0x7F, 0x02, 0x30, 0x31, 0x03})},
                 vexo::MessageIncoming::INCOMPLETE,
                 {},
                 0},
        FeedCase{"NegativeEtxPosition",
                 {Report({0x3F, 0xF0, 0x02, 0x30, 0x31, 0x03})},
                 vexo::MessageIncoming::INCOMPLETE,
                 {},
                 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Feeds one record a thousand reports that have an STX at index 2 and no ETX. The content must
// stay within kMaxContent, and each buffer must be used up, or a caller looping until it is empty
// would hang.
TEST(FeedTest, BoundsAFrameThatNeverEnds) {
    vexo::MessageIncoming record;
    for (int i = 0; i < 1000; ++i) {
        Bytes buffer(vexo::kReportSize, 0x41);
        buffer[2] = 0x02;
        record.Feed(buffer);
        ASSERT_LE(record.content.size(), vexo::MessageIncoming::kMaxContent);
        ASSERT_TRUE(buffer.empty());
    }
}

// After a bad checksum the rest of the report stays in the buffer, starting with the altered
// checksum 0x03. What follows is zero padding without an STX, so a second record finds no frame
// and must consume it all.
TEST(FeedTest, AFreshRecordHuntsThroughWhatABadChecksumLeft) {
    vexo::MessageIncoming first;
    Bytes buffer = WithByte(kStatusReport, 0x2E, 0x03);
    first.Feed(buffer);
    ASSERT_EQ(first.result, vexo::MessageIncoming::BAD_CHECKSUM);
    EXPECT_EQ(first.state, vexo::MessageIncoming::HUNTING);
    EXPECT_EQ(buffer.front(), 0x03);
    vexo::MessageIncoming second;
    second.Feed(buffer);
    EXPECT_EQ(second.result, vexo::MessageIncoming::INCOMPLETE);
    EXPECT_TRUE(buffer.empty());
}

// Records what the handlers hand over.
class RecordingSink : public vexo::ReplySink {
public:
    // The sink takes ownership of the reply and keeps it, so a test can inspect it after Dispatch
    // has returned.
    void DeliverReply(std::unique_ptr<vexo::DeviceReply> reply) override { replies.push_back(std::move(reply)); }
    void RecordError(std::int32_t code) override { errors.push_back(code); }
    void NoteControlFrame(ControlFrame frame) override { controlFrames.push_back(frame); }

    std::vector<std::unique_ptr<vexo::DeviceReply>> replies;
    std::vector<std::int32_t> errors;
    std::vector<ControlFrame> controlFrames;
};

// Uses EXPECT because googletest's ASSERT macros need a function returning void. Callers pass
// temporaries and use the header after these are gone, so the header has to hold its own copy of
// the payload.
vexo::MessageHeader Decoded(const Bytes& content) {
    vexo::MessageHeader header;
    EXPECT_TRUE(header.Decode(content.data(), content.size()));
    return header;
}

// Feeds a copy, since Feed consumes the buffer it is given.
Bytes ContentOf(const Bytes& report) {
    vexo::MessageIncoming record;
    Bytes buffer = report;
    record.Feed(buffer);
    EXPECT_EQ(record.result, vexo::MessageIncoming::MESSAGE);
    return record.content;
}

// Payload bytes 3 to 6 hold 1, 2, 3 and 4 for the LED and dim states, so swapped fields would be
// noticed. Byte 7 is the jack status, byte 8 the keypad table, bytes 9 to 28 the code table, and
// from byte 29 come two zero-terminated strings, version and serial number.
TEST(MessageHeaderTest, DecodesAndParsesTheStatusExample) {
    const vexo::MessageHeader header = Decoded(ContentOf(kStatusReport));
    EXPECT_EQ(header.type, 1);
    EXPECT_EQ(header.length, 38);
    vexo::DeviceReply reply;
    ASSERT_TRUE(header.ParseStatus(reply));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.led_level, 5);
    EXPECT_EQ(reply.led_state_jack_in, 1);
    EXPECT_EQ(reply.led_state_jack_out, 2);
    EXPECT_EQ(reply.dim_state_jack_in, 3);
    EXPECT_EQ(reply.dim_state_jack_out, 4);
    EXPECT_EQ(reply.jack_status, 0);
    EXPECT_EQ(reply.keypad_table, 1);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(reply.code_table[i], 0x10 + i);
    EXPECT_EQ(reply.version, "1.0");
    EXPECT_EQ(reply.serial_number, "AB12");
}

// Decode returns true here even though it sets an error, and fields it could not read are 0. In
// "02z1" the type is read before the length fails, so type 2 survives with length 0.
TEST(MessageHeaderTest, MalformedHeadersAreRecordedAndStillDispatched) {
    struct Case {
        Bytes content;
        std::int32_t error, type, length;
    };
    for (const Case& c : {Case{{'0'}, vexo::MessageHeader::MH_TOO_SHORT, 0, 0},
                          Case{{'0', 'z', '0', '0'}, vexo::MessageHeader::MH_BAD_TYPE, 0, 0},
                          Case{{'0', '2', 'z', '1', 0}, vexo::MessageHeader::MH_BAD_LENGTH, 2, 0}}) {
        vexo::MessageHeader header;
        EXPECT_TRUE(header.Decode(c.content.data(), c.content.size()));
        EXPECT_EQ(header.error, c.error);
        EXPECT_EQ(header.type, c.type);
        EXPECT_EQ(header.length, c.length);
    }
}

// Builds message content without the STX, ETX and checksum. The length is cast to one byte, so a
// payload must not exceed 255 bytes. Type 15 with a 36-byte payload gives the header "0F24".
Bytes StatusContent(std::uint8_t type, const Bytes& payload) {
    Bytes content;
    const std::string header = vexo::HexEncode({type, static_cast<std::uint8_t>(payload.size())});
    content.assign(header.begin(), header.end());
    content.insert(content.end(), payload.begin(), payload.end());
    return content;
}

// Made at its whole size, then filled: GCC 12 takes an insert into the
// vector for a copy out of its bounds (-Warray-bounds at -O3).
Bytes StatusPayload(const std::string& version, const std::string& serial) {
    // 29 fixed bytes, then both strings with a zero after each. Version "1.0" and serial "AB" make
    // 29 + 3 + 1 + 2 + 1 = 36.
    Bytes payload(29 + version.size() + 1 + serial.size() + 1, 0);
    payload[7] = 0x42;  // jack status
    // The copy returns the position after the version; adding 1 steps over its terminator, which
    // is already zero from the construction.
    const auto serialAt = std::copy(version.begin(), version.end(), payload.begin() + 29) + 1;
    std::copy(serial.begin(), serial.end(), serialAt);
    return payload;
}

// Each reply carries its message type, which the connection matches to
// the command that waits.
TEST(DispatchTest, RoutesByTypeAndKeepsTheType) {
    struct Case {
        Bytes content;
        std::vector<std::int32_t> replyTypes;
        std::vector<std::int32_t> errors;
    };
    // A version of 51 characters still parses and one of 52 does not. The 20-byte payload ends
    // before the strings begin, and the 40 'x' bytes hold no terminating zero. A lone '0' decodes
    // to type 0, which is reported as unknown.
    const std::vector<Case> cases = {
        {StatusContent(1, StatusPayload("1.0", "AB")), {1}, {}},
        {StatusContent(15, StatusPayload("1.0", "AB")), {15}, {}},
        {{'0', '2', '0', '1', 0}, {2}, {}},
        {{'0', 'E', '0', '0'}, {14}, {}},
        {{'0', '4', '0', '0'}, {}, {VexoApi::UNKNOWN_MESSAGE_TYPE}},
        {{'2', '0', '0', '0'}, {}, {VexoApi::UNKNOWN_MESSAGE_TYPE}},
        {{'0'}, {}, {VexoApi::UNKNOWN_MESSAGE_TYPE}},
        {StatusContent(1, StatusPayload(std::string(52, 'v'), "AB")), {}, {VexoApi::REPLY_PARSE_FAILED}},
        {StatusContent(1, StatusPayload(std::string(51, 'v'), "AB")), {1}, {}},
        {StatusContent(1, Bytes(20, 0)), {}, {VexoApi::REPLY_PARSE_FAILED}},
        {StatusContent(1, Bytes(40, 'x')), {}, {VexoApi::REPLY_PARSE_FAILED}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A new sink and header per case keep replies and errors of one case out of the next.
        RecordingSink sink;
        vexo::MessageHeader header;
        ASSERT_TRUE(header.Decode(cases[i].content.data(), cases[i].content.size()));
        header.Dispatch(sink);
        std::vector<std::int32_t> replyTypes;
        for (const auto& reply : sink.replies) replyTypes.push_back(reply->type);
        EXPECT_EQ(replyTypes, cases[i].replyTypes) << "case " << i;
        EXPECT_EQ(sink.errors, cases[i].errors) << "case " << i;
    }
}

// Type 15 uses the same payload layout as type 1, so the 0x42 that StatusPayload puts at byte 7
// must come back as the jack status.
TEST(DispatchTest, TheJackStatusAnswerCarriesTheJackStatus) {
    RecordingSink sink;
    Decoded(StatusContent(15, StatusPayload("1.0", "AB"))).Dispatch(sink);
    ASSERT_EQ(sink.replies.size(), 1u);
    EXPECT_EQ(sink.replies[0]->jack_status, 0x42);
}

// The types are set directly on a header instead of being decoded from content. Each must produce
// one control frame note and neither a reply nor an error, while Dispatch still returns true.
TEST(DispatchTest, AckAndNakAreNotedAndAnswerNothing) {
    using Frame = vexo::ReplySink::ControlFrame;
    const std::pair<std::int32_t, Frame> cases[] = {{vexo::MessageHeader::kAckType, Frame::kBareAck},
                                                    {vexo::MessageHeader::kNakType, Frame::kBareNak}};
    for (const auto& [type, frame] : cases) {
        RecordingSink sink;
        vexo::MessageHeader header;
        header.type = type;
        EXPECT_TRUE(header.Dispatch(sink));
        EXPECT_TRUE(sink.replies.empty());
        EXPECT_TRUE(sink.errors.empty());
        EXPECT_EQ(sink.controlFrames, std::vector<Frame>{frame});
    }
}

// The working header is reused: a short message must not see an earlier
// message's payload.
TEST(DispatchTest, AShortStatusDoesNotReadAnEarlierPayload) {
    vexo::MessageHeader header;
    const Bytes full = StatusContent(1, StatusPayload("1.0", "AB"));
    ASSERT_TRUE(header.Decode(full.data(), full.size()));
    // Type 1 is valid but the length is not, so the message is still dispatched as a status. It
    // has to fail to parse instead of succeeding on the 36 bytes decoded before it.
    const Bytes badLength{'0', '1', 'z', 'z'};
    ASSERT_TRUE(header.Decode(badLength.data(), badLength.size()));
    RecordingSink sink;
    header.Dispatch(sink);
    EXPECT_TRUE(sink.replies.empty());
    EXPECT_EQ(sink.errors, std::vector<std::int32_t>{VexoApi::REPLY_PARSE_FAILED});
}

// Garbage from the device, in reports of any length up to a report and
// beyond, never makes the codec read outside what it was given.
TEST(GarbageTest, ArbitraryReportsAreFramedSafely) {
    // A linear congruential generator with a fixed seed, so a failing run repeats with the same
    // bytes. It returns bits 16 to 23 of the state.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    auto record = std::make_unique<vexo::MessageIncoming>();
    vexo::MessageHeader header;
    RecordingSink sink;
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 79; an empty buffer skips the loop below.
        Bytes buffer(next() % 80);
        // About a quarter of the bytes are forced into 0 to 3, which makes STX, ETX and small ETX
        // positions far more common than pure noise would.
        for (auto& byte : buffer) byte = static_cast<std::uint8_t>(next() % 4 == 0 ? next() % 4 : next());
        // A third of the buffers long enough get an STX where a frame starts, so the garbage gets
        // past the hunt for one.
        if (buffer.size() > 2 && next() % 3 == 0) buffer[2] = vexo::kStx;
        while (!buffer.empty()) {
            const std::size_t before = buffer.size();
            record->Feed(buffer);
            ASSERT_LE(record->content.size(), vexo::MessageIncoming::kMaxContent);
            if (record->result == vexo::MessageIncoming::MESSAGE) {
                if (header.Decode(record->content.data(), record->content.size())) header.Dispatch(sink);
            }
            // A Feed must either consume bytes or end with a result; otherwise this loop would
            // spin forever. A result without consumption is allowed, because the next pass starts
            // with a new record.
            const bool progressed = buffer.size() < before || record->result != vexo::MessageIncoming::INCOMPLETE;
            ASSERT_TRUE(progressed);
            // A finished record is replaced, while an incomplete one is kept, so its state carries
            // into the next garbage buffer.
            if (record->result != vexo::MessageIncoming::INCOMPLETE) record = std::make_unique<vexo::MessageIncoming>();
        }
        ASSERT_EQ(record->error, 0);
    }
}

}  // namespace
