#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <hidapi.h>

#include "AutoResetEvent.h"
#include "KeypadTurn.h"
#include "console/Console.h"
#include "VexoApi.h"
#include "protocol/Bytes.h"
#include "protocol/CommandRequest.h"
#include "protocol/DeviceReply.h"
#include "protocol/MessageHeader.h"
#include "protocol/MessageIncoming.h"
#include "protocol/ReplySink.h"

// Everything a connection's worker thread touches. The VexoApi object and its
// worker share it, so a worker that outlives the destructor's bounded wait
// still finds it intact and frees it when it ends.
struct __attribute__((visibility("hidden"))) VexoApi::Connection final : vexo::ReplySink {
    enum ConnectionState : std::int32_t { kDisconnected = 0, kConnected = 1 };
    // awaitedType while no command is outstanding.
    static constexpr std::int32_t kNothingAwaited = -1;

    explicit Connection(LineOutput lineOutput);
    // Closes a device that is still open (without ending hidapi) and frees
    // every record left; prints nothing.
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Owned by the caller's thread before the worker starts, then by the
    // worker: texts read at the last open.
    std::string manufacturerText;
    std::string productText;

    vexo::AutoResetEvent commandEvent;  // signalled once per queued command

    // The open device or null. Written by the caller's thread before the
    // worker starts and after it has ended; in between by the worker alone.
    hid_device* device = nullptr;

    std::atomic<std::int32_t> connectionState{kDisconnected};
    std::atomic<std::int32_t> running{0};

    std::mutex queueLock;  // guards commandQueue
    std::mutex byteLock;   // guards byteRing and its two indexes; never held with queueLock

    std::thread workerThread;  // joinable while a started worker is ours to join

    std::int32_t byteWriteIndex = 0;
    std::int32_t byteReadIndex = 0;

    // Under queueLock: the caller's thread queues and drops, the worker takes.
    std::deque<std::unique_ptr<vexo::CommandRequest>> commandQueue;

    // Worker only.
    std::deque<std::unique_ptr<vexo::MessageIncoming>> incomingQueue;
    vexo::Bytes receiveBuffer;
    std::unique_ptr<vexo::MessageIncoming> currentIncoming;
    vexo::MessageHeader workingHeader;

    // The answer hand-over: the worker exchanges a new reply into the slot and
    // then counts it; the waiting method exchanges it out.
    std::atomic<vexo::DeviceReply*> reply{nullptr};
    std::atomic<std::int32_t> replyCount{0};

    // Answers are matched to their commands: each command has a turn number
    // (caller's thread), the worker stamps every reply with the turn of the
    // command it sent last (sentTurn, worker only), and the waiting method
    // takes only a reply of its own turn whose type is its command's code.
    // While a command is outstanding, a reply of another type does not
    // enter the slot.
    std::uint32_t commandTurns = 0;
    std::uint32_t sentTurn = 0;
    std::atomic<std::int32_t> awaitedType{kNothingAwaited};
    // What came instead of the outstanding command's answer (a VEXO_CAUSE_
    // value), for the cause of its time-out.
    std::atomic<std::int32_t> answerFault{VEXO_CAUSE_NONE};
    // Set by the worker once a read or a write found the device gone.
    std::atomic<bool> deviceGone{false};
    // Why the last failed command failed (VEXO_CAUSE_); callCause is the
    // running command's own finding (caller's thread).
    std::atomic<std::int32_t> lastCause{VEXO_CAUSE_NONE};
    std::int32_t callCause = VEXO_CAUSE_NONE;
    // Counted by the worker for each frame it could not write, so that the
    // waiting method ends at once with WRITE_FAILED instead of its time-out.
    std::atomic<std::int32_t> writeFailures{0};

    // The turns that this connection takes with every other on the keypad;
    // opened beside the device by whichever thread opens it, used by the
    // caller's thread once connected. turnsHeld counts the nested holds
    // (caller's thread).
    vexo::KeypadTurn turn;
    std::int32_t turnsHeld = 0;
    std::chrono::steady_clock::time_point turnGivenAt{};

    std::int32_t vendorId = 0;
    std::int32_t productId = 0;
    std::optional<std::string> devicePath;  // none: the first device of the ids

    std::int32_t byteRing[8] = {};

    std::atomic<std::int32_t> lastError{0};

    // Set by the worker thread as its last act; the destructor waits on it.
    std::mutex workerEndLock;
    std::condition_variable workerEnded;
    bool workerDone = false;

    // Caller's thread.
    // Waits for the connection's turn on the keypad within timeoutMs (0: no
    // limit), counting 10 ms polls into elapsed, unless it holds it already;
    // throws TIMEOUT with the cause BUSY when another connection kept it.
    void TakeTurn(std::int32_t timeoutMs, std::int64_t& elapsed);
    void GiveTurn();
    std::int32_t EnqueueCommand(std::unique_ptr<vexo::CommandRequest> request);
    std::int32_t RetrieveByteFromBuffer();
    std::unique_ptr<vexo::DeviceReply> TakeReply();
    void StartWorker(const std::shared_ptr<Connection>& self);
    void DropQueuedCommands();
    // True when the worker ended within the time-out.
    bool WaitForWorkerEnd(std::chrono::milliseconds timeout);

    // Worker thread.
    std::int32_t WorkerMain();
    bool ServiceCommands();
    bool SendFrame(const vexo::Bytes& encoded);
    void ReceiveReport();
    void DrainIncoming();
    bool Reconnect();

    // The device boundary: every hidapi call of the library.
    bool OpenDevice();
    // Closes the device and ends hidapi's process-wide state.
    void CloseDevice();
    // Closes the device only.
    void ReleaseDevice();
    bool WriteReport(const std::uint8_t* report);
    // Bytes read, 0 after the time-out, or -1 when the read failed.
    int ReadReport(std::uint8_t* report, int timeoutMs);

    // ReplySink, for the message handlers.
    void DeliverReply(std::unique_ptr<vexo::DeviceReply> newReply) override;
    void RecordError(std::int32_t code) override;
    void NoteControlFrame(ControlFrame frame) override;

    // A progress line of this connection, printed as lineOutput says.
    void Say(const char* format, ...) __attribute__((format(VEXO_PRINTF_FAMILY, 2, 3)));

    const LineOutput lineOutput;

private:
    void MarkWorkerEnded();
    // Notes what came instead of the outstanding command's answer.
    void NoteAnswerFault(std::int32_t cause);
    // Makes the request's answer the one awaited, before it is sent.
    void AwaitAnswerTo(const vexo::CommandRequest& request);
    void NoteWriteFailure();
    // Drops the input reports that came before the command about to be
    // sent: none of them is its answer.
    void DropPendingReports();
};
