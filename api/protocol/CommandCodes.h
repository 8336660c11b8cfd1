// The keypad's commands: the one table of their codes, what each request
// carries and how the keypad answers it (its answer has the command's code
// as its message type).
#pragma once

#include <cstdint>

namespace vexo {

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

enum class CommandPayload {
    kNone,
    kParam1,           // the low byte of param1
    kThreeParams,      // the low bytes of param1, param2 and param3
    kFirstDataBytes,   // the first param1 bytes of data
    kDataToTerminator  // data up to its first zero byte
};

enum class CommandAnswer { kStatus, kAcknowledgement };

struct CommandInfo {
    CommandCode code;
    CommandPayload payload;
    CommandAnswer answer;
};

inline constexpr CommandInfo kCommands[] = {
    {kGetDeviceStatus, CommandPayload::kNone, CommandAnswer::kStatus},
    {kSetLedLevel, CommandPayload::kParam1, CommandAnswer::kAcknowledgement},
    {kSetLedJackState, CommandPayload::kThreeParams, CommandAnswer::kAcknowledgement},
    {kLoadCodeTable, CommandPayload::kFirstDataBytes, CommandAnswer::kAcknowledgement},
    {kSetKeypadTable, CommandPayload::kParam1, CommandAnswer::kAcknowledgement},
    {kWriteDefaultToFlash, CommandPayload::kNone, CommandAnswer::kAcknowledgement},
    {kResetToFactoryDefault, CommandPayload::kNone, CommandAnswer::kAcknowledgement},
    {kStartBsl, CommandPayload::kNone, CommandAnswer::kAcknowledgement},
    {kSetSerialNumber, CommandPayload::kDataToTerminator, CommandAnswer::kAcknowledgement},
    // The keypad answers the jack-status command with a status payload.
    {kGetJackStatus, CommandPayload::kNone, CommandAnswer::kStatus},
};

// The table's entry for code, or null when the keypad has no such command.
constexpr const CommandInfo* FindCommand(std::int32_t code) {
    for (const CommandInfo& command : kCommands)
        if (command.code == code) return &command;
    return nullptr;
}

}  // namespace vexo
