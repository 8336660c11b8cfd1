// The command methods: each queues one command for the worker and waits for
// its own answer.
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "ExceptionBarrier.h"
#include "Connection.h"
#include "facts/DeviceFacts.h"
#include "protocol/CommandCodes.h"

using vexo::CommandRequest;

// The public record spells the length out; it is the device's.
static_assert(sizeof DEVICE_INFO::code_table == vexo::kCodeTableLength);

namespace {

using enum vexo::CommandCode;

constexpr std::int64_t kPollMs = 10;
constexpr std::int64_t kTurnPollMs = 2;
constexpr auto kTurnCourtesy = std::chrono::milliseconds(10);

std::unique_ptr<CommandRequest> MakeRequest(std::int32_t code, std::int32_t param1 = 0, std::int32_t param2 = 0,
                                            std::int32_t param3 = 0) {
    auto request = std::make_unique<CommandRequest>();
    request->code = code;
    request->param1 = param1;
    request->param2 = param2;
    request->param3 = param3;
    return request;
}

// The cause of a failure that the command itself did not name.
std::int32_t CauseOfCode(VexoApi::RETURN_CODES code) {
    switch (code) {
    case VexoApi::SUCCESS:
        return VEXO_CAUSE_NONE;
    case VexoApi::NOT_CONNECTED:
        return VEXO_CAUSE_NOT_CONNECTED;
    case VexoApi::TIMEOUT:
        return VEXO_CAUSE_NO_ANSWER;
    case VexoApi::WRITE_FAILED:
        return VEXO_CAUSE_WRITE_FAILED;
    case VexoApi::REPLY_PARSE_FAILED:
        return VEXO_CAUSE_MALFORMED_STATUS;
    case VexoApi::UNKNOWN_MESSAGE_TYPE:
        return VEXO_CAUSE_UNKNOWN_MESSAGE_TYPE;
    case VexoApi::NULL_DEVICE_INFO:
    case VexoApi::INVALID_PARAMETER:
        return VEXO_CAUSE_INVALID_ARGUMENT;
    case VexoApi::UNKNOWN_ERROR:
    case VexoApi::MUTEX_TIMEOUT:
        return VEXO_CAUSE_LIBRARY;
    }
    return VEXO_CAUSE_LIBRARY;
}

// A command method's body behind the exception barrier; a failure leaves its
// cause for GetLastCause.
template <class Body>
std::int32_t Command(VexoApi::Connection& connection, Body&& body) {
    connection.callCause = VEXO_CAUSE_NONE;
    const std::int32_t code = vexo::GuardCode(connection.lastError, std::forward<Body>(body));
    if (code != VexoApi::SUCCESS)
        connection.lastCause = connection.callCause != VEXO_CAUSE_NONE
                                   ? connection.callCause
                                   : CauseOfCode(static_cast<VexoApi::RETURN_CODES>(code));
    return code;
}

// Why no answer came: what came instead, else whether the device is gone.
std::int32_t CauseOfSilence(const VexoApi::Connection& connection) {
    const std::int32_t fault = connection.answerFault.load(std::memory_order_relaxed);
    if (fault != VEXO_CAUSE_NONE) return fault;
    return connection.deviceGone.load(std::memory_order_acquire) ? VEXO_CAUSE_DEVICE_GONE : VEXO_CAUSE_NO_ANSWER;
}

// Polls replyCount every 10 ms until an answer has arrived or timeoutMs
// (0: no limit) is used up; only the pauses count towards the time-out. A
// frame the worker could not write since the command was queued (the count
// was writeFailuresBefore then) ends the wait at once.
void WaitForReply(VexoApi::Connection& connection, std::int32_t timeoutMs, std::int64_t& elapsed,
                  std::int32_t writeFailuresBefore) {
    while (connection.replyCount.load(std::memory_order_acquire) == 0) {
        if (connection.writeFailures.load(std::memory_order_acquire) != writeFailuresBefore) {
            connection.callCause = connection.deviceGone.load(std::memory_order_acquire) ? VEXO_CAUSE_DEVICE_GONE
                                                                                         : VEXO_CAUSE_WRITE_FAILED;
            throw VexoApi::WRITE_FAILED;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        if (timeoutMs != 0) {
            elapsed += kPollMs;
            if (elapsed >= timeoutMs) {
                connection.callCause = CauseOfSilence(connection);
                throw VexoApi::TIMEOUT;
            }
        }
    }
}

// Numbers the command, makes its answer the awaited one, clears the count of
// answers and queues it. Returns the count of frames the worker could not
// write, as it was before.
std::int32_t Queue(VexoApi::Connection& connection, std::unique_ptr<CommandRequest> request) {
    request->turn = ++connection.commandTurns;
    connection.answerFault.store(VEXO_CAUSE_NONE, std::memory_order_relaxed);
    connection.awaitedType.store(request->code, std::memory_order_release);
    connection.replyCount.store(0, std::memory_order_relaxed);
    const std::int32_t writeFailures = connection.writeFailures.load(std::memory_order_acquire);
    const std::int32_t queued = connection.EnqueueCommand(std::move(request));
    if (queued != VexoApi::SUCCESS) throw static_cast<VexoApi::RETURN_CODES>(queued);
    return writeFailures;
}

// The connection's turn for one command, unless a held turn covers it.
struct CommandTurn {
    VexoApi::Connection& connection;
    CommandTurn(VexoApi::Connection& c, std::int32_t timeoutMs, std::int64_t& elapsed) : connection(c) {
        connection.TakeTurn(timeoutMs, elapsed);
    }
    ~CommandTurn() { connection.GiveTurn(); }
    CommandTurn(const CommandTurn&) = delete;
    CommandTurn& operator=(const CommandTurn&) = delete;
};

// Ends the awaiting of an answer however the wait ends: an answer that comes
// later stays in the slot, whatever its type.
struct AwaitingEnd {
    VexoApi::Connection& connection;
    ~AwaitingEnd() { connection.awaitedType.store(VexoApi::Connection::kNothingAwaited, std::memory_order_release); }
};

// Runs one command once connected, in the connection's turn on the keypad:
// queue, then wait for its own answer, the
// reply of its turn whose type is its code. Any other reply that reaches the
// slot (sent before this command, or by a keypad that answers out of turn)
// is dropped, and the wait goes on within the same time-out.
std::unique_ptr<vexo::DeviceReply> RunCommand(VexoApi::Connection& connection, std::unique_ptr<CommandRequest> request,
                                              std::int32_t timeoutMs) {
    const std::int32_t code = request->code;
    std::int64_t elapsed = 0;
    const CommandTurn keypadTurn(connection, timeoutMs, elapsed);
    const AwaitingEnd awaitingEnd{connection};
    const std::int32_t writeFailures = Queue(connection, std::move(request));
    const std::uint32_t turn = connection.commandTurns;
    for (;;) {
        WaitForReply(connection, timeoutMs, elapsed, writeFailures);
        // Cleared before the slot is emptied, so that an answer delivered
        // after this is counted again.
        connection.replyCount.store(0, std::memory_order_release);
        auto reply = connection.TakeReply();
        if (reply && reply->turn == turn && reply->type == code) return reply;
    }
}

void RequireConnected(const VexoApi::Connection& connection) {
    if (connection.connectionState.load() != VexoApi::Connection::kConnected) throw VexoApi::NOT_CONNECTED;
}

}  // namespace

std::int32_t VexoApi::GetDeviceStatus(DEVICE_INFO* info, std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        if (info == nullptr) throw NULL_DEVICE_INFO;
        RequireConnected(*connection);
        const auto reply = RunCommand(*connection, MakeRequest(kGetDeviceStatus), timeoutMs);
        info->led_level = reply->led_level;
        info->keypad_table = reply->keypad_table;
        info->led_state_jack_in = reply->led_state_jack_in;
        info->led_state_jack_out = reply->led_state_jack_out;
        info->dim_state_jack_in = reply->dim_state_jack_in;
        info->dim_state_jack_out = reply->dim_state_jack_out;
        std::memcpy(info->code_table, reply->code_table, sizeof info->code_table);
        info->version = reply->version;
        info->serial_number = reply->serial_number;
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::GetJackStatus(int* jackStatus, std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        if (jackStatus == nullptr) throw INVALID_PARAMETER;
        const auto reply = RunCommand(*connection, MakeRequest(kGetJackStatus), timeoutMs);
        *jackStatus = reply->jack_status;
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::SetLedLevel(int level, std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        RunCommand(*connection, MakeRequest(kSetLedLevel, level), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::SetLedJackState(int jack, int ledState, int dimState, std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        RunCommand(*connection, MakeRequest(kSetLedJackState, jack, ledState, dimState), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::LoadCodeTable(const char* table, int length, std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        if (table == nullptr || length != static_cast<int>(vexo::kCodeTableLength)) throw INVALID_PARAMETER;
        auto request = MakeRequest(kLoadCodeTable, vexo::kCodeTableLength);
        request->data.assign(table, table + vexo::kCodeTableLength);
        RunCommand(*connection, std::move(request), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::SetKeypadTable(int table, std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        if (table > 2) throw INVALID_PARAMETER;
        RunCommand(*connection, MakeRequest(kSetKeypadTable, table), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::SetSerialNumber(const char* serialNumber, std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        if (serialNumber == nullptr) throw INVALID_PARAMETER;
        const std::size_t length = std::strlen(serialNumber);
        // The frame's one-byte length field could not tell a longer text.
        if (length > vexo::kMaxPayload) throw INVALID_PARAMETER;
        auto request = MakeRequest(kSetSerialNumber);
        request->data.assign(serialNumber, serialNumber + length);
        RunCommand(*connection, std::move(request), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::WriteDefaultToFlash(std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        RunCommand(*connection, MakeRequest(kWriteDefaultToFlash), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::StartBSL(std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        RunCommand(*connection, MakeRequest(kStartBsl), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

// Does not wait: the keypad's answer arrives later and stays for the next method.
std::int32_t VexoApi::ResetToFactoryDefault(std::int32_t) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        const std::int32_t queued = connection->EnqueueCommand(MakeRequest(kResetToFactoryDefault));
        if (queued != SUCCESS) return queued;
        connection->replyCount.store(0, std::memory_order_relaxed);
        connection->TakeReply();
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::ResetToFactoryDefaultConfirmed(std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        RunCommand(*connection, MakeRequest(kResetToFactoryDefault), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::HoldTurn(std::int32_t timeoutMs) {
    return Command(*connection, [&] {
        RequireConnected(*connection);
        std::int64_t elapsed = 0;
        connection->TakeTurn(timeoutMs, elapsed);
        return std::int32_t{SUCCESS};
    });
}

void VexoApi::ReleaseTurn() {
    if (connection->turnsHeld > 0) connection->GiveTurn();
}

// A lock is not fair: a connection that gave its turn back waits a little
// before it takes the next, so that one waiting (polling every 2 ms) gets it.
void VexoApi::Connection::TakeTurn(std::int32_t timeoutMs, std::int64_t& elapsed) {
    if (turnsHeld == 0 && turn.IsOpen()) {
        std::this_thread::sleep_until(turnGivenAt + kTurnCourtesy);
        while (!turn.TryTake()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTurnPollMs));
            if (timeoutMs == 0) continue;
            elapsed += kTurnPollMs;
            if (elapsed >= timeoutMs) {
                callCause = VEXO_CAUSE_BUSY;
                throw TIMEOUT;
            }
        }
    }
    ++turnsHeld;
}

void VexoApi::Connection::GiveTurn() {
    if (--turnsHeld != 0) return;
    turn.Give();
    turnGivenAt = std::chrono::steady_clock::now();
}

std::int32_t VexoApi::GetLastCause() { return connection->lastCause.load(std::memory_order_relaxed); }

std::int32_t VexoApi::RetrieveByteFromBuffer() { return connection->RetrieveByteFromBuffer(); }
