// The status payload parser: arbitrary payloads of a status message (type 1
// and its twin 15), of any length the header may announce.
// Input: one byte for the announced length, then the payload bytes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "FuzzInput.h"
#include "protocol/MessageHeader.h"

namespace {

// Keeps the last reply and the last error code that Dispatch hands over, so that the checks can
// compare them with what ParseStatus gave directly. The sink owns the delivered reply.
class Sink : public vexo::ReplySink {
public:
    void DeliverReply(std::unique_ptr<vexo::DeviceReply> newReply) override { reply = std::move(newReply); }
    void RecordError(std::int32_t code) override { lastError = code; }
    void NoteControlFrame(ControlFrame) override {}

    std::unique_ptr<vexo::DeviceReply> reply;
    std::int32_t lastError = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexofuzz::InputReader input(data, size);
    const std::uint8_t announced = input.Byte();
    // Holds the copy below to kMaxPayload, however long the input is.
    const std::size_t count = std::min(input.Left(), vexo::kMaxPayload);

    vexo::MessageHeader header;
    header.type = 1;
    // length keeps the announced number even when fewer bytes follow, while payloadSize counts
    // what is really there: 40 announced with 10 bytes left gives length 40 and payloadSize 10.
    header.length = announced;
    header.payloadSize = std::min<std::size_t>(count, announced);
    std::copy_n(input.Here(), header.payloadSize, header.payload.begin());

    vexo::DeviceReply reply;
    const bool parsed = header.ParseStatus(reply);
    if (parsed) {
        FUZZ_CHECK(header.payloadSize >= 29);
        FUZZ_CHECK(reply.version.size() <= vexo::MessageHeader::kMaxStatusText);
        FUZZ_CHECK(reply.serial_number.size() <= vexo::MessageHeader::kMaxStatusText);
        // Each text takes one byte more than its characters: a version of 5 and a serial number of
        // 8 need 29 + 5 + 1 + 8 + 1 = 44 payload bytes.
        FUZZ_CHECK(29 + reply.version.size() + 1 + reply.serial_number.size() + 1 <= header.payloadSize);
        FUZZ_CHECK(reply.version.find('\0') == std::string::npos);
        FUZZ_CHECK(reply.serial_number.find('\0') == std::string::npos);
        FUZZ_CHECK(reply.led_level == header.payload[1]);
        FUZZ_CHECK(std::memcmp(reply.code_table, &header.payload[9], sizeof reply.code_table) == 0);
    }

    for (std::int32_t type : {1, 15}) {
        header.type = type;
        Sink sink;
        const bool delivered = header.Dispatch(sink);
        // Both types must accept exactly the payloads that ParseStatus accepted.
        FUZZ_CHECK(delivered == parsed);
        FUZZ_CHECK(delivered == (sink.reply != nullptr));
        if (delivered) {
            FUZZ_CHECK(sink.reply->version == reply.version);
            FUZZ_CHECK(sink.reply->serial_number == reply.serial_number);
        } else {
            // The sink is new for each type and starts at 0, so a nonzero code proves that this
            // Dispatch recorded the refusal.
            FUZZ_CHECK(sink.lastError != 0);
        }
    }
    return 0;
}
