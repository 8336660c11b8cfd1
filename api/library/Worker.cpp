// The worker thread: the only reader and writer of the device.
#include <chrono>
#include <thread>

#include "ExceptionBarrier.h"
#include "Connection.h"
#include "TimedLock.h"
#include "protocol/Frame.h"
#include "protocol/ReplyFault.h"

using namespace std::chrono_literals;
using vexo::Bytes;
using vexo::GuardBool;
using vexo::GuardCode;

namespace {

constexpr auto kCommandWait = 100ms;
// The keypad's firmware takes one output report at a time: the pause gives it
// time to handle each before the next arrives, and follows a failed write too,
// so that a struggling device is not pressed.
constexpr auto kPauseAfterReport = 50ms;
constexpr auto kPauseBeforeOpen = 100ms;
constexpr int kReadTimeoutMs = 300;

}  // namespace

void VexoApi::Connection::StartWorker(const std::shared_ptr<Connection>& self) {
    running = 1;
    try {
        workerThread = std::thread([self] {
            self->WorkerMain();
            self->MarkWorkerEnded();
        });
    } catch (const std::system_error&) {
        // A worker that cannot start is not reported: commands then time out.
    }
}

void VexoApi::Connection::MarkWorkerEnded() {
    {
        std::lock_guard<std::mutex> lock(workerEndLock);
        workerDone = true;
    }
    workerEnded.notify_all();
}

bool VexoApi::Connection::WaitForWorkerEnd(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(workerEndLock);
    return workerEnded.wait_for(lock, timeout, [this] { return workerDone; });
}

std::int32_t VexoApi::Connection::WorkerMain() {
    do {
        if (connectionState == kDisconnected) {
            Reconnect();
        } else if (ServiceCommands()) {
            ReceiveReport();
            DrainIncoming();
        }
    } while (running == 1);
    return 0;
}

bool VexoApi::Connection::Reconnect() {
    return GuardBool(lastError, [this] {
        std::this_thread::sleep_for(kPauseBeforeOpen);
        if (!OpenDevice()) return false;
        connectionState = kConnected;
        return true;
    });
}

void VexoApi::Connection::DropQueuedCommands() {
    std::lock_guard<std::mutex> lock(queueLock);
    commandQueue.clear();
}

std::int32_t VexoApi::Connection::EnqueueCommand(std::unique_ptr<vexo::CommandRequest> request) {
    return GuardCode(lastError, [&] {
        {
            vexo::TimedLock lock(queueLock);
            commandQueue.push_back(std::move(request));
        }
        commandEvent.Signal();
        return std::int32_t{0};
    });
}

bool VexoApi::Connection::ServiceCommands() {
    return GuardBool(lastError, [this] {
        if (!commandEvent.WaitFor(kCommandWait)) return true;
        // Once stopped, nothing more goes out: the keypad's answers would
        // reach whichever object talks to it next.
        while (running == 1) {
            std::unique_ptr<vexo::CommandRequest> request;
            {
                std::lock_guard<std::mutex> lock(queueLock);
                if (commandQueue.empty()) break;
                request = std::move(commandQueue.front());
                commandQueue.pop_front();
            }
            if (!vexo::IsSendableCommand(request->code)) continue;
            DropPendingReports();
            AwaitAnswerTo(*request);
            // A frame that could not be written is lost; its caller is told.
            if (!SendFrame(vexo::BuildCommandFrame(*request))) {
                NoteWriteFailure();
                writeFailures.fetch_add(1, std::memory_order_release);
            }
        }
        return true;
    });
}

void VexoApi::Connection::AwaitAnswerTo(const vexo::CommandRequest& request) {
    sentTurn = request.turn;
    answerFault.store(VEXO_CAUSE_NONE, std::memory_order_relaxed);
    awaitedType.store(request.code, std::memory_order_release);
}

void VexoApi::Connection::DropPendingReports() {
    std::uint8_t report[vexo::kReportSize];
    int count = 0;
    while ((count = ReadReport(report, 0)) > 0) {
    }
    if (count < 0) deviceGone.store(true, std::memory_order_release);
    // A frame begun before is not finished by the answer: assembly starts
    // over (the worker keeps a record once it has one).
    if (currentIncoming) currentIncoming = std::make_unique<vexo::MessageIncoming>();
}

// A write fails on a device that is gone and on one that refuses the report;
// a read tells which.
void VexoApi::Connection::NoteWriteFailure() {
    std::uint8_t report[vexo::kReportSize];
    if (ReadReport(report, 0) < 0) deviceGone.store(true, std::memory_order_release);
}

bool VexoApi::Connection::SendFrame(const Bytes& encoded) {
    if (encoded.empty()) return true;
    const auto frameBegin = encoded.begin() + vexo::kReportHeaderSize;
    for (auto piece = frameBegin; piece < encoded.end();) {
        const auto pieceEnd = piece + std::min<std::ptrdiff_t>(vexo::kFrameBytesPerReport, encoded.end() - piece);
        std::uint8_t report[vexo::kReportSize] = {encoded[0], encoded[1]};
        std::copy(piece, pieceEnd, report + vexo::kReportHeaderSize);
        const bool written = WriteReport(report);
        std::this_thread::sleep_for(kPauseAfterReport);
        if (!written) return false;
        piece = pieceEnd;
    }
    return true;
}

void VexoApi::Connection::ReceiveReport() {
    GuardBool(lastError, [this] {
        std::uint8_t report[vexo::kReportSize];
        const int count = ReadReport(report, kReadTimeoutMs);
        if (count < 0) {
            deviceGone.store(true, std::memory_order_release);
            throw VexoApi::UNKNOWN_ERROR;
        }
        receiveBuffer.assign(report, report + count);
        if (!currentIncoming) currentIncoming = std::make_unique<vexo::MessageIncoming>();
        if (vexo::FeedReport(receiveBuffer, currentIncoming, incomingQueue) != 0)
            NoteAnswerFault(VEXO_CAUSE_BAD_CHECKSUM);
        return true;
    });
}

void VexoApi::Connection::DrainIncoming() {
    while (!incomingQueue.empty()) {
        const std::unique_ptr<vexo::MessageIncoming> message = std::move(incomingQueue.front());
        incomingQueue.pop_front();
        switch (message->result) {
        case vexo::MessageIncoming::ACK:
            workingHeader.type = vexo::MessageHeader::kAckType;
            workingHeader.Dispatch(*this);
            break;
        case vexo::MessageIncoming::NAK:
            workingHeader.type = vexo::MessageHeader::kNakType;
            workingHeader.Dispatch(*this);
            break;
        default:
            if (workingHeader.Decode(message->content.data(), message->content.size())) workingHeader.Dispatch(*this);
            break;
        }
    }
}

// While a command is outstanding, only its answer enters the slot: another
// command's (another connection's, on a shared keypad) is noted and dropped.
void VexoApi::Connection::DeliverReply(std::unique_ptr<vexo::DeviceReply> newReply) {
    newReply->turn = sentTurn;
    const std::int32_t awaited = awaitedType.load(std::memory_order_acquire);
    if (awaited != kNothingAwaited && newReply->type != awaited) {
        NoteAnswerFault(VEXO_CAUSE_OTHER_ANSWER);
        return;
    }
    delete reply.exchange(newReply.release(), std::memory_order_acq_rel);
    replyCount.fetch_add(1, std::memory_order_release);
}

static_assert(std::int32_t{vexo::kUnknownMessageType} == std::int32_t{VexoApi::UNKNOWN_MESSAGE_TYPE});
static_assert(std::int32_t{vexo::kReplyParseFailed} == std::int32_t{VexoApi::REPLY_PARSE_FAILED});
static_assert(std::int32_t{vexo::kReplyUnknownError} == std::int32_t{VexoApi::UNKNOWN_ERROR});

void VexoApi::Connection::RecordError(std::int32_t code) {
    lastError.store(code, std::memory_order_relaxed);
    if (code == vexo::kUnknownMessageType) NoteAnswerFault(VEXO_CAUSE_UNKNOWN_MESSAGE_TYPE);
    if (code == vexo::kReplyParseFailed) NoteAnswerFault(VEXO_CAUSE_MALFORMED_STATUS);
}

// A bare ACK answers no command: it counts as an answer that is not the
// outstanding command's.
void VexoApi::Connection::NoteControlFrame(ControlFrame frame) {
    NoteAnswerFault(frame == ControlFrame::kBareNak ? VEXO_CAUSE_NAK : VEXO_CAUSE_OTHER_ANSWER);
}

// What the keypad said of the command outweighs another command's answer.
void VexoApi::Connection::NoteAnswerFault(std::int32_t cause) {
    if (awaitedType.load(std::memory_order_acquire) == kNothingAwaited) return;
    if (cause != VEXO_CAUSE_OTHER_ANSWER) {
        answerFault.store(cause, std::memory_order_relaxed);
        return;
    }
    std::int32_t none = VEXO_CAUSE_NONE;
    answerFault.compare_exchange_strong(none, cause, std::memory_order_relaxed);
}

std::unique_ptr<vexo::DeviceReply> VexoApi::Connection::TakeReply() {
    return std::unique_ptr<vexo::DeviceReply>(reply.exchange(nullptr, std::memory_order_acq_rel));
}

std::int32_t VexoApi::Connection::RetrieveByteFromBuffer() {
    return GuardCode(lastError, [this] {
        vexo::TimedLock lock(byteLock);
        if (byteReadIndex == byteWriteIndex)
            return connectionState == kConnected ? std::int32_t{-1} : std::int32_t{VexoApi::NOT_CONNECTED};
        const std::int32_t value = byteRing[byteReadIndex] & 0xFF;
        byteRing[byteReadIndex] = 0;
        byteReadIndex = (byteReadIndex + 1) % 8;
        return value;
    });
}
