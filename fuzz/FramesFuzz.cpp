// The keypad's incoming side as the worker drives it: input reports in
// sequence, each fed to the frame assembler until it is used up, every
// finished frame decoded into the one reused header and dispatched.
// Input: a sequence of reports, each a length byte (taken modulo 65) and
// that many report bytes.
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "protocol/MessageHeader.h"
#include "protocol/MessageIncoming.h"

namespace {

class Sink : public vexo::ReplySink {
public:
    void DeliverReply(std::unique_ptr<vexo::DeviceReply> newReply) override {
        FUZZ_CHECK(newReply != nullptr);
        FUZZ_CHECK(newReply->version.size() <= vexo::MessageHeader::kMaxStatusText);
        FUZZ_CHECK(newReply->serial_number.size() <= vexo::MessageHeader::kMaxStatusText);
        reply = std::move(newReply);
    }
    void RecordError(std::int32_t code) override { lastError = code; }

    std::unique_ptr<vexo::DeviceReply> reply;
    std::int32_t lastError = 0;
};

void CheckAssembler(const vexo::MessageIncoming& incoming) {
    FUZZ_CHECK(incoming.content.size() <= vexo::MessageIncoming::kMaxContent);
    FUZZ_CHECK(incoming.state >= vexo::MessageIncoming::HUNTING && incoming.state <= vexo::MessageIncoming::CHECKING);
    FUZZ_CHECK(incoming.error == 0);
}

void Decode(vexo::MessageHeader& header, const vexo::MessageIncoming& message, Sink& sink) {
    switch (message.result) {
    case vexo::MessageIncoming::ACK:
        header.type = vexo::MessageHeader::kAckType;
        FUZZ_CHECK(header.Dispatch(sink));
        return;
    case vexo::MessageIncoming::NAK:
        header.type = vexo::MessageHeader::kNakType;
        FUZZ_CHECK(header.Dispatch(sink));
        return;
    default:
        break;
    }
    const std::size_t count = message.content.size();
    if (header.Decode(message.content.data(), count)) {
        FUZZ_CHECK(header.payloadSize <= static_cast<std::size_t>(header.length));
        FUZZ_CHECK(count < 4 || header.payloadSize <= count - 4);
        header.Dispatch(sink);
        if (header.type == 1 || header.type == 15) {
            vexo::DeviceReply parsed;
            if (header.ParseStatus(parsed)) {
                FUZZ_CHECK(parsed.version.size() + parsed.serial_number.size() + 2 + 29 <= header.payloadSize);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexofuzz::InputReader input(data, size);
    Sink sink;
    vexo::MessageHeader header;  // the worker's one header, reused for every message
    auto incoming = std::make_unique<vexo::MessageIncoming>();
    std::vector<std::unique_ptr<vexo::MessageIncoming>> finished;
    while (!input.Empty()) {
        const std::size_t length = input.Byte() % (vexo::kReportSize + 1);
        const std::uint8_t* report = input.Here();
        vexo::Bytes buffer(report, report + input.Take(length));
        while (!buffer.empty()) {
            const std::size_t before = buffer.size();
            const std::int32_t stateBefore = incoming->state;
            incoming->Feed(buffer);
            CheckAssembler(*incoming);
            // The worker feeds until the report is used up: a call that takes
            // nothing and changes nothing would spin it for ever.
            FUZZ_CHECK(buffer.size() < before || incoming->state != stateBefore ||
                       incoming->result != vexo::MessageIncoming::INCOMPLETE);
            switch (incoming->result) {
            case vexo::MessageIncoming::MESSAGE:
            case vexo::MessageIncoming::ACK:
            case vexo::MessageIncoming::NAK:
                finished.push_back(std::move(incoming));
                incoming = std::make_unique<vexo::MessageIncoming>();
                break;
            case vexo::MessageIncoming::BAD_CHECKSUM:
                incoming = std::make_unique<vexo::MessageIncoming>();
                break;
            default:
                break;
            }
        }
        for (const auto& message : finished) Decode(header, *message, sink);
        finished.clear();
    }
    return 0;
}
