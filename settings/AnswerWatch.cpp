/*
 * Turns one input report, read through a second hidapi handle, into a kind of answer and a line of
 * text. The order is Open, Forget before a command, then FirstAnswer, which hands the received
 * bytes to ClassifyReport; DescribeAnswer words the result. The handle is the only state: while it
 * is null, Forget does nothing and FirstAnswer gives kNothing.
 */
#include "AnswerWatch.h"

#include <hidapi.h>

#include <memory>

#include "DeviceFacts.h"
#include "HidPaths.h"
#include "protocol/CommandCodes.h"
#include "protocol/MessageHeader.h"
#include "protocol/MessageIncoming.h"

namespace vexosettings {

namespace {

char HexDigit(int value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace

Answer ClassifyReport(const std::vector<std::uint8_t>& report) {
    vexo::Bytes rest = report;
    auto incoming = std::make_unique<vexo::MessageIncoming>();
    // Feed takes the bytes it used out of rest, and the first finished result ends the loop. A
    // round that uses no byte returns kNothing, because the loop could otherwise run forever.
    while (!rest.empty()) {
        const std::size_t before = rest.size();
        incoming->Feed(rest);
        switch (incoming->result) {
        case vexo::MessageIncoming::BAD_CHECKSUM:
            return {AnswerKind::kBadChecksum};
        case vexo::MessageIncoming::ACK:
            return {AnswerKind::kAck};
        case vexo::MessageIncoming::NAK:
            return {AnswerKind::kNak};
        case vexo::MessageIncoming::MESSAGE: {
            vexo::MessageHeader header;
            header.Decode(incoming->content.data(), incoming->content.size());
            return {AnswerKind::kMessage, header.type};
        }
        default:
            if (rest.size() == before) return {};
        }
    }
    return {};
}

std::string DescribeAnswer(const Answer& answer) {
    switch (answer.kind) {
    case AnswerKind::kNothing:
        return "";
    case AnswerKind::kBadChecksum:
        return "the keypad's answer had a bad checksum";
    case AnswerKind::kAck:
        return "the keypad sent an ACK instead of its answer";
    case AnswerKind::kNak:
        return "the keypad refused the command (NAK)";
    case AnswerKind::kMessage:
        // The two digits are the low byte of the type, high half first: 0x2F gives '2' from the
        // shift and 'F' from the mask in HexDigit.
        if (vexo::FindCommand(answer.type) == nullptr)
            return std::string("the keypad answered with a message of an unknown type (0x") +
                   HexDigit(answer.type >> 4) + HexDigit(answer.type) + ")";
        return "the keypad's answer could not be read";
    }
    return "";
}

AnswerWatch::~AnswerWatch() {
    if (device != nullptr) hid_close(device);
}

bool AnswerWatch::Open(const std::string& path) {
    if (!path.empty()) {
        device = hid_open_path(path.c_str());
    } else if (const auto paths = vexo::KeypadPathsWithIds(vexo::kVendorId, vexo::kApplicationProductId);
               !paths.empty()) {
        device = hid_open_path(paths.front().c_str());
    }
    return device != nullptr;
}

void AnswerWatch::Forget() {
    if (device == nullptr) return;
    std::uint8_t report[vexo::kReportSize];
    // With a timeout of 0 the read returns at once, so this drains the queued reports and stops at
    // 0 (none left) or -1 (an error).
    while (hid_read_timeout(device, report, sizeof report, 0) > 0) {
    }
}

Answer AnswerWatch::FirstAnswer(int timeoutMs) {
    if (device == nullptr) return {};
    std::vector<std::uint8_t> report(vexo::kReportSize);
    const int count = hid_read_timeout(device, report.data(), report.size(), timeoutMs);
    if (count <= 0) return {};
    // Cut to the bytes received, so that the zeros the buffer was filled with are not parsed as
    // part of a frame.
    report.resize(static_cast<std::size_t>(count));
    return ClassifyReport(report);
}

}  // namespace vexosettings
