// The keypad's incoming side as the worker drives it: input reports in
// sequence, each fed to the frame assembler through the worker's own
// FeedReport, every finished frame decoded into the one reused header and
// dispatched.
// Input: a sequence of reports, each a length byte (taken modulo 65) and
// that many report bytes.
#include <deque>
#include <memory>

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
    void NoteControlFrame(ControlFrame) override {}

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
    std::deque<std::unique_ptr<vexo::MessageIncoming>> finished;
    while (!input.Empty()) {
        const std::size_t length = input.Byte() % (vexo::kReportSize + 1);
        const std::uint8_t* report = input.Here();
        vexo::Bytes buffer(report, report + input.Take(length));
        // A feed that takes nothing and changes nothing would spin here for
        // ever: the fuzzer reports it as a time-out.
        vexo::FeedReport(buffer, incoming, finished);
        CheckAssembler(*incoming);
        for (const auto& message : finished) {
            CheckAssembler(*message);
            Decode(header, *message, sink);
        }
        finished.clear();
    }
    return 0;
}
