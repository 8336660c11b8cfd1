// What the chip's firmware asks of the USB front end that carries it. The
// firmware models know reports and identities, never a transport.
#pragma once

#include <array>
#include <cstdint>

#include "StateLayout.h"

namespace vexosim {

// One 64-byte report, report id first.
using Report = std::array<std::uint8_t, kReportSize>;

class Port {
public:
    virtual ~Port() = default;
    // Queues an input report for the host, after those queued before.
    virtual void SendInputReport(const Report& report) = 0;
    // The CPU is held for this long (flash operations): whatever the device
    // sends or takes afterwards comes that much later.
    virtual void Busy(std::uint32_t micros) = 0;
    // Leaves the bus once the reports queued so far have been delivered, and
    // comes back after the re-enumeration gap under productId.
    virtual void Reenumerate(std::uint16_t productId) = 0;
    // Leaves the bus at once, dropping what is queued, and stays away.
    virtual void Vanish() = 0;
};

}  // namespace vexosim
