#pragma once

#include <cstdint>
#include <string>

#include "facts/DeviceFacts.h"

namespace vexo {

// What the keypad answered, handed from the worker to the waiting method. A
// reply made from an acknowledgement has every number 0 and empty texts.
// The settings repeat DEVICE_INFO's fields: the installed VexoApi.h includes
// nothing of the library's, and the codec stays below it; GetDeviceStatus
// (Commands.cpp) is the one conversion.
struct DeviceReply {
    // The message type it came as: the code of the command it answers.
    std::int32_t type = 0;
    // The connection's command that was outstanding when it arrived (the
    // connection stamps it).
    std::uint32_t turn = 0;
    std::int32_t status = 0;
    std::uint8_t led_level = 0;
    std::uint8_t jack_status = 0;
    std::uint8_t keypad_table = 0;
    std::uint8_t led_state_jack_in = 0;
    std::uint8_t led_state_jack_out = 0;
    std::uint8_t dim_state_jack_in = 0;
    std::uint8_t dim_state_jack_out = 0;
    std::uint8_t code_table[kCodeTableLength] = {};
    std::string version;
    std::string serial_number;
};

}  // namespace vexo
