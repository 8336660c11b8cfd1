// The command methods: each queues one command for the worker and waits for
// whichever answer arrives.
#include <chrono>
#include <cstring>
#include <thread>

#include "Guard.h"
#include "Link.h"

using vexo::CommandRequest;

namespace {

constexpr std::int64_t kPollMs = 10;
constexpr int kCodeTableLength = 20;

enum CommandCode : std::int32_t {
    kGetDeviceStatus = 1,
    kSetLedLevel = 2,
    kSetLedJackState = 3,
    kLoadCodeTable = 5,
    kSetKeypadTable = 7,
    kWriteDefaultToFlash = 9,
    kResetToFactoryDefault = 10,
    kStartBsl = 12,
    kSetSerialNumber = 14,
    kGetJackStatus = 15,
};

std::unique_ptr<CommandRequest> MakeRequest(std::int32_t code, std::int32_t param1 = 0, std::int32_t param2 = 0,
                                            std::int32_t param3 = 0) {
    auto request = std::make_unique<CommandRequest>();
    request->code = code;
    request->param1 = param1;
    request->param2 = param2;
    request->param3 = param3;
    return request;
}

// Polls replyCount every 10 ms until an answer has arrived or timeoutMs
// (0: no limit) is used up; only the pauses count towards the time-out.
void WaitForReply(const VexoApi::Link& link, std::int32_t timeoutMs) {
    std::int64_t elapsed = 0;
    while (link.replyCount.load(std::memory_order_acquire) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        if (timeoutMs != 0) {
            elapsed += kPollMs;
            if (elapsed >= timeoutMs) throw VexoApi::TIMEOUT;
        }
    }
}

// Runs one command on a connected link: clear the count, queue, wait, take
// the answer (whichever arrived first).
std::unique_ptr<vexo::DeviceReply> RunCommand(VexoApi::Link& link, std::unique_ptr<CommandRequest> request,
                                              std::int32_t timeoutMs) {
    link.replyCount.store(0, std::memory_order_relaxed);
    const std::int32_t queued = link.EnqueueCommand(std::move(request));
    if (queued != VexoApi::SUCCESS) throw static_cast<VexoApi::RETURN_CODES>(queued);
    WaitForReply(link, timeoutMs);
    auto reply = link.TakeReply();
    if (!reply) throw VexoApi::UNKNOWN_ERROR;
    return reply;
}

void RequireConnected(const VexoApi::Link& link) {
    if (link.connectionState.load() != VexoApi::Link::kConnected) throw VexoApi::NOT_CONNECTED;
}

}  // namespace

std::int32_t VexoApi::GetDeviceStatus(DEVICE_INFO* info, std::int32_t timeoutMs) {
    return vexo::GuardCode(link->lastError, [&] {
        if (info == nullptr) throw NULL_DEVICE_INFO;
        RequireConnected(*link);
        const auto reply = RunCommand(*link, MakeRequest(kGetDeviceStatus), timeoutMs);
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
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        if (jackStatus == nullptr) throw INVALID_PARAMETER;
        const auto reply = RunCommand(*link, MakeRequest(kGetJackStatus), timeoutMs);
        *jackStatus = reply->jack_status;
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::SetLedLevel(int level, std::int32_t timeoutMs) {
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        RunCommand(*link, MakeRequest(kSetLedLevel, level), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::SetLedJackState(int jack, int ledState, int dimState, std::int32_t timeoutMs) {
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        RunCommand(*link, MakeRequest(kSetLedJackState, jack, ledState, dimState), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::LoadCodeTable(const char* table, int length, std::int32_t timeoutMs) {
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        if (table == nullptr || length != kCodeTableLength) throw INVALID_PARAMETER;
        auto request = MakeRequest(kLoadCodeTable, kCodeTableLength);
        request->data.assign(table, table + kCodeTableLength);
        RunCommand(*link, std::move(request), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::SetKeypadTable(int table, std::int32_t timeoutMs) {
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        if (table > 2) throw INVALID_PARAMETER;
        RunCommand(*link, MakeRequest(kSetKeypadTable, table), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::SetSerialNumber(const char* serialNumber, std::int32_t timeoutMs) {
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        if (serialNumber == nullptr) throw INVALID_PARAMETER;
        const std::size_t length = std::strlen(serialNumber);
        // The frame's one-byte length field could not tell a longer text.
        if (length > vexo::kMaxPayload) throw INVALID_PARAMETER;
        auto request = MakeRequest(kSetSerialNumber);
        request->data.assign(serialNumber, serialNumber + length);
        RunCommand(*link, std::move(request), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::WriteDefaultToFlash(std::int32_t timeoutMs) {
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        RunCommand(*link, MakeRequest(kWriteDefaultToFlash), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::StartBSL(std::int32_t timeoutMs) {
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        RunCommand(*link, MakeRequest(kStartBsl), timeoutMs);
        return std::int32_t{SUCCESS};
    });
}

// Does not wait: the keypad's answer arrives later and stays for the next method.
std::int32_t VexoApi::ResetToFactoryDefault(std::int32_t) {
    return vexo::GuardCode(link->lastError, [&] {
        RequireConnected(*link);
        const std::int32_t queued = link->EnqueueCommand(MakeRequest(kResetToFactoryDefault));
        if (queued != SUCCESS) return queued;
        link->replyCount.store(0, std::memory_order_relaxed);
        link->TakeReply();
        return std::int32_t{SUCCESS};
    });
}

std::int32_t VexoApi::RetrieveByteFromBuffer() { return link->RetrieveByteFromBuffer(); }
